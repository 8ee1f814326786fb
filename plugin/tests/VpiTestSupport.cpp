/*
 * Helpers for the plug-in tests. They find deliverables next to the test program, check through
 * dlopen whether a library is already mapped, read and clear the recording plug-in's journal under
 * Root(), and set the plug-in's scripted answers through its exported VpiTestSetResult. Load
 * empties the journal right after loading, so Journal afterwards shows only the calls made after
 * Load.
 */
#include "VpiTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/StringTable.h>

#include "VpiTestPlugIn.h"
#include "common/LogClient.h"

#include <dlfcn.h>

#include <filesystem>

ORV_LOG_MODULE_TEXT("PLUGINTESTS");
ORV_STRING_TABLE({
    {VPI_TEST_CAPTION_ID, "OV Vellora I/O Broker"},
    {VPI_TEST_PREFIX_ID, "The plug-in says:"},
});

std::string VpiBesideProgram(const char* pszName)
{
    std::string strFolder;
    // ASSERT_* can only be used in functions that return void, so EXPECT is used here: on failure
    // the test is marked failed and a path is still returned.
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

bool VpiIsMapped(const std::string& strPath)
{
    // With RTLD_NOLOAD nothing is loaded; a handle comes back only when the library is already in
    // the process, and that handle raises its reference count, so it is closed again at once.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

std::vector<std::string> CVpiTest::Journal() const
{
    const std::string strFile = Root() + VPI_TEST_JOURNAL;
    // A journal that does not exist yet, for example right after ClearJournal, reads as an empty
    // list instead of failing on the read.
    return std::filesystem::exists(strFile) ? LogSplitLines(OrvReadFile(strFile)) : std::vector<std::string>{};
}

void CVpiTest::ClearJournal() const
{
    std::filesystem::remove(Root() + VPI_TEST_JOURNAL);
}

void CVpiTest::Script(const std::string& strPlugIn, const char* pszCall, HRESULT hr)
{
    // A second load of a loaded library reaches the same module and state.
    const HMODULE hModule = LoadLibrary(strPlugIn.c_str());
    // ASSERT returns from Script on failure, so nothing is scripted when the plug-in cannot be
    // loaded or lacks the export.
    ASSERT_NE(hModule, nullptr);
    const auto pfnSetResult = reinterpret_cast<PFNVPITESTSETRESULT>(GetProcAddress(hModule, "VpiTestSetResult"));
    ASSERT_NE(pfnSetResult, nullptr);
    pfnSetResult(pszCall, hr);
    // This drops only the reference taken above; the test's own load keeps the module, and the
    // scripted answer with it, in place.
    FreeLibrary(hModule);
}

void CVpiTest::Load()
{
    ASSERT_EQ(m_vpi.LoadLibrary(m_strPlugIn.c_str()), S_OK);
    // Clearing after the load removes lines left by earlier tests.
    ClearJournal();
}
