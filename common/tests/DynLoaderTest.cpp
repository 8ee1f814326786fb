/*
 * Tests the counted run-time loader, both through DynOrvReg1Load/DynOrvReg1Unload for the OrvReg1
 * library and through a CDynLoader built over a small test library. The test library has two of
 * the three entry points that TEST_ENTRIES lists. Each test runs its body in a child process,
 * starts from an empty log and checks whether a library is mapped with IsMapped. A load hands out
 * entry points only through the out pointers that are not null, and each load is undone by one
 * Unload. An Unload with nothing loaded returns E_INVALIDARG and logs a developer error.
 */
#include "common/DynLoader.h"

#include <orv/platform/Folders.h>

#include "LogTestSupport.h"
#include "common/DynOrvReg1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The module and level columns that LogHas matches against a log line; the trailing spaces belong
// to the strings that are matched.
constexpr const char* MODULE = "COMMONTESTS ";
constexpr const char* ERROR_API = "Error    Api    ";
constexpr const char* ERROR_DEV = "Error    Dev    ";
// Results the loader is expected to return when the library file or an entry point cannot be
// found; the tests compare them as whole values.
constexpr HRESULT HR_MOD_NOT_FOUND = static_cast<HRESULT>(0x8007007E);
constexpr HRESULT HR_PROC_NOT_FOUND = static_cast<HRESULT>(0x8007007F);

// The trailing separator is relied on, because callers append file names directly. A failed lookup
// marks the test failed through EXPECT_EQ but still returns whatever string was filled.
std::string BinFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

// Whether the image is in the process, whoever loaded it.
bool IsMapped(const std::string& strPath)
{
    // RTLD_NOLOAD maps nothing new: it returns a handle only for an image already in the process.
    // That handle adds a reference, so it is closed at once to leave the count as the code under
    // test set it.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// The test library's loader: two entry points it has and one it lacks.
constexpr const char* TEST_ENTRIES[] = {"DynTestFirst", "DynTestSecond", "DynTestMissing"};
// Each callback writes one of the "Test--" lines that the tests below look for with LogHas,
// printing the code it is given as unsigned long.
const CDynLoaderLog TEST_LOG = {
    [](DWORD dw) { LogErrorApi("Test--Load - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw)); },
    [](const char* psz, DWORD dw) {
        LogErrorApi("Test--Load - LoadLibrary %s Failed = %lu", psz, static_cast<unsigned long>(dw));
    },
    [](const char* psz, DWORD dw) {
        LogErrorApi("Test--Load - GetProcAddress %s Failed = %lu", psz, static_cast<unsigned long>(dw));
    },
    [] { LogErrorDev("Test--Unload - Not Loaded - Failed"); },
    [](DWORD dw) { LogErrorApi("Test--Unload - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw)); },
    [](DWORD dw) { LogErrorApi("Test--Unload - FreeLibrary Failed = %lu", static_cast<unsigned long>(dw)); },
};
using PFNDYNTEST = int (*)() noexcept;

// What an out pointer holds before a load that must not touch it.
HRESULT Untouched(HKEY, const char*, const char*, DWORD*, BOOL) noexcept
{
    // Only this function's address matters, as a value an out pointer must keep; the result is
    // never looked at.
    return E_FAIL;
}

} // namespace

// The loaders keep their counts for the whole process: each test works in a child of its own.
class DynLoader : public CLogTest {
protected:
    // Built anew for each test before InChild runs, so the child sees the same paths: the
    // libraries beside the test program.
    const std::string m_strReg1 = BinFolder() + "OrvReg1.so";
    const std::string m_strTestLibrary = BinFolder() + "OrvDynTest.so";
};

TEST_F(DynLoader, TheLastUnloadFreesTheLibrary)
{
    InChild([&] {
        SetUpEmptyLog();
        PFNUTILREGOPENKEYEX pfnOpen1 = nullptr, pfnOpen2 = nullptr;
        // Two loads of the same entry point: the second only raises the count, so both pointers
        // must be the same address.
        ASSERT_EQ(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pfnOpen1,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pfnOpen2,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(pfnOpen1, pfnOpen2);
        EXPECT_TRUE(IsMapped(m_strReg1));

        // Takes the count from 2 to 1, so the library must stay mapped.
        EXPECT_EQ(DynOrvReg1Unload(), S_OK);
        EXPECT_TRUE(IsMapped(m_strReg1)) << "one load is left";
        HKEY hKey = nullptr;
        // Calling through the saved pointer after one unload shows that the code is still there.
        // The key does not exist, so the expected result is the API failure, not a crash.
        EXPECT_EQ(pfnOpen1(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &hKey, FALSE), ORVERR1_HR_API_FAILED)
            << "the address still serves";

        EXPECT_EQ(DynOrvReg1Unload(), S_OK);
        EXPECT_FALSE(IsMapped(m_strReg1));
        // The count is already 0, so this third unload is refused and logged as a developer error
        // rather than freeing the library again.
        EXPECT_EQ(DynOrvReg1Unload(), E_INVALIDARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "DynOrvReg1--DynOrvReg1Unload - Not Loaded By DynOrvReg1Load - Failed"));

        // A new load after the last unload loads the library again.
        ASSERT_EQ(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pfnOpen1,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_TRUE(IsMapped(m_strReg1));
        EXPECT_EQ(DynOrvReg1Unload(), S_OK);
    });
}

TEST_F(DynLoader, OnlyTheEntryPointsAskedForAreHandedOut)
{
    InChild([&] {
        SetUpEmptyLog();
        PFNHELPREGGETDWORD pfnGetDword = &Untouched;
        PFNHELPREGSET pfnSet = nullptr;
        ASSERT_EQ(DynOrvReg1Load(nullptr, nullptr, &pfnSet, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(pfnGetDword, &Untouched);
        ASSERT_NE(pfnSet, nullptr);
        std::string strModule;
        // OrvModuleFile names the file that contains an address, which shows the pointer points
        // into OrvReg1.so itself.
        ASSERT_EQ(OrvModuleFile(reinterpret_cast<const void*>(pfnSet), strModule), ERROR_SUCCESS);
        EXPECT_EQ(strModule, m_strReg1) << "the library's own entry, not the program's copy";
        const DWORD dwValue = 470;
        // The handed-out pointer is called for real, to show it can be used and not only that it
        // is non-null.
        EXPECT_EQ(pfnSet(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Test", "Value", reinterpret_cast<const BYTE*>(&dwValue),
                         sizeof dwValue, REG_DWORD, TRUE, "", TRUE),
                  S_OK);
        EXPECT_EQ(DynOrvReg1Unload(), S_OK);
    });
}

TEST_F(DynLoader, TheLibraryComesFromBesideTheModuleNeverFromTheCurrentFolder)
{
    // A library of that name planted in the current folder is not the one loaded.
    std::filesystem::copy_file(m_strTestLibrary, Root() + "OrvReg1.so");
    InChild([&] {
        SetUpEmptyLog();
        // Changing into Root() makes the planted copy the one in the current folder during the
        // load.
        ASSERT_EQ(chdir(Root().c_str()), 0);
        PFNHELPREGGETSZ pfnGetSz = nullptr;
        ASSERT_EQ(DynOrvReg1Load(nullptr, &pfnGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        std::string strModule;
        ASSERT_EQ(OrvModuleFile(reinterpret_cast<const void*>(pfnGetSz), strModule), ERROR_SUCCESS);
        EXPECT_EQ(strModule, m_strReg1);
        EXPECT_FALSE(IsMapped(Root() + "OrvReg1.so"));
        EXPECT_EQ(DynOrvReg1Unload(), S_OK);
    });
}

TEST_F(DynLoader, TwoThreadsShareOneLoadOfTheLibrary)
{
    InChild([&] {
        SetUpEmptyLog();
        // The main thread holds a load throughout: the threads' loads and unloads only count, and
        // every one of them is handed the same, still valid, entry point.
        PFNUTILREGOPENKEYEX pfnHeld = nullptr;
        // This load, held by the main thread, keeps the count at 1 or more for the whole run, so
        // no thread's unload can free the library while another thread calls into it.
        ASSERT_EQ(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pfnHeld,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        std::atomic<int> nFailures{0};
        const auto Worker = [&] {
            for (int i = 0; i < 200; ++i) {
                PFNUTILREGOPENKEYEX pfnOpen = nullptr;
                PFNUTILREGCLOSEKEY pfnClose = nullptr;
                // Each iteration must succeed and get exactly the held address; any other address
                // would mean a second mapping.
                if (DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, &pfnClose, nullptr, nullptr, nullptr, &pfnOpen,
                                   nullptr, nullptr, nullptr) != S_OK ||
                    pfnOpen != pfnHeld)
                    ++nFailures;
                HKEY hKey = nullptr;
                // Only when the open succeeds is the key closed through the close entry handed out
                // by the same load.
                if (pfnOpen != nullptr && pfnOpen(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &hKey, TRUE) == S_OK)
                    pfnClose(hKey, TRUE);
                if (DynOrvReg1Unload() != S_OK)
                    ++nFailures;
            }
        };
        std::thread thread1(Worker);
        std::thread thread2(Worker);
        thread1.join();
        thread2.join();
        EXPECT_EQ(nFailures.load(), 0);
        // The threads made 400 loads and 400 unloads each in balance, so only the main thread's
        // load is left.
        EXPECT_TRUE(IsMapped(m_strReg1));
        EXPECT_EQ(DynOrvReg1Unload(), S_OK);
        EXPECT_FALSE(IsMapped(m_strReg1)) << "released at the last release";
        // No log line at all: none of the 800 threaded calls took a failure path.
        EXPECT_TRUE(LogLines().empty());

        // Without a load held, the library comes and goes as the threads' counts reach 0.
        nFailures = 0;
        // With no load held, the count can reach 0 between iterations, so loads and frees of the
        // library race with each other. Each call through the pointer must still reach mapped code
        // and get the expected API failure for a missing key.
        const auto Cycler = [&] {
            for (int i = 0; i < 200; ++i) {
                PFNUTILREGOPENKEYEX pfnOpen = nullptr;
                if (DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pfnOpen,
                                   nullptr, nullptr, nullptr) != S_OK)
                    ++nFailures;
                HKEY hKey = nullptr;
                if (pfnOpen != nullptr && pfnOpen(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &hKey,
                                                  FALSE) != ORVERR1_HR_API_FAILED)
                    ++nFailures;
                if (DynOrvReg1Unload() != S_OK)
                    ++nFailures;
            }
        };
        std::thread thread3(Cycler);
        std::thread thread4(Cycler);
        thread3.join();
        thread4.join();
        EXPECT_EQ(nFailures.load(), 0);
        // Every load was matched by an unload, so the count ends at 0 and the library is gone.
        EXPECT_FALSE(IsMapped(m_strReg1));
    });
}

TEST_F(DynLoader, AMissingEntryPointFailsAndLeavesTheCountAsItWas)
{
    InChild([&] {
        SetUpEmptyLog();
        // Built directly over the test library and the three names in TEST_ENTRIES, with TEST_LOG
        // for its failures.
        CDynLoader loader("OrvDynTest.so", TEST_ENTRIES, TEST_LOG);
        PFNDYNTEST pfnFirst = nullptr, pfnSecond = nullptr, pfnMissing = nullptr;

        // No load yet: the failed load leaves the library unloaded.
        EXPECT_EQ(loader.LoadEntries(&pfnFirst, &pfnSecond, &pfnMissing), HR_PROC_NOT_FOUND);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "Test--Load - GetProcAddress DynTestMissing Failed = 127"));
        // Although DynTestFirst exists, a failed load hands out nothing.
        EXPECT_EQ(pfnFirst, nullptr) << "nothing handed out";
        EXPECT_FALSE(IsMapped(m_strTestLibrary));
        // The refused Unload shows the failed load did not add to the count.
        EXPECT_EQ(loader.Unload(), E_INVALIDARG);

        // With a load held, a failed one leaves that load alone.
        ASSERT_EQ(loader.LoadEntries(&pfnFirst, static_cast<PFNDYNTEST*>(nullptr), static_cast<PFNDYNTEST*>(nullptr)),
                  S_OK);
        EXPECT_EQ(pfnFirst(), 1);
        // A failing load while another load is held must neither unmap the library nor add a
        // count.
        EXPECT_EQ(loader.LoadEntries(static_cast<PFNDYNTEST*>(nullptr), &pfnSecond, &pfnMissing), HR_PROC_NOT_FOUND);
        EXPECT_TRUE(IsMapped(m_strTestLibrary));
        EXPECT_EQ(pfnFirst(), 1);
        // One unload brings the count to 0, which proves the failed load at the line above added
        // nothing.
        EXPECT_EQ(loader.Unload(), S_OK);
        EXPECT_FALSE(IsMapped(m_strTestLibrary));
        EXPECT_EQ(loader.Unload(), E_INVALIDARG);
    });
}

TEST_F(DynLoader, AMissingLibraryFailsWithItsPath)
{
    InChild([&] {
        SetUpEmptyLog();
        CDynLoader loader("OrvDynMissing.so", TEST_ENTRIES, TEST_LOG);
        PFNDYNTEST pfnFirst = nullptr;
        EXPECT_EQ(loader.LoadEntries(&pfnFirst, static_cast<PFNDYNTEST*>(nullptr), static_cast<PFNDYNTEST*>(nullptr)),
                  HR_MOD_NOT_FOUND);
        EXPECT_EQ(pfnFirst, nullptr);
        // The logged path is the program folder plus the name, which shows the loader looks beside
        // the program.
        EXPECT_TRUE(
            LogHas(ERROR_API, MODULE, "Test--Load - LoadLibrary " + BinFolder() + "OrvDynMissing.so Failed = 126"));
        EXPECT_EQ(loader.Unload(), E_INVALIDARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "Test--Unload - Not Loaded - Failed"));
    });
}

TEST_F(DynLoader, AWaitForTheGuardEndsAtItsLimit)
{
    const std::string strGo = Root() + "go";
    InChild([&] {
        SetUpEmptyLog();
        // Makes the test library's attach wait until the file strGo exists, so the holder thread
        // stays inside its load.
        ASSERT_EQ(setenv("ORV_TEST_ATTACH_WAIT", strGo.c_str(), 1), 0);
        // The fourth argument sets a wait limit for the guard, short enough that the calls below
        // give up while the holder still waits.
        CDynLoader loader("OrvDynTest.so", TEST_ENTRIES, TEST_LOG, 50);
        PFNDYNTEST pfnFirst = nullptr;
        HRESULT hrHeld = E_FAIL;
        // The holder thread's load blocks in the library's attach while it owns the guard.
        std::thread holder([&] {
            hrHeld = loader.LoadEntries(&pfnFirst, static_cast<PFNDYNTEST*>(nullptr), static_cast<PFNDYNTEST*>(nullptr));
        });
        // The holder is inside the load (the library's attach) while it holds the guard.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls for the file the attach writes, for up to 10 s, so the calls below only start once
        // the guard is held.
        while (!std::filesystem::exists(Root() + "attached") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));

        PFNDYNTEST pfnSecond = nullptr;
        // Both calls give up at the limit with the API failure and log the wait's code, instead of
        // waiting for the holder.
        EXPECT_EQ(loader.LoadEntries(static_cast<PFNDYNTEST*>(nullptr), &pfnSecond, static_cast<PFNDYNTEST*>(nullptr)),
                  ORVERR1_HR_API_FAILED);
        EXPECT_EQ(loader.Unload(), ORVERR1_HR_API_FAILED);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "Test--Load - WaitForSingleObject Failed = 258"));
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "Test--Unload - WaitForSingleObject Failed = 258"));

        // Creating the file lets the attach return, so the holder's load can finish.
        OrvWriteFile(strGo, "");
        holder.join();
        // The timed-out calls did not disturb the holder: its load succeeds, and one Unload frees
        // the library.
        EXPECT_EQ(hrHeld, S_OK);
        EXPECT_EQ(pfnFirst(), 1);
        EXPECT_EQ(loader.Unload(), S_OK);
        EXPECT_FALSE(IsMapped(m_strTestLibrary));
    });
}
