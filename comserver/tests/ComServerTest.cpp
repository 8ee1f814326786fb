/*
 * Loads the test COM server library through the platform's module loader and calls its exports
 * directly. The exports cover class-object lookup, unload readiness, registration and
 * unregistration. CServer holds the module for a test's life and resolves an export by name on
 * every call. COuter stands in as an aggregating outer object, so a test can read the references
 * passed on to it. Tests that check the server's log lines run their body in a child via InChild
 * after SetUpLog. The registration tests read back the registry keys the server writes, and run
 * the registration program beside the tests as a separate process.
 */
#include "comserver/ComServerMain.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>

#include "LogTestSupport.h"
#include "TestComServer.h"
#include "comserver/Sti.h"
#include "common/LogClient.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("COMSERVERTST");

namespace {

// The first text LogHas is given for the error lines these tests look for; its spaces are part of
// what is matched.
constexpr const char* ERROR_DEV = "Error    Dev    ";
// Module text of the lines the server writes once running; the attach and first lock lines carry
// the upper-case form checked in TheDebugKeySwitchesOnTheLoadAndLockLines.
constexpr const char* SERVER_MODULE_TEXT = "OrvTstCom.so";

using PFNDLLGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**) noexcept;
using PFNDLLENTRY = HRESULT (*)() noexcept;

// The name is appended straight to OrvProgramFolder's result, so that folder text is taken to end
// with a separator; a failing lookup is recorded as a test failure, but the name is still appended
// and returned.
std::string BesideProgram(const char* pszName)
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

// Runs a program beside the tests with the arguments; its exit status.
int RunProgram(const char* pszName, const std::vector<std::string>& astrArgs)
{
    const std::string strPath = BesideProgram(pszName);
    // OrvRunChild runs the lambda in the child; argv is built there from strings made in the
    // parent, with the path as argv[0] and the null entry execv requires at the end.
    const pid_t pid = OrvRunChild([&] {
        std::vector<char*> apszArgs{const_cast<char*>(strPath.c_str())};
        for (const std::string& strArg : astrArgs)
            apszArgs.push_back(const_cast<char*>(strArg.c_str()));
        apszArgs.push_back(nullptr);
        execv(strPath.c_str(), apszArgs.data());
        // execv returns only when it fails, so 127 is what the lambda returns when the program
        // cannot be started.
        return 127;
    });
    return OrvWaitChild(pid);
}

bool IsMapped(const std::string& strPath)
{
    // RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it; the
    // reference it adds is dropped at once, so the probe leaves the load count as it was.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// The test server, loaded through the module loader for the test's life.
class CServer {
public:
    // A failed load puts the last error into the failure message and leaves m_hModule null, which
    // the destructor then skips.
    CServer() : m_hModule(LoadLibrary(Path().c_str())) { EXPECT_NE(m_hModule, nullptr) << GetLastError(); }
    ~CServer()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Also the value registration is expected to write under InProcServer32, and the file
    // AServerWithoutItsDebugSettingsRefusesToLoad copies.
    static std::string Path() { return BesideProgram("OrvTstCom.so"); }

    // Each call resolves its export again through Entry, so these may be called any number of
    // times while the module stays loaded.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
    {
        return Entry<PFNDLLGETCLASSOBJECT>("DllGetClassObject")(rclsid, riid, ppv);
    }
    // The tests expect S_OK when no factory, object or server lock is alive, and S_FALSE
    // otherwise.
    HRESULT CanUnloadNow() { return Entry<PFNDLLENTRY>("DllCanUnloadNow")(); }
    HRESULT Register() { return Entry<PFNDLLENTRY>("DllRegisterServer")(); }
    HRESULT Unregister() { return Entry<PFNDLLENTRY>("DllUnregisterServer")(); }

    // The server's class factory; the test fails when there is none.
    CUniqueComPtr<IClassFactory> Factory()
    {
        CUniqueComPtr<IClassFactory> pFactory;
        // Receive hands the smart pointer's slot to the server; on failure the returned pointer is
        // empty, which callers check with ASSERT_TRUE.
        EXPECT_EQ(GetClassObject(CLSID_OrvTestUsd, IID_IClassFactory, pFactory.Receive()), S_OK);
        return pFactory;
    }

private:
    // Casts the named export to the given function type; a missing export is recorded as a failure
    // that carries its name.
    template <typename F>
    F Entry(const char* pszName)
    {
        const FARPROC pfn = GetProcAddress(m_hModule, pszName);
        EXPECT_NE(pfn, nullptr) << pszName;
        return reinterpret_cast<F>(pfn);
    }

    // Owned handle, freed once by the destructor; copying is deleted so no second CServer can free
    // it again.
    HMODULE m_hModule;
};

// An outer object that counts the references the inner object passes on to it.
class COuter final : public IUnknown {
public:
    // Answers E_NOINTERFACE for every interface, so nothing can be reached through the outer
    // object.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override { return --m_nRefs; }
    // Starts at 1 for the test's own hold on the stack object; Release never deletes, so the count
    // can be read after any sequence of calls.
    ULONG m_nRefs = 1;
};

// Key under HKEY_CLASSES_ROOT named by the class GUID's text; the server's description is its
// default value, and InProcServer32 sits below it.
const std::string CLASS_KEY = "CLSID\\" + OrvGuidToString(CLSID_OrvTestUsd);
// The server's own settings key under HKEY_LOCAL_MACHINE; unregistration deletes it but keeps its
// parent.
const std::string SERVER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvTstCom.dll";

} // namespace

class ComServer : public CLogTest {};

TEST_F(ComServer, GetClassObjectAnswersByClassAndInterface)
{
    struct Case {
        const char* pszName;
        CLSID clsid;
        IID iid;
        bool bWithOut;
        HRESULT hr;
        const char* pszLog;
    };
    // Any class other than CLSID_OrvTestUsd will do; only the inequality matters.
    constexpr CLSID CLSID_OTHER = {0x6E2A91F1, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};
    const Case aCases[] = {
        {"the class factory", CLSID_OrvTestUsd, IID_IClassFactory, true, S_OK, nullptr},
        {"the factory's unknown", CLSID_OrvTestUsd, IID_IUnknown, true, S_OK, nullptr},
        {"another class", CLSID_OTHER, IID_IClassFactory, true, CLASS_E_CLASSNOTAVAILABLE,
         "Main    --DllGetClassObject - Invalid Input Parameter = rclsid"},
        {"an interface of the object, not of the factory", CLSID_OrvTestUsd, IID_IStiUSD, true, E_INVALIDARG,
         "Main    --DllGetClassObject - Invalid Input Parameter = riid"},
        {"no out pointer", CLSID_OrvTestUsd, IID_IClassFactory, false, E_INVALIDARG,
         "Main    --DllGetClassObject - Invalid ppv"},
    };
    InChild([&] {
        SetUpLog();
        CServer server;
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            // Seeded with a non-null value, so a failing call is seen to clear the out pointer
            // rather than leave it untouched.
            void* pv = reinterpret_cast<void*>(1);
            EXPECT_EQ(server.GetClassObject(c.clsid, c.iid, c.bWithOut ? &pv : nullptr), c.hr);
            if (c.hr == S_OK) {
                ASSERT_NE(pv, nullptr);
                // The factory just handed out keeps the server busy until it is released; a
                // Release that returns 0 shows the server added exactly one reference.
                EXPECT_EQ(server.CanUnloadNow(), S_FALSE) << "a factory is alive";
                EXPECT_EQ(static_cast<IUnknown*>(pv)->Release(), 0u) << "the caller holds the only reference";
            } else if (c.bWithOut) {
                EXPECT_EQ(pv, nullptr) << "the out pointer is cleared";
            }
            // Checked after every case, failed or not, so no case may leave anything alive for the
            // next one.
            EXPECT_EQ(server.CanUnloadNow(), S_OK) << "nothing stays alive";
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(LogHas(ERROR_DEV, SERVER_MODULE_TEXT, c.pszLog));
            }
        }
    });
}

TEST_F(ComServer, CreateInstanceAnswersByInterfaceAndOuterObject)
{
    struct Case {
        const char* pszName;
        bool bOuter;
        IID iid;
        bool bWithOut;
        HRESULT hr;
    };
    const Case aCases[] = {
        {"the object's interface", false, IID_IStiUSD, true, S_OK},
        {"its unknown", false, IID_IUnknown, true, S_OK},
        {"aggregated through its own unknown", true, IID_IUnknown, true, S_OK},
        {"aggregated asking for an interface", true, IID_IStiUSD, true, CLASS_E_NOAGGREGATION},
        {"an interface the object lacks", false, IID_IClassFactory, true, E_NOINTERFACE},
        {"no out pointer", false, IID_IStiUSD, false, E_INVALIDARG},
    };
    CServer server;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A fresh outer object for each case, its count back at 1.
        COuter outer;
        // A new factory per case, released right after CreateInstance, so that CanUnloadNow below
        // reflects only the created object.
        CUniqueComPtr<IClassFactory> pFactory = server.Factory();
        ASSERT_TRUE(pFactory);
        void* pv = reinterpret_cast<void*>(1);
        // With an outer object only IID_IUnknown is accepted; asking it for IID_IStiUSD expects
        // CLASS_E_NOAGGREGATION.
        EXPECT_EQ(pFactory->CreateInstance(c.bOuter ? &outer : nullptr, c.iid, c.bWithOut ? &pv : nullptr), c.hr);
        pFactory.Reset();
        if (c.hr != S_OK) {
            if (c.bWithOut) {
                EXPECT_EQ(pv, nullptr);
            }
            EXPECT_EQ(server.CanUnloadNow(), S_OK) << "nothing was created";
            continue;
        }
        EXPECT_EQ(server.CanUnloadNow(), S_FALSE) << "the object keeps the server";
        auto* const pObject = static_cast<IUnknown*>(pv);
        if (c.bOuter) {
            // The aggregated object's interfaces count on the outer object.
            IStiUSD* pUsd = nullptr;
            EXPECT_EQ(pObject->QueryInterface(IID_IStiUSD, reinterpret_cast<void**>(&pUsd)), S_OK);
            ASSERT_NE(pUsd, nullptr);
            // QueryInterface on the inner unknown left outer at 1, so the reference it took is
            // counted on the inner object.
            EXPECT_EQ(outer.m_nRefs, 1u) << "the inner unknown counts its own references";
            // pUsd's AddRef and Release go to outer, whose count moves from 1 to 2 and back to 1,
            // the values COuter returns.
            EXPECT_EQ(pUsd->AddRef(), 2u);
            EXPECT_EQ(pUsd->Release(), 1u);
            EXPECT_EQ(pObject->Release(), 1u) << "the reference pUsd took";
        }
        EXPECT_EQ(pObject->Release(), 0u) << "the caller held the only reference";
        EXPECT_EQ(server.CanUnloadNow(), S_OK);
    }
}

TEST_F(ComServer, CanUnloadNowWhileNothingOfTheServerLives)
{
    CServer server;
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    // A live factory alone is enough to make CanUnloadNow answer S_FALSE.
    CUniqueComPtr<IClassFactory> pFactory = server.Factory();
    ASSERT_TRUE(pFactory);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE) << "a factory";

    CUniqueComPtr<IStiUSD> pObject;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IStiUSD, pObject.Receive()), S_OK);
    // The lock is taken before the factory is released, and it outlives both the factory and the
    // object.
    EXPECT_EQ(pFactory->LockServer(TRUE), S_OK);
    pFactory.Reset();
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE) << "an object and a lock";
    pObject.Reset();
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE) << "a server lock";

    // The unlock may come through any factory; a new one is fetched because the first was
    // released.
    pFactory = server.Factory();
    EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
    pFactory.Reset();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, AnUnbalancedUnlockLeavesLiveObjectsCounted)
{
    // An unlock without a lock used to lower the count that a live object held, so the server
    // could be unloaded under the object.
    InChild([&] {
        SetUpLog();
        CServer server;
        CUniqueComPtr<IClassFactory> pFactory = server.Factory();
        CUniqueComPtr<IStiUSD> pObject;
        ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IStiUSD, pObject.Receive()), S_OK);
        pFactory.Reset();
        // The creating factory is released and a new one fetched, so only the object and this
        // factory are alive when the unlock without a lock arrives.
        pFactory = server.Factory();
        EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
        pFactory.Reset();
        EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
        EXPECT_TRUE(LogHas(ERROR_DEV, SERVER_MODULE_TEXT, "Main    --LockServer - Unlock Without Lock - Ignored"));

        // Any non-zero value locks, as TRUE does.
        pFactory = server.Factory();
        EXPECT_EQ(pFactory->LockServer(2), S_OK);
        // With the object gone only the lock taken with 2 remains, and a single LockServer(FALSE)
        // below releases it, so that lock counted once, not twice.
        pObject.Reset();
        EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
        EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
        pFactory.Reset();
        EXPECT_EQ(server.CanUnloadNow(), S_OK);
    });
}

TEST_F(ComServer, DetachWithALiveObjectLogsTheCount)
{
    InChild([&] {
        SetUpLog();
        // Declared outside the block, so the object is still unreleased when CServer frees the
        // module.
        IStiUSD* pObject = nullptr;
        {
            CServer server;
            CUniqueComPtr<IClassFactory> pFactory = server.Factory();
            ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IStiUSD, reinterpret_cast<void**>(&pObject)), S_OK);
        }
        // Freeing the only handle unmaps the library even though the object holds a reference, and
        // detach logs that single live reference.
        EXPECT_FALSE(IsMapped(CServer::Path()));
        EXPECT_TRUE(LogHas(ERROR_DEV, SERVER_MODULE_TEXT,
                           "Main    --DllMain - PROCESS_DETACH - Invalid Non-Zero Reference Count = 1"));
    });
}

TEST_F(ComServer, RegisterWritesTheClassAndServerKeysAndUnregisterRemovesThem)
{
    CServer server;
    // Unregistering with nothing registered succeeds.
    EXPECT_EQ(server.Unregister(), S_OK) << "nothing registered yet";

    ASSERT_EQ(server.Register(), S_OK);
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), "OrvTstCom Test USD Server");
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, CLASS_KEY + "\\InProcServer32", nullptr), CServer::Path());
    // ThreadingModel and the three DWORD values below are written by Register itself; this test
    // sets none of them.
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, CLASS_KEY + "\\InProcServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "Reference"), 1u);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "PollPeriod"), 3000u);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "DisableDelay"), 1500u);

    // COM finds the server by what it registered.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        CUniqueComPtr<IStiUSD> pObject;
        EXPECT_EQ(CoCreateInstance(CLSID_OrvTestUsd, nullptr, CLSCTX_INPROC_SERVER, IID_IStiUSD, pObject.Receive()),
                  S_OK);
        EXPECT_TRUE(pObject);
    }
    // After the object is released, CoFreeUnusedLibraries lets COM drop its own load of the server
    // before COM is uninitialised.
    CoFreeUnusedLibraries();
    CoUninitialize();

    // Unregistration removes the keys with their subkeys, also one it did not write.
    HKEY hKey = nullptr;
    // A subkey Register never writes, so the Unregister below must delete the server key with
    // subkeys it did not create.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (SERVER_KEY + "\\Debug\\Features").c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(server.Unregister(), S_OK);
    EXPECT_FALSE(OrvTestKeyExists(HKEY_CLASSES_ROOT, CLASS_KEY));
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, SERVER_KEY));
    EXPECT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared")) << "only the server's own key";
}

TEST_F(ComServer, RegistrationProgramRegistersAndUnregisters)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> astrArgs;
        int iExit;
        bool bRegistered;
    };
    // Exit status 0 on success, 1 for a module that is missing or is not a COM server, and 2 for
    // no module or two modules.
    const Case aCases[] = {
        {"register", {CServer::Path()}, 0, true},
        {"unregister", {"/U", CServer::Path()}, 0, false},
        {"register again", {CServer::Path()}, 0, true},
        {"unregister, the other switch", {"-u", CServer::Path()}, 0, false},
        {"a module that is missing", {Root() + "Missing.so"}, 1, false},
        {"a module that is no COM server", {BesideProgram("OrvLog1.so")}, 1, false},
        {"no module", {}, 2, false},
        {"two modules", {CServer::Path(), CServer::Path()}, 2, false},
    };
    // The cases run in order against shared registry state, so each key check depends on the cases
    // before it; for example, the failing cases expect no keys because the fourth case
    // unregistered the server.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(RunProgram("OrvRegSvr", c.astrArgs), c.iExit);
        EXPECT_EQ(OrvTestKeyExists(HKEY_CLASSES_ROOT, CLASS_KEY), c.bRegistered);
        EXPECT_EQ(OrvTestKeyExists(HKEY_LOCAL_MACHINE, SERVER_KEY), c.bRegistered);
    }
}

TEST_F(ComServer, TheDebugKeySwitchesOnTheLoadAndLockLines)
{
    HKEY hKey = nullptr;
    // The Debug\\Features values are written before the child loads the server, so they are in
    // place when the server attaches.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (SERVER_KEY + "\\Debug\\Features").c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    for (const char* pszValue : {"DebugLoadAndUnload", "DebugLocking"}) {
        const DWORD dwOn = 1;
        EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwOn), sizeof dwOn),
                  ERROR_SUCCESS);
    }
    RegCloseKey(hKey);
    InChild([&] {
        SetUpLog();
        {
            // The block ends before the log is checked, so CServer's destructor has freed the
            // module and the detach line has been written.
            CServer server;
            CUniqueComPtr<IClassFactory> pFactory = server.Factory();
            ASSERT_TRUE(pFactory);
            EXPECT_EQ(pFactory->LockServer(TRUE), S_OK);
            EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
        }
        const char* const STATUS_DEBUG = "Status   Debug  ";
        EXPECT_TRUE(LogHas(STATUS_DEBUG, "ORVTSTCOM.SO", "Main    --DllMain - PROCESS_ATTACH"));
        // Entered before DllGetClassObject gave the module its file's title.
        EXPECT_TRUE(LogHas(STATUS_DEBUG, "ORVTSTCOM.SO", "Main    --EnterCriticalSection"));
        EXPECT_TRUE(LogHas(STATUS_DEBUG, SERVER_MODULE_TEXT, "Main    --LeaveCriticalSection"));
        EXPECT_TRUE(LogHas(STATUS_DEBUG, SERVER_MODULE_TEXT, "UsdCF   ::EnterCriticalSection"));
        EXPECT_TRUE(LogHas(STATUS_DEBUG, SERVER_MODULE_TEXT, "UsdCF   ::LockServer - 1"));
        EXPECT_TRUE(LogHas(STATUS_DEBUG, SERVER_MODULE_TEXT, "UsdCF   ::LockServer - 0"));
        EXPECT_TRUE(LogHas(STATUS_DEBUG, SERVER_MODULE_TEXT, "Main    --DllMain - PROCESS_DETACH"));
    });
}

TEST_F(ComServer, AServerWithoutItsDebugSettingsRefusesToLoad)
{
    // A copy of the server in a folder without the debug settings' library beside it.
    const std::string strCopy = Root() + "OrvTstCom.so";
    // copy_file with no options throws when the target already exists.
    std::filesystem::copy_file(CServer::Path(), strCopy);
    EXPECT_EQ(LoadLibrary(strCopy.c_str()), nullptr);
    // The load is refused while the server initialises, and the copy is left unmapped.
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    EXPECT_FALSE(IsMapped(strCopy));
}
