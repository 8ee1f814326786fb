/*
 * Tests the COM layer against test server modules beside the test program. ComTest initializes COM
 * on the test thread and registers the server's path under HKCR for CLSID_OrvTestObject in the
 * fresh root. On teardown it frees unused servers and uninitializes before the root goes. Whether
 * a module is still loaded is asked with dlopen and RTLD_NOLOAD, which never loads it. The tests
 * cover per-thread initialization counts, creation and unloading, the error code for each flaw in
 * a registration, module code creating objects, and freeing that races with creation.
 */
#include <orv/platform/Com.h>

#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>

#include <orv/testing/OrvTest.h>

#include "modules/TestModule.h"

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string BesideProgram(const char* pszName)
{
    std::string strFolder;
    // EXPECT, not ASSERT: this helper returns a value, and gtest's ASSERT macros need a void
    // function.
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

bool IsMapped(const std::string& strPath)
{
    // RTLD_NOLOAD gives a handle only for a module that is already mapped, and dlclose gives back
    // the reference that handle took.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// A class identifier of the tests that no server serves.
constexpr CLSID OtherClass(DWORD dwNumber)
{
    // Only the first field varies, so each number is a class of its own. The test registers
    // numbers 1 to 9 and leaves 0 unregistered.
    return {0xB7F0C400 + dwNumber, 0x5E41, 0x4D8B, {0x9A, 0x6C, 0x2F, 0x1E, 0x0D, 0x3C, 0x4B, 0x5A}};
}

// Creates HKCR "CLSID\{clsid}" plus pszSubKey, and sets its default value when pData is given.
void WriteClassKey(REFCLSID clsid, const char* pszSubKey, DWORD dwType = REG_NONE, const void* pData = nullptr,
                   DWORD cbData = 0)
{
    // pszSubKey is either empty or starts with its own backslash.
    const std::string strKey = "CLSID\\" + OrvGuidToString(clsid) + pszSubKey;
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    if (pData != nullptr) {
        // A null value name sets the key's default value.
        EXPECT_EQ(RegSetValueEx(hKey, nullptr, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    }
    RegCloseKey(hKey);
}

void RegisterServer(REFCLSID clsid, const std::string& strPath)
{
    // The size counts the terminating NUL.
    WriteClassKey(clsid, "\\InProcServer32", REG_SZ, strPath.c_str(), static_cast<DWORD>(strPath.size() + 1));
}

// An outer object for aggregation; the server must refuse it before calling it.
class COuter final : public IUnknown {
public:
    // Counts no references, and lives on the test's stack.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

} // namespace

class ComTest : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        RegisterServer(CLSID_OrvTestObject, m_strServer);
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        CoUninitialize();
        COrvTest::TearDown();
    }

    // Set when the fixture is constructed, before SetUp registers it.
    const std::string m_strServer = BesideProgram("OrvTestCom.so");
};

TEST_F(ComTest, CoInitializeCountsPerThread)
{
    // The count is 1 from SetUp, and this call makes it 2. The call with a reserved pointer fails
    // and adds nothing, as the two CoUninitialize calls below, which bring it back to zero, show.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    int iReserved = 0;
    EXPECT_EQ(CoInitialize(&iReserved), E_INVALIDARG);

    std::thread([] {
        // pv starts out non-null, so the test sees the failed call clear it.
        void* pv = &pv;
        EXPECT_EQ(CoCreateInstance(CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue, &pv),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(pv, nullptr);
        // S_OK shows that this thread's count starts at zero.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);   // the other thread's count is not this one's
        CoUninitialize();
    }).join();

    CoUninitialize();
    CoUninitialize();
    void* pv = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue, &pv),
              CO_E_NOTINITIALIZED);
    // At zero the count does not go negative: the CoInitialize below gives S_OK again, and
    // TearDown's CoUninitialize balances it.
    CoUninitialize();   // one too many changes nothing
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

TEST_F(ComTest, CreatesARegisteredObjectAndUnloadsTheServerWhenUnused)
{
    CUniqueComPtr<ITestValue> pFirst;
    CUniqueComPtr<ITestValue> pSecond;
    ASSERT_EQ(CoCreateInstance(CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue, pFirst.Receive()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue, pSecond.Receive()),
              S_OK);
    EXPECT_EQ(pFirst->GetValue(), TEST_VALUE);
    EXPECT_EQ(pSecond->GetValue(), TEST_VALUE);

    // With two objects alive, and then one, freeing unused servers keeps the module mapped.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsMapped(m_strServer));
    pFirst.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsMapped(m_strServer));
    EXPECT_EQ(pSecond->GetValue(), TEST_VALUE);

    pSecond.Reset();
    EXPECT_TRUE(IsMapped(m_strServer));   // COM keeps it until asked to free what is unused
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsMapped(m_strServer));
}

TEST_F(ComTest, FailuresTellWhy)
{
    const DWORD dwNumber = 7;
    // Classes 1 to 4 are broken registrations: a class key alone, InProcServer32 with no value, an
    // empty path, and a DWORD. Classes 5 to 8 name modules that cannot be found or fail on
    // loading, and class 9 is the real server asked for a class it does not serve.
    WriteClassKey(OtherClass(1), "");
    WriteClassKey(OtherClass(2), "\\InProcServer32");
    WriteClassKey(OtherClass(3), "\\InProcServer32", REG_SZ, "", 1);
    WriteClassKey(OtherClass(4), "\\InProcServer32", REG_DWORD, &dwNumber, sizeof dwNumber);
    RegisterServer(OtherClass(5), Root() + "gone.so");
    RegisterServer(OtherClass(6), "OrvTestCom.so");
    RegisterServer(OtherClass(7), BesideProgram("OrvTestModA.so"));
    RegisterServer(OtherClass(8), BesideProgram("OrvTestRefuse.so"));
    RegisterServer(OtherClass(9), m_strServer);
    COuter outer;

    struct Case { const char* pszName; CLSID clsid; IUnknown* pOuter; DWORD dwContext; IID iid; HRESULT hr; };
    const Case aCases[] = {
        {"an unregistered class", OtherClass(0), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"a class without InProcServer32", OtherClass(1), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"InProcServer32 without a value", OtherClass(2), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         REGDB_E_READREGDB},
        {"an empty path", OtherClass(3), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_READREGDB},
        {"a number for a path", OtherClass(4), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_READREGDB},
        {"a missing module", OtherClass(5), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"a path without its folder", OtherClass(6), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"a module without DllGetClassObject", OtherClass(7), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CO_E_ERRORINDLL},
        {"a module whose attach refuses", OtherClass(8), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED)},
        {"a class the server does not serve", OtherClass(9), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_CLASSNOTAVAILABLE},
        {"an interface the object lacks", CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
         E_NOINTERFACE},
        {"an outer object", CLSID_OrvTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"only an out-of-process context", CLSID_OrvTestObject, nullptr, 0x4, IID_IUnknown, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // pv starts out non-null, so every failure must also set the out pointer to null.
        void* pv = &pv;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.pOuter, c.dwContext, c.iid, &pv), c.hr);
        EXPECT_EQ(pv, nullptr);
    }
    EXPECT_EQ(CoCreateInstance(CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

    // Nothing failed leaves a module behind once COM frees what is unused.
    CoFreeUnusedLibraries();
    // Modules that loaded and then failed must not stay mapped.
    EXPECT_FALSE(IsMapped(BesideProgram("OrvTestModA.so")));
    EXPECT_FALSE(IsMapped(BesideProgram("OrvTestRefuse.so")));
    EXPECT_FALSE(IsMapped(m_strServer));
}

// Code in a module sees the CoInitialize of its thread, and the program's CoFreeUnusedLibraries
// the servers that a module's code loaded.
TEST_F(ComTest, ModulesShareTheThreadsComState)
{
    const HMODULE hA = LoadLibrary(BesideProgram("OrvTestModA.so").c_str());
    ASSERT_NE(hA, nullptr);
    const auto pfnCreate = reinterpret_cast<PFNTESTCREATE>(GetProcAddress(hA, "TestModuleCreate"));
    ASSERT_NE(pfnCreate, nullptr);

    CUniqueComPtr<ITestValue> pValue;
    // Module A's exported function does the creation, inside its own code, on the thread that
    // SetUp initialized.
    ASSERT_EQ(pfnCreate(CLSID_OrvTestObject, IID_ITestValue, pValue.Receive()), S_OK);
    EXPECT_EQ(pValue->GetValue(), TEST_VALUE);
    pValue.Reset();
    CoFreeUnusedLibraries();
    // The program's call unloads a server that module A's code loaded.
    EXPECT_FALSE(IsMapped(m_strServer));
    EXPECT_TRUE(FreeLibrary(hA));
}

// Freeing unused servers while other threads create and release objects must never unload a
// server under an object, a creation in progress or a Release still returning through its code.
TEST_F(ComTest, FreeingUnusedServersRacesSafelyWithCreation)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 40;
    std::atomic<bool> bDone{false};
    // Frees unused servers over and over until every creator has finished.
    std::thread freer([&bDone] {
        while (!bDone)
            CoFreeUnusedLibrariesEx(100, 0);
    });
    std::vector<std::thread> creators;
    for (int iThread = 0; iThread < THREADS; ++iThread) {
        creators.emplace_back([] {
            // Counts are per thread, so each creator initializes COM for itself. An ASSERT failure
            // here ends only this thread's lambda.
            ASSERT_EQ(CoInitialize(nullptr), S_OK);
            for (int i = 0; i < ROUNDS; ++i) {
                // pValue is released at the end of each round, so the server falls unused again
                // and again while the freer runs.
                CUniqueComPtr<ITestValue> pValue;
                ASSERT_EQ(CoCreateInstance(CLSID_OrvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue,
                                           pValue.Receive()),
                          S_OK);
                EXPECT_EQ(pValue->GetValue(), TEST_VALUE);
            }
            CoUninitialize();
        });
    }
    for (std::thread& creator : creators)
        creator.join();
    // Set only after every creator has joined. The final free then shows that the server ends up
    // unloaded.
    bDone = true;
    freer.join();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsMapped(m_strServer));
}
