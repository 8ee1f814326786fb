/*
 * Tests the Win32-style module calls LoadLibrary, GetProcAddress, FreeLibrary and
 * GetModuleFileName on shared objects built beside the program. The test modules log each attach
 * and detach hook to hooks.log under the test root. The tests compare that log with the expected
 * order and use dlopen with RTLD_NOLOAD to see whether an image is still mapped. Cases cover
 * reference counts, the failure codes for bad paths and files, which symbols the layer and its
 * modules export, and loads shared between the program and a module or run from many threads.
 */
#include <orv/platform/Module.h>

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>

#include <orv/testing/OrvTest.h>

#include "modules/TestModule.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The folder is joined without a separator, so OrvProgramFolder's result must end in one.
std::string BesideProgram(const char* pszName)
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

// Whether the image is still in the process, whoever loaded it.
bool IsMapped(const std::string& strPath)
{
    // RTLD_NOLOAD only finds an image already in the process and never loads one. The reference it
    // takes is given back at once, so the check leaves the count as it was.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// Looks up an export and casts it to the given function type; a missing entry is recorded as a
// test failure and a null pointer is returned.
template <class PFN>
PFN Entry(HMODULE hModule, const char* pszName)
{
    const FARPROC pfn = GetProcAddress(hModule, pszName);
    EXPECT_NE(pfn, nullptr) << pszName;
    return reinterpret_cast<PFN>(pfn);
}

} // namespace

class ModuleTest : public COrvTest {
protected:
    // Reads the whole log that the test modules write from their hooks; each line is "attach" or
    // "detach" followed by the file name.
    std::string Hooks() const { return OrvReadFile(Root() + "hooks.log"); }

    // Two separate modules, one without the .so suffix, so loading does not depend on the
    // extension.
    const std::string m_strA = BesideProgram("OrvTestModA.so");
    const std::string m_strB = BesideProgram("OrvTestModB.vpi");
};

TEST_F(ModuleTest, ModulesKeepTheirOwnCopyOfHelperState)
{
    const HMODULE hA = LoadLibrary(m_strA.c_str());
    const HMODULE hB = LoadLibrary(m_strB.c_str());
    ASSERT_NE(hA, nullptr);
    ASSERT_NE(hB, nullptr);
    EXPECT_NE(hA, hB);

    // Each module sets and reads the state of its own helper copy; if the two shared one, both
    // reads would give 2.
    Entry<PFNTESTSETSTATE>(hA, "TestModuleSetState")(1);
    Entry<PFNTESTSETSTATE>(hB, "TestModuleSetState")(2);
    EXPECT_EQ(Entry<PFNTESTGETSTATE>(hA, "TestModuleGetState")(), 1);
    EXPECT_EQ(Entry<PFNTESTGETSTATE>(hB, "TestModuleGetState")(), 2);

    EXPECT_TRUE(FreeLibrary(hA));
    EXPECT_TRUE(FreeLibrary(hB));
}

TEST_F(ModuleTest, ModuleKnowsItsOwnHandleAndFile)
{
    const HMODULE hA = LoadLibrary(m_strA.c_str());
    ASSERT_NE(hA, nullptr);
    EXPECT_EQ(Entry<PFNTESTSELF>(hA, "TestModuleSelf")(), hA);
    char szFile[MAX_PATH];
    // GetModuleFileName returns the length written without the terminator, here the full path's
    // length.
    ASSERT_EQ(GetModuleFileName(hA, szFile, sizeof szFile), m_strA.size());
    EXPECT_EQ(std::string(szFile), m_strA);
    EXPECT_TRUE(DisableThreadLibraryCalls(hA));
    EXPECT_TRUE(FreeLibrary(hA));

    // The program answers for itself, by its own handle and by NULL.
    std::string strProgram;
    ASSERT_EQ(OrvProgramFile(strProgram), ERROR_SUCCESS);
    ASSERT_EQ(GetModuleFileName(OrvThisModule(), szFile, sizeof szFile), strProgram.size());
    EXPECT_EQ(std::string(szFile), strProgram);
    // NULL names the program itself, as the handle from OrvThisModule does in this test
    // executable.
    ASSERT_EQ(GetModuleFileName(nullptr, szFile, sizeof szFile), strProgram.size());
    EXPECT_EQ(std::string(szFile), strProgram);
}

TEST_F(ModuleTest, AttachOnFirstLoadDetachOnLastRelease)
{
    const HMODULE h1 = LoadLibrary(m_strA.c_str());
    // A second load of the same path returns the same handle and runs no second attach.
    const HMODULE h2 = LoadLibrary(m_strA.c_str());
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(Hooks(), "attach OrvTestModA.so\n");

    EXPECT_TRUE(FreeLibrary(h1));
    // After the first release the image stays mapped and its exports stay usable, since one
    // reference remains.
    EXPECT_TRUE(IsMapped(m_strA));
    EXPECT_NE(GetProcAddress(h2, "TestModuleGetState"), nullptr);
    EXPECT_EQ(Hooks(), "attach OrvTestModA.so\n");

    EXPECT_TRUE(FreeLibrary(h2));
    EXPECT_EQ(Hooks(), "attach OrvTestModA.so\ndetach OrvTestModA.so\n");
    EXPECT_FALSE(IsMapped(m_strA));

    SetLastError(ERROR_SUCCESS);
    // The handle is dead after its last release, so a third FreeLibrary fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FreeLibrary(h2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModuleTest, RefusedAttachFailsTheLoadAndUnloads)
{
    const std::string strRefuse = BesideProgram("OrvTestRefuse.so");
    SetLastError(ERROR_SUCCESS);
    // The module's attach hook refuses, so the load returns NULL with ERROR_DLL_INIT_FAILED, yet
    // the detach hook still runs before the image is unloaded.
    EXPECT_EQ(LoadLibrary(strRefuse.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    EXPECT_EQ(Hooks(), "attach OrvTestRefuse.so\ndetach OrvTestRefuse.so\n");
    EXPECT_FALSE(IsMapped(strRefuse));
}

TEST_F(ModuleTest, LoadFailuresTellWhy)
{
    OrvWriteFile(Root() + "notamodule.so", "plain text\n");
    // A name without a folder must not be found in the current folder, even where it lies.
    char szCurrent[PATH_MAX];
    ASSERT_NE(getcwd(szCurrent, sizeof szCurrent), nullptr);
    std::string strProgramFolder;
    ASSERT_EQ(OrvProgramFolder(strProgramFolder), ERROR_SUCCESS);
    // In the program folder, OrvTestModA.so lies in the current folder, so the first two cases
    // would succeed if the loader searched there.
    ASSERT_EQ(chdir(strProgramFolder.c_str()), 0);

    struct Case { const char* pszName; std::string strPath; DWORD dwError; };
    // A file that exists but is no shared object gives ERROR_BAD_EXE_FORMAT; each path that cannot
    // be found gives ERROR_MOD_NOT_FOUND.
    const Case aCases[] = {
        {"a bare name", "OrvTestModA.so", ERROR_MOD_NOT_FOUND},
        {"a relative path", "./OrvTestModA.so", ERROR_MOD_NOT_FOUND},
        {"a missing file", Root() + "missing.so", ERROR_MOD_NOT_FOUND},
        {"a missing folder", Root() + "missing/OrvTestModA.so", ERROR_MOD_NOT_FOUND},
        {"a file that is no module", Root() + "notamodule.so", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadLibrary(c.strPath.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(IsMapped(m_strA));
    // Restores the current folder so that later tests resolve relative paths as before.
    ASSERT_EQ(chdir(szCurrent), 0);
}

// A missing library was reported as a module of a bad format (193), with nothing to say which.
TEST_F(ModuleTest, AModuleWhoseLibraryIsMissingIsNotFoundAndTheLoaderSaysWhich)
{
    const std::string strModule = BesideProgram("OrvTestNeedsAbsent.so");
    const std::string strCapture = Root() + "stderr.txt";
    // Runs in a child so that stderr can be redirected to a file without touching the test
    // process; the child's exit code carries the last error.
    const pid_t pid = OrvRunChild([&] {
        const int fd = open(strCapture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
            return -1;
        SetLastError(ERROR_SUCCESS);
        return LoadLibrary(strModule.c_str()) == nullptr ? static_cast<int>(GetLastError()) : 0;
    });
    EXPECT_EQ(OrvWaitChild(pid), static_cast<int>(ERROR_MOD_NOT_FOUND));
    const std::string strLogged = OrvReadFile(strCapture);
    // rfind from position 0 checks that the captured text starts with the loader's prefix.
    EXPECT_EQ(strLogged.rfind("LoadLibrary - ", 0), 0u) << strLogged;
    // The message names the missing dependency, not the module that needs it.
    EXPECT_NE(strLogged.find("OrvTestAbsent.so: cannot open shared object file"), std::string::npos) << strLogged;
}

// The layer used to export all it had, its internals and standard-library instantiations too.
TEST_F(ModuleTest, TheLayerExportsOnlyTheCallsOthersMake)
{
    // This test program has already loaded the layer's library, so RTLD_NOLOAD finds it.
    void* const pDl = dlopen(BesideProgram("OrvPlatform.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pDl, nullptr);
    struct Case { const char* pszName; const char* pszSymbol; bool bExported; };
    // Symbols are looked up by their mangled names because the layer's functions have C++ linkage.
    // Exported calls must be visible; internals and library instantiations must not.
    const Case aCases[] = {
        {"CreateEvent", "_Z11CreateEventPviiPKc", true},
        {"OrvBindUnixSocket", "_Z17OrvBindUnixSocketiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE", true},
        {"the handle table", "_ZN3orv8platform12HandleLookupEPv", false},
        {"a helper of the layer's own",
         "_Z22OrvEnsurePrivateFolderRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE", false},
        {"a standard-library instantiation", "_ZNSt19_Sp_make_shared_tag5_S_tiEv", false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(dlsym(pDl, c.pszSymbol) != nullptr, c.bExported);
    }
    dlclose(pDl);
}

TEST_F(ModuleTest, GetProcAddressFindsOnlyTheListedEntryPoints)
{
    const HMODULE hA = LoadLibrary(m_strA.c_str());
    ASSERT_NE(hA, nullptr);
    struct Case { const char* pszName; bool bFound; };
    const Case aCases[] = {
        {"TestModuleGetState", true},
        {"OrvModuleAttach", true},
        {"TestModuleUnlisted", false},   // marked for export, but not in the module's list
        {"OrvThisModule", false},        // the layer's own functions stay inside the module
        {"g_iTestModuleState", false},   // a helper library's global
        {"malloc", false},               // a library the module uses is not the module
        {"NoSuchEntry", false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetProcAddress(hA, c.pszName) != nullptr, c.bFound);
        // A failed lookup sets ERROR_PROC_NOT_FOUND, and after a found entry the last error is
        // still ERROR_SUCCESS.
        EXPECT_EQ(GetLastError(), c.bFound ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND);
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(hA, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(FreeLibrary(hA));

    SetLastError(ERROR_SUCCESS);
    // Once freed, the handle is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetProcAddress(hA, "TestModuleGetState"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A library that the program and a module both load attaches once and detaches only when the last
// of them releases it.
TEST_F(ModuleTest, ProgramAndModulesShareOneModuleTable)
{
    const HMODULE hA = LoadLibrary(m_strA.c_str());
    ASSERT_NE(hA, nullptr);
    // Module A loads B through its own entry point. The program's later load of the same path must
    // get the same handle and run no second attach.
    const HMODULE hByModule = Entry<PFNTESTLOAD>(hA, "TestModuleLoad")(m_strB.c_str());
    const HMODULE hByProgram = LoadLibrary(m_strB.c_str());
    ASSERT_NE(hByModule, nullptr);
    EXPECT_EQ(hByModule, hByProgram);
    EXPECT_EQ(Hooks(), "attach OrvTestModA.so\nattach OrvTestModB.vpi\n");

    // The program's release leaves B mapped because A's load still holds a reference. The release
    // through TestModuleFree is the last one and runs the detach.
    EXPECT_TRUE(FreeLibrary(hByProgram));
    EXPECT_TRUE(IsMapped(m_strB));
    EXPECT_TRUE(Entry<PFNTESTFREE>(hA, "TestModuleFree")(hByModule));
    EXPECT_FALSE(IsMapped(m_strB));
    EXPECT_EQ(Hooks(), "attach OrvTestModA.so\nattach OrvTestModB.vpi\ndetach OrvTestModB.vpi\n");
    EXPECT_TRUE(FreeLibrary(hA));
}

TEST_F(ModuleTest, GetModuleFileNameCutsToTheBuffer)
{
    std::string strProgram;
    ASSERT_EQ(OrvProgramFile(strProgram), ERROR_SUCCESS);
    ASSERT_GT(strProgram.size(), 8u);

    char szSmall[8];
    std::memset(szSmall, 'x', sizeof szSmall);
    SetLastError(ERROR_SUCCESS);
    // With an 8-byte buffer the call copies 7 characters and a terminator, returns the buffer size
    // 8 and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileName(nullptr, szSmall, sizeof szSmall), sizeof szSmall);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(szSmall), strProgram.substr(0, sizeof szSmall - 1));

    SetLastError(ERROR_SUCCESS);
    // A size of 0 returns 0 with the same error.
    EXPECT_EQ(GetModuleFileName(nullptr, szSmall, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // An address inside an image is not a module handle.
    char szFile[MAX_PATH];
    // 16 bytes past the program's handle lies inside its image but is not the handle itself.
    const auto hInside = reinterpret_cast<HMODULE>(reinterpret_cast<char*>(OrvThisModule()) + 16);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleFileName(hInside, szFile, sizeof szFile), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModuleTest, ParallelLoadsAttachAndDetachInPairs)
{
    // 8 threads of 25 rounds make 200 load-release pairs. The log may hold fewer pairs, since a
    // load that overlaps another already holding the image runs no attach.
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 25;
    std::vector<std::thread> threads;
    for (int iThread = 0; iThread < THREADS; ++iThread) {
        threads.emplace_back([this] {
            for (int i = 0; i < ROUNDS; ++i) {
                const HMODULE h = LoadLibrary(m_strA.c_str());
                ASSERT_NE(h, nullptr);
                EXPECT_NE(GetProcAddress(h, "TestModuleGetState"), nullptr);
                EXPECT_TRUE(FreeLibrary(h));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Under the loader's lock a detach always follows its attach, never another attach.
    std::istringstream hooks(Hooks());
    std::string strLine;
    int nLines = 0;
    // Lines must alternate attach and detach, starting with attach; an odd count would mean an
    // attach left without its detach.
    while (std::getline(hooks, strLine)) {
        EXPECT_EQ(strLine, nLines % 2 == 0 ? "attach OrvTestModA.so" : "detach OrvTestModA.so") << nLines;
        ++nLines;
    }
    EXPECT_GT(nLines, 0);
    EXPECT_EQ(nLines % 2, 0);
    EXPECT_FALSE(IsMapped(m_strA));
}
