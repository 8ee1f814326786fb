#include "VpiTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/StringTable.h>

#include "VpiTestPlugIn.h"
#include "common/LogClient.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>

ORV_LOG_MODULE_TEXT("PLUGINTESTS");
ORV_STRING_TABLE({
    {VPI_TEST_CAPTION_ID, "OV Vellora I/O Broker"},
    {VPI_TEST_PREFIX_ID, "The plug-in says:"},
});

std::string VpiBesideProgram(const char* pszName)
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

bool VpiIsMapped(const std::string& strPath)
{
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

std::vector<std::string> CVpiTest::Journal() const
{
    const std::string strFile = Root() + VPI_TEST_JOURNAL;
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
    ASSERT_NE(hModule, nullptr);
    const auto pfnSetResult = reinterpret_cast<PFNVPITESTSETRESULT>(GetProcAddress(hModule, "VpiTestSetResult"));
    ASSERT_NE(pfnSetResult, nullptr);
    pfnSetResult(pszCall, hr);
    FreeLibrary(hModule);
}

void CVpiTest::Load()
{
    ASSERT_EQ(m_vpi.LoadLibrary(m_strPlugIn.c_str()), S_OK);
    ClearJournal();
}

VpiSdkInitInfo VpiInitRecord(DWORD dwLanguage)
{
    VpiSdkInitInfo info{};
    info.in_dwSize = VPI_INIT_INFO_SIZE;
    info.in_dwLanguage = dwLanguage;
    return info;
}

VpiSdkBeginSessionInfo VpiSessionRecord(DWORD dwDocuments)
{
    VpiSdkBeginSessionInfo info{};
    info.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
    info.in_dwTotalDocuments = dwDocuments;
    return info;
}

VpiSdkBeginDocumentInfo VpiDocumentRecord(DWORD dwPages, DWORD dwBytes, const char16_t* pwszName)
{
    VpiSdkBeginDocumentInfo info{};
    info.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
    info.in_dwTotalPages = dwPages;
    info.in_dwTotalBytes = dwBytes;
    std::u16string_view(pwszName).copy(info.inout_wszDocumentName, VPI_DOCUMENT_NAME_CCH - 1);
    return info;
}

VpiSdkAddPageInfo VpiPageRecord(std::string_view strData)
{
    VpiSdkAddPageInfo info{};
    info.in_dwSize = VPI_ADD_PAGE_INFO_SIZE;
    info.in_dwTotalBytes = static_cast<DWORD>(strData.size());
    info.in_dwPageFormat = VPI_PAGE_FORMAT_TIFF;
    info.in_pbyPageData = reinterpret_cast<const BYTE*>(strData.data());
    return info;
}
