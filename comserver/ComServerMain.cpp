/*
 * Holds the entry points of an in-process COM server described by g_ComServerInfo. The attach hook
 * starts logging, reads the debug flags when asked and zeroes the counts; DllGetClassObject then
 * hands out a UsdCF factory, and the Main functions keep g_dwCount and g_dwLocks under g_csCount,
 * which DllCanUnloadNow reads. DllCanUnloadNow takes the module lock before the count lock.
 * Registration writes the class and server keys through the registry helper library loaded for
 * that call, and unregistration deletes them.
 */
#include "comserver/ComServerMain.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "comserver/UsdCF.h"
#include "common/DynOrvDeb1.h"
#include "common/DynOrvReg1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Module state: one copy per loaded server.
HINSTANCE g_hModule = nullptr;          // stored by the attach hook
// Held from Main::EnterCriticalSection to Main::LeaveCriticalSection.
CRITICAL_SECTION g_csModule;            // the module lock: serialises the entry points
// Lets Main::LeaveCriticalSection refuse a leave when nothing was entered; a single flag, not a
// depth.
std::atomic<DWORD> g_dwEntered{0};      // 1 while g_csModule is held through Main::EnterCriticalSection
CRITICAL_SECTION g_csCount;             // guards the two counts
// Each Main::AddRef and each LockServer(TRUE) adds one; for example two live objects and one lock
// give 3, and DllCanUnloadNow answers S_OK only at 0.
DWORD g_dwCount = 0;                    // live objects and factories plus server locks; g_csCount
DWORD g_dwLocks = 0;                    // outstanding server locks (part of g_dwCount); g_csCount
Main::DebugFlags g_debug{};             // read once by the attach hook

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    // Every call: the module's text and the process's log may not be set up yet.
    if (FAILED(LogInit(nullptr, 3, nullptr, nullptr)))
        ThrowHr(E_UNEXPECTED);
    if (ppv == nullptr) {
        LogErrorDev("Main    --DllGetClassObject - Invalid ppv");
        ThrowHr(E_INVALIDARG);
    }
    *ppv = nullptr;
    // ppv is already null, so each refusal below leaves the caller nothing; only IUnknown and
    // IClassFactory are served.
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory)) {
        LogErrorDev("Main    --DllGetClassObject - Invalid Input Parameter = riid");
        ThrowHr(E_INVALIDARG);
    }
    if (!IsEqualGUID(rclsid, g_ComServerInfo.clsid)) {
        LogErrorDev("Main    --DllGetClassObject - Invalid Input Parameter = rclsid");
        ThrowHr(CLASS_E_CLASSNOTAVAILABLE);
    }
    // nothrow new gives null instead of throwing, which is answered as E_OUTOFMEMORY.
    UsdCF* const pFactory = new (std::nothrow) UsdCF(g_ComServerInfo.factory);
    if (pFactory == nullptr) {
        LogErrorDev("Main    --DllGetClassObject - New UsdCF Failed");
        ThrowHr(E_OUTOFMEMORY);
    }
    const CUniqueComPtr<UsdCF> pCreated(pFactory);   // the creation reference, released at the end
    // Passes the locking debug flag on; if this fails, pCreated still drops the creation reference
    // and ppv stays null.
    ThrowIfFailed(pFactory->SetLogLocking(g_debug.dwLocking));
    // Its answer is the call's answer; on success ppv holds the reference QueryInterface added.
    return pFactory->QueryInterface(riid, ppv);
}

// One load of the registry helpers' library for the length of a registration; its failure is
// logged by the loader.
class CRegHelpers {
public:
    CRegHelpers(PFNHELPREGSET* out_pfnHelpRegSet, PFNHELPREGRECURSIVEDELETE* out_pfnHelpRegRecursiveDelete)
        : m_hr(DynOrvReg1Load(nullptr, nullptr, out_pfnHelpRegSet, out_pfnHelpRegRecursiveDelete, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~CRegHelpers()
    {
        // Unloads only after a successful load, so a failed load is never balanced by an unload.
        if (SUCCEEDED(m_hr))
            DynOrvReg1Unload();
    }
    CRegHelpers(const CRegHelpers&) = delete;
    CRegHelpers& operator=(const CRegHelpers&) = delete;

    // Lets each caller decide: registration fails, unregistration skips its deletes.
    bool Loaded() const { return SUCCEEDED(m_hr); }

private:
    const HRESULT m_hr;
};

// Writes one value, creating its key as needed; the helper logs its failure.
void RegSet(PFNHELPREGSET pfnHelpRegSet, HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwType,
            const void* pData, DWORD cbData)
{
    // Whatever the helper answers on failure, the caller sees E_UNEXPECTED.
    if (FAILED(pfnHelpRegSet(hRoot, strKey.c_str(), pszValue, static_cast<const BYTE*>(pData), cbData, dwType, TRUE,
                             "", TRUE)))
        ThrowHr(E_UNEXPECTED);
}

void RegSetSz(PFNHELPREGSET pfnHelpRegSet, HKEY hRoot, const std::string& strKey, const char* pszValue,
              const char* pszData)
{
    // The size counts the terminating null: "Both" is written as 5 bytes.
    RegSet(pfnHelpRegSet, hRoot, strKey, pszValue, REG_SZ, pszData, static_cast<DWORD>(std::strlen(pszData) + 1));
}

void RegSetDword(PFNHELPREGSET pfnHelpRegSet, HKEY hRoot, const std::string& strKey, const char* pszValue,
                 DWORD dwData)
{
    RegSet(pfnHelpRegSet, hRoot, strKey, pszValue, REG_DWORD, &dwData, sizeof dwData);
}

std::string ClassKey()
{
    return "CLSID\\" + OrvGuidToString(g_ComServerInfo.clsid);
}

std::string ServerKey()
{
    return std::string(COM_SERVER_SHARED_KEY) + "\\" + g_ComServerInfo.pszKey;
}

// The four flags of the server's "Debug" key, through the debug settings' library; false when the
// library cannot be had.
bool ReadDebugSettings()
{
    PFNDEBUGINIT pfnDebugInit = nullptr;
    // Only the init function is requested.
    if (FAILED(DynOrvDeb1Load(&pfnDebugInit, nullptr, nullptr)))
        return false;
    Main::DebugFlags debug{};
    HRESULT hr = E_UNEXPECTED;
    // The try keeps a throw while building the key from skipping the unload below; hr then stays
    // E_UNEXPECTED and the read counts as failed.
    try {
        const std::string strKey = ServerKey() + "\\Debug";
        hr = pfnDebugInit(HKEY_LOCAL_MACHINE, strKey.c_str(), &debug.dwLoadAndUnload, &debug.dwLocking,
                          &debug.dwSetup, &debug.dwStatus, nullptr);
    } catch (...) {
    }
    DynOrvDeb1Unload();
    if (FAILED(hr))
        return false;
    // g_debug changes only when the whole read succeeded.
    g_debug = debug;
    return true;
}

} // namespace

namespace Main {

ULONG AddRef()
{
    const CCritSecLock lock(g_csCount);
    return ++g_dwCount;
}

ULONG Release()
{
    const CCritSecLock lock(g_csCount);
    // A Release at 0 is logged and answers 0 rather than wrapping to the DWORD maximum.
    if (g_dwCount == 0) {
        LogErrorDev("Main    --Release - Unexpected Request To Decrement From 0");
        return 0;
    }
    return --g_dwCount;
}

void LockServer(BOOL fLock)
{
    const CCritSecLock lock(g_csCount);
    // A lock raises both counts and an unlock lowers both, so the locks' share of g_dwCount always
    // equals g_dwLocks.
    if (fLock) {
        ++g_dwLocks;
        ++g_dwCount;
    } else if (g_dwLocks == 0) {
        LogErrorDev("Main    --LockServer - Unlock Without Lock - Ignored");
    } else {
        --g_dwLocks;
        --g_dwCount;
    }
}

void EnterCriticalSection()
{
    if (g_debug.dwLocking)
        LogStatusDebug("Main    --EnterCriticalSection");
    ::EnterCriticalSection(&g_csModule);
    // Set after acquiring; LeaveCriticalSection clears it before releasing, so the flag is 1 only
    // while some thread holds the lock.
    g_dwEntered = 1;
}

void LeaveCriticalSection()
{
    // A leave without an enter returns without touching the lock.
    if (g_dwEntered == 0) {
        LogErrorDev("Main    --LeaveCriticalSection - Never Entered - Failed");
        return;
    }
    if (g_debug.dwLocking)
        LogStatusDebug("Main    --LeaveCriticalSection");
    g_dwEntered = 0;
    ::LeaveCriticalSection(&g_csModule);
}

DebugFlags GetDebugFlags()
{
    return g_debug;
}

} // namespace Main

extern "C" int OrvModuleAttach(void) noexcept
{
    // Logging comes first so every later failure of attach can be logged; answering FALSE fails
    // the load.
    if (FAILED(LogInitFromDllMain()))
        return FALSE;
    const HINSTANCE hModule = OrvThisModule();
    if (hModule == nullptr) {
        LogErrorDev("Main    --DllMain - Invalid hInstance");
        return FALSE;
    }
    // Read before the attach message, so dwLoadAndUnload from the registry decides whether it is
    // logged; a required read that fails fails the load.
    if (g_ComServerInfo.eDebugSettings == EDebugSettings::Read && !ReadDebugSettings())
        return FALSE;
    if (g_debug.dwLoadAndUnload)
        LogStatusDebug("Main    --DllMain - PROCESS_ATTACH");
    {
        // Zeroed under the count lock before any object can exist.
        const CCritSecLock lock(g_csCount);
        g_dwCount = 0;
        g_dwLocks = 0;
    }
    g_hModule = hModule;
    // Its failure is only logged; attach still succeeds.
    if (!DisableThreadLibraryCalls(hModule)) {
        LogErrorApi("Main    --DllMain - PROCESS_ATTACH - DisableThreadLibraryCalls Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    }
    return TRUE;
}

extern "C" void OrvModuleDetach(void) noexcept
{
    if (g_debug.dwLoadAndUnload)
        LogStatusDebug("Main    --DllMain - PROCESS_DETACH");
    const CCritSecLock lock(g_csCount);
    // Only reports what is still counted at detach; nothing is freed.
    if (g_dwCount != 0) {
        LogErrorDev("Main    --DllMain - PROCESS_DETACH - Invalid Non-Zero Reference Count = %lu",
                    static_cast<unsigned long>(g_dwCount));
    }
}

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept
{
    return RunHr("Main    --DllGetClassObject - Unexpected Exception - Failed", [&] {
        const Main::CLock lock;
        return LastHrSet(GetClassObject(rclsid, riid, ppv));
    });
}

extern "C" HRESULT DllCanUnloadNow(void) noexcept
{
    const Main::CLock lock;
    const CCritSecLock lockCount(g_csCount);
    // S_FALSE while any object, factory or lock is counted.
    return LastHrSet(g_dwCount != 0 ? S_FALSE : S_OK);
}

extern "C" HRESULT DllRegisterServer(void) noexcept
{
    return RunHr("Dll     --DllRegisterServer - Unexpected Exception - Failed", [&] {
        PFNHELPREGSET pfnHelpRegSet = nullptr;
        const CRegHelpers helpers(&pfnHelpRegSet, nullptr);
        if (!helpers.Loaded())
            ThrowHr(E_UNEXPECTED);
        char szPath[MAX_PATH];
        // The answer is the number of characters copied; one equal to the buffer size means the
        // path was cut off, so it is refused too.
        const DWORD cchPath = GetModuleFileName(g_hModule, szPath, sizeof szPath);
        if (cchPath == 0 || cchPath >= sizeof szPath) {
            LogErrorApi("Dll     --DllRegisterServer - Failed");
            ThrowHr(E_UNEXPECTED);
        }
        const std::string strClassKey = ClassKey();
        // A null value name writes the key's default value.
        RegSetSz(pfnHelpRegSet, HKEY_CLASSES_ROOT, strClassKey, nullptr, g_ComServerInfo.pszRegisteredName);
        RegSetSz(pfnHelpRegSet, HKEY_CLASSES_ROOT, strClassKey + "\\InProcServer32", nullptr, szPath);
        RegSetSz(pfnHelpRegSet, HKEY_CLASSES_ROOT, strClassKey + "\\InProcServer32", "ThreadingModel", "Both");
        const std::string strServerKey = ServerKey();
        // Then each value listed in g_ComServerInfo, in its order.
        RegSetDword(pfnHelpRegSet, HKEY_LOCAL_MACHINE, strServerKey, "Reference", 1);
        for (const ComServerValue& value : g_ComServerInfo.values)
            RegSetDword(pfnHelpRegSet, HKEY_LOCAL_MACHINE, strServerKey, value.pszName, value.dwValue);
        return LastHrSet(S_OK);
    });
}

// Whatever the deletes answer: nothing registered is nothing to remove.
extern "C" HRESULT DllUnregisterServer(void) noexcept
{
    try {
        PFNHELPREGRECURSIVEDELETE pfnHelpRegRecursiveDelete = nullptr;
        const CRegHelpers helpers(nullptr, &pfnHelpRegRecursiveDelete);
        if (helpers.Loaded()) {
            // The answers are ignored, so a missing key or a failed delete still gives S_OK.
            pfnHelpRegRecursiveDelete(HKEY_CLASSES_ROOT, ClassKey().c_str(), FALSE);
            pfnHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, ServerKey().c_str(), FALSE);
        }
    } catch (...) {
        LogErrorDev("Dll     --DllUnregisterServer - Unexpected Exception - Failed");
    }
    // Also reached after an exception, so the call always answers S_OK.
    return LastHrSet(S_OK);
}
