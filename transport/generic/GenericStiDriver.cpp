// The generic driver's object: its unknowns, Initialize, the bus-server mode and the calls of
// IStiUSD in both modes. What only the mode outside the broker does is in
// GenericStiDriverNonBusServer.cpp.
#include "transport/generic/GenericStiDriver.h"

#include <orv/platform/Comm.h>
#include <orv/platform/Guid.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Unicode.h>

#include "comserver/ComServerMain.h"
#include "comserver/UniqId1.h"
#include "common/HelpCo.h"
#include "common/HelpGetName.h"
#include "common/HelpReg.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "transport/IOrv9001.h"
#include "transport/UsdClsid.h"

#include <strings.h>

#include <cstdio>
#include <string_view>
#include <utility>

namespace {

// LockDevice throws this for a second lock without an unlock. CheckReady throws the other for a
// call that needs a lock the device does not hold.
constexpr HRESULT HR_ALREADY_LOCKED = HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);   // 0x80070021
constexpr HRESULT HR_DEVICE_UNLOCKED = HRESULT_FROM_WIN32(ERROR_NOT_LOCKED);      // 0x8007009E

// {6E2A9111-7D31-11D0-9C55-02A1B3C4D5E6}: the transport of parallel ports, which no module of the
// system serves: where nothing registers it, a parallel port's device cannot be initialised.
constexpr CLSID CLSID_PARALLEL_USD = {0x6E2A9111, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};

// Port names: "IR" and what begins with it is the infrared port; serial and parallel ports are named
// by their terminal and printer devices ("ttyS0", "lp0") as Windows names them "COM1" and "LPT1".
constexpr std::string_view INFRARED_PORT_PREFIX = "IR";
constexpr std::string_view SERIAL_PORT_PREFIX = COMM_PORT_NAME_PREFIX;
constexpr std::string_view PARALLEL_PORT_PREFIX = "lp";

// The generic capabilities outside the broker where the image entry gives none.
constexpr DWORD OUTSIDE_GENERIC_CAPS = 1;

// The key is read under HKEY_LOCAL_MACHINE for its "VirtualComPortName" value; see
// InitRegistryVars.
constexpr const char* VIRTUAL_PORTS_KEY = "Enum\\Infrared\\VirtualPorts";
// The mutex name is this prefix followed by the port name, for example "USD_MUTEXLOCK_ttyS0".
// Every object on the same port therefore names one and the same mutex.
constexpr const char* LOCK_MUTEX_PREFIX = "USD_MUTEXLOCK_";
// How long LockDevice waits for the port, ms, unless the driver's key sets "LockDeviceTimeout": as
// long as the OBEX worker gives its device lock.
constexpr DWORD LOCK_TIMEOUT_MS = 5000;

// Reinterprets the code as unsigned for "%lX", so that a failure logs as 80070021 rather than as a
// negative number.
unsigned long Hex(HRESULT hr)
{
    return static_cast<unsigned long>(static_cast<DWORD>(hr));
}

bool StartsWithNoCase(std::string_view sv, std::string_view svPrefix)
{
    // The size test comes first, so strncasecmp never reads past the end of sv. For example, "ir0"
    // matches "IR", and "I" does not.
    return sv.size() >= svPrefix.size() && strncasecmp(sv.data(), svPrefix.data(), svPrefix.size()) == 0;
}

// The transport server of a port, NULL for a name that is none of the system's ports. The virtual
// infrared port is matched whole: a serial port whose name only begins with its name ("ttyS10"
// beside "ttyS1") stays a serial port.
const CLSID* ServerOfPort(const std::string& strPort, const std::string& strVirtualIrPort)
{
    // The virtual port is tested before the prefixes, so a virtual port that carries a serial
    // device's name goes to the infrared server. An empty name is skipped, because no virtual port
    // was found.
    if (!strVirtualIrPort.empty() && strcasecmp(strPort.c_str(), strVirtualIrPort.c_str()) == 0)
        return &CLSID_Orv2001;
    if (StartsWithNoCase(strPort, INFRARED_PORT_PREFIX))
        return &CLSID_Orv2001;
    if (StartsWithNoCase(strPort, SERIAL_PORT_PREFIX))
        return &CLSID_Orv3001;
    if (StartsWithNoCase(strPort, PARALLEL_PORT_PREFIX))
        return &CLSID_PARALLEL_USD;
    // Any other name, such as "usb0", gets null, and InvokeExtensionServer refuses it with
    // E_INVALIDARG.
    return nullptr;
}

// A file's title with ".exe" forced on, so that a name registered with or without it compares the
// same.
std::string ExeTitle(const char* pszPathAndFile)
{
    char szTitle[MAX_PATH];
    WORD wTitle = sizeof szTitle;
    // wTitle passes in the buffer size. A failure throws CHrError through IsBusServerProcess out
    // to Initialize.
    ThrowIfFailed(HelpGetNameFileTitle(pszPathAndFile, szTitle, &wTitle, ".exe"));
    return szTitle;
}

} // namespace

GenericStiDriver::GenericStiDriver(IUnknown* in_punkOuter)
    : m_punkOuter(in_punkOuter != nullptr ? in_punkOuter : &m_unknown)
{
    // The log name reads m_ulInstance only after its address has been handed to the new CUniqId1.
    m_pUniqId = std::make_unique<CUniqId1>(CUNIQID1_MUTEX, CUNIQID1_FILE, &m_ulInstance);
    char szLogName[32];
    std::snprintf(szLogName, sizeof szLogName, "Usd     (%lu)", static_cast<unsigned long>(m_ulInstance));
    m_strLogName = szLogName;
    // This is paired with the Main::Release that ends the destructor.
    Main::AddRef();
}

// The transport goes first: it stops what it runs while COM is still started for it.
GenericStiDriver::~GenericStiDriver()
{
    // A non-zero count is only logged; the destruction still goes ahead.
    if (m_nRefs != 0) {
        LogErrorDev("%s::~Usd - Invalid Non-Zero Reference Count = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(m_nRefs));
    }
    // The shutdown broadcast happens only outside the broker, and only for an object whose
    // Initialize succeeded.
    if (m_bInitialized && !m_bBusServer)
        Broadcast(EBroadcast::Shutdown);
    m_regLoaded.reset();
    m_pOrv9001.Reset();
    m_pTransport.Reset();
    m_pDevCon.Reset();
    // Detach takes the handle out of the wrapper, so it is closed exactly once, here. A failed
    // close is only logged.
    if (m_hLockMutex && !CloseHandle(m_hLockMutex.Detach())) {
        LogErrorApi("%s::UninitializeMembers - CloseHandle Failed = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(::GetLastError()));
    }
    // COM is uninitialised only if InvokeExtensionServer started it, and only after every COM
    // pointer above has been released.
    if (m_bComStarted)
        HelpCoUninitialize(FALSE, FALSE);
    m_pUniqId.reset();
    Main::Release();
}

// The non-delegating unknown answers IUnknown with itself and IStiUSD with the driver; anything
// else gets null and E_NOINTERFACE. Each success adds one to the shared count m_nRefs.
HRESULT GenericStiDriver::CNonDelegatingUnknown::QueryInterface(REFIID riid, void** ppvObject)
{
    const CLoggedLock lock(m_driver.m_cs, m_driver.m_strLogName, m_driver.m_bLogLocking);
    if (ppvObject == nullptr) {
        LogErrorDev("%s::NonDelegatingQueryInterface - Invalid ppvObject", m_driver.m_strLogName.c_str());
        return LastHrSet(E_NOINTERFACE);
    }
    if (IsEqualGUID(riid, IID_IUnknown)) {
        *ppvObject = static_cast<IUnknown*>(this);
    } else if (IsEqualGUID(riid, IID_IStiUSD)) {
        *ppvObject = static_cast<IStiUSD*>(&m_driver);
    } else {
        *ppvObject = nullptr;
        return LastHrSet(E_NOINTERFACE);
    }
    ++m_driver.m_nRefs;
    return LastHrSet(S_OK);
}

ULONG GenericStiDriver::CNonDelegatingUnknown::AddRef()
{
    const CLoggedLock lock(m_driver.m_cs, m_driver.m_strLogName, m_driver.m_bLogLocking);
    return ++m_driver.m_nRefs;
}

ULONG GenericStiDriver::CNonDelegatingUnknown::Release()
{
    // The count is lowered under the lock, but the object is deleted only after the lock's scope
    // ends, because m_cs belongs to the object being deleted. A count already at 0 is logged and
    // deletes nothing.
    ULONG nRefs = 0;
    {
        const CLoggedLock lock(m_driver.m_cs, m_driver.m_strLogName, m_driver.m_bLogLocking);
        if (m_driver.m_nRefs == 0) {
            LogErrorDev("%s::NonDelegatingRelease - Unexpected Request To Decrement From 0",
                        m_driver.m_strLogName.c_str());
            return 0;
        }
        nRefs = --m_driver.m_nRefs;
    }
    if (nRefs == 0)
        delete &m_driver;
    return nRefs;
}

HRESULT GenericStiDriver::QueryInterface(REFIID riid, void** ppvObject)
{
    // IStiUSD's IUnknown methods always go through m_punkOuter, so the outer object decides them
    // when the object is aggregated.
    return m_punkOuter->QueryInterface(riid, ppvObject);
}

ULONG GenericStiDriver::AddRef()
{
    return m_punkOuter->AddRef();
}

ULONG GenericStiDriver::Release()
{
    return m_punkOuter->Release();
}

template <class F>
HRESULT GenericStiDriver::Locked(const char* in_pszMethod, F&& fnBody) noexcept
{
    // Every IStiUSD and logging method runs its body through this call with its own name. The body
    // holds m_cs throughout and may throw CHrError through ThrowHr.
    return RunLocked(m_cs, m_strLogName, m_bLogLocking, in_pszMethod, std::forward<F>(fnBody));
}

void GenericStiDriver::CheckPointer(const void* in_pv, const char* in_pszCheck) const
{
    if (in_pv == nullptr) {
        LogErrorDev("%s::%s", m_strLogName.c_str(), in_pszCheck);
        ThrowHr(E_INVALIDARG);
    }
}

void GenericStiDriver::CheckReady(const char* in_pszMethod, ELock eLock) const
{
    // The initialisation check comes before the lock check. For example, GetStatus before
    // Initialize gets ORVERR1_HR_NOT_INITIALIZED; after Initialize but before LockDevice it gets
    // HR_DEVICE_UNLOCKED.
    if (!m_bInitialized) {
        LogErrorDev("%s::%s - Not Initialized - Failed", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
    }
    if (eLock == ELock::Needed && !m_bLocked) {
        LogErrorDev("%s::%s - Device Unlocked - Failed", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(HR_DEVICE_UNLOCKED);
    }
}

HRESULT GenericStiDriver::Forwarded(const char* in_pszMethod, HRESULT hr) const
{
    // The transport's result is returned unchanged; only failures are logged.
    if (FAILED(hr))
        LogErrorApi("%s::%s - Failed = %lXh", m_strLogName.c_str(), in_pszMethod, Hex(hr));
    return hr;
}

HRESULT GenericStiDriver::NotInNonBusServer(const char* in_pszMethod) const
{
    LogErrorDev("%s::%s - Not Implemented In Non-Bus-Server - Failed", m_strLogName.c_str(), in_pszMethod);
    return E_NOTIMPL;
}

template <class F>
HRESULT GenericStiDriver::Transported(const char* in_pszMethod, ELock eLock, F&& fnCall)
{
    // Outside the broker m_pTransport is never set, so these forwarded calls answer E_NOTIMPL
    // there. fnCall runs only in the broker's process.
    CheckReady(in_pszMethod, eLock);
    if (!m_bBusServer)
        return NotInNonBusServer(in_pszMethod);
    return Forwarded(in_pszMethod, fnCall());
}

void GenericStiDriver::ClearErrorInfo(STI_ERROR_INFOW& out_errorInfo)
{
    out_errorInfo.dwGenericError = 0;
    out_errorInfo.dwVendorError = 0;
    // Only the first character of the text is cleared, which leaves it an empty string.
    out_errorInfo.szExtendedErrorText[0] = 0;
}

HRESULT GenericStiDriver::Initialize(IStiDeviceControl* pHelDcb, DWORD dwStiVersion, HKEY hParametersKey)
{
    return Locked("Initialize", [&] {
        CheckPointer(pHelDcb, "Initialize - Invalid pDcb");
        if (m_bInitialized)
            LogWarningDev("%s::Initialize - Allowing Unexpected Re-entry", m_strLogName.c_str());
        if (dwStiVersion != STI_VERSION) {
            LogWarningDev("%s::Initialize - Warning Requested Version %lu <> Usd Version %lu", m_strLogName.c_str(),
                          static_cast<unsigned long>(dwStiVersion), static_cast<unsigned long>(STI_VERSION));
        }
        // The flag is cleared first, so a failed re-entry leaves the object uninitialised. It is
        // set again only once every step has succeeded; the catch logs and rethrows to Locked.
        m_bInitialized = false;
        try {
            m_hParametersKey = hParametersKey;
            pHelDcb->AddRef();
            m_pDevCon.Reset(pHelDcb);
            {
                // The description is module state that every object of the module reads.
                const Main::CLock lock;
                ThrowIfFailed(BusServer1GetStaticValues());
                m_busServer = BusServer1GetStatic();
            }
            // The order matters: InvokeExtensionServer needs m_strVirtualIrPort, and
            // IsBusServerProcess needs the m_busServer that was just read.
            InitRegistryVars();
            m_bBusServer = IsBusServerProcess();
            if (m_bBusServer)
                InitBusServer(dwStiVersion);
            else
                InitNonBusServer();
        } catch (const CHrError& e) {
            LogErrorDev("%s::Initialize - Failed = %lXh", m_strLogName.c_str(), Hex(e.hr));
            throw;
        }
        m_bInitialized = true;
        return S_OK;
    });
}

// The machine's virtual infrared port, where it has one. Read whole: a device name is longer than
// the four letters of a Windows port.
void GenericStiDriver::InitRegistryVars()
{
    char szPort[MAX_PATH] = "";
    DWORD cbPort = sizeof szPort;
    // If the read fails, the name stays empty, and ServerOfPort then skips the whole-name match.
    if (FAILED(HelpRegGetSz(HKEY_LOCAL_MACHINE, VIRTUAL_PORTS_KEY, "VirtualComPortName", szPort, &cbPort, FALSE))) {
        LogStatusDev("%s::InitRegistryVars - Ir Not Detected In System", m_strLogName.c_str());
        szPort[0] = '\0';
    }
    m_strVirtualIrPort = szPort;
}

// The broker's process is the one whose program the broker description names.
bool GenericStiDriver::IsBusServerProcess() const
{
    // When no broker program is described, no process counts as the broker's.
    if (m_busServer.szFileName[0] == '\0')
        return false;
    char szProgram[MAX_PATH];
    DWORD cchProgram = sizeof szProgram;
    ThrowIfFailed(HelpGetNameModuleFileName(nullptr, szProgram, &cchProgram, nullptr));
    // The titles compare without regard to case, with ".exe" forced on both. For example, a
    // program "broker" matches a registered "BROKER.EXE".
    return strcasecmp(ExeTitle(szProgram).c_str(), ExeTitle(m_busServer.szFileName).c_str()) == 0;
}

void GenericStiDriver::GetPortName(const char* in_pszFunction)
{
    WCHAR wszPort[MAX_PATH] = {};
    const HRESULT hr = m_pDevCon->GetMyDevicePortName(wszPort, MAX_PATH);
    if (FAILED(hr)) {
        LogErrorApi("%s::%s - GetMyDevicePortName Result Failed = %lXh", m_strLogName.c_str(), in_pszFunction,
                    Hex(hr));
        ThrowHr(hr);
    }
    // The last slot is forced to 0, so the string ends even when the call fills the whole buffer.
    wszPort[MAX_PATH - 1] = 0;
    if (wszPort[0] == 0) {
        LogErrorDev("%s::%s - GetMyDevicePortName String Failed = %lXh", m_strLogName.c_str(), in_pszFunction,
                    Hex(ORVERR1_HR_API_FAILED));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    std::string strPort;
    // The UTF-8 form must also fit MAX_PATH, because it feeds both the server choice and the mutex
    // name.
    if (OrvUtf16ToUtf8(wszPort, strPort) != ERROR_SUCCESS || strPort.size() >= MAX_PATH) {
        LogErrorDev("%s::%s - WideCharToMultiByte Failed", m_strLogName.c_str(), in_pszFunction);
        ThrowHr(ORVERR1_HR_FAILED);
    }
    // Both forms are kept: the wide one for PreInitialize, the narrow one for ServerOfPort and the
    // mutex.
    m_wstrPortName = wszPort;
    m_strPortName = std::move(strPort);
}

void GenericStiDriver::InitBusServer(DWORD in_dwStiVersion)
{
    GetPortName("InitBusServer");
    // The transport objects must exist before PreInitialize gives them the instance and port.
    // PreInitialize must come before the transport's own Initialize. The mutex comes last, so any
    // earlier failure leaves m_hLockMutex empty.
    InvokeExtensionServer();
    ThrowIfFailed(m_pOrv9001->PreInitialize(m_ulInstance, m_wstrPortName.c_str()));
    ThrowIfFailed(m_pTransport->Initialize(m_pDevCon.Get(), in_dwStiVersion, m_hParametersKey));
    ThrowIfFailed(m_pOrv9001->SetLogGetStatus(m_bLogGetStatus));
    ThrowIfFailed(m_pOrv9001->SetLogLocking(m_bLogLocking));
    m_dwLockTimeoutMs = WaitSetting("LockDeviceTimeout", LOCK_TIMEOUT_MS);
    const std::string strMutex = LOCK_MUTEX_PREFIX + m_strPortName;
    // FALSE means the mutex is not owned when created; LockDevice takes it by waiting on it.
    CUniqueHandle hMutex(CreateMutex(nullptr, FALSE, strMutex.c_str()));
    if (!hMutex) {
        LogErrorApi("%s::Initialize - CreateMutex Failed = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(::GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    m_hLockMutex = std::move(hMutex);
}

DWORD GenericStiDriver::WaitSetting(const char* in_pszValue, DWORD in_dwDefaultMs)
{
    const std::string strKey = std::string(COM_SERVER_SHARED_KEY) + "\\" + g_ComServerInfo.pszKey;
    DWORD dwMs = in_dwDefaultMs;
    // The result is ignored: dwMs keeps the default unless the value under
    // COM_SERVER_SHARED_KEY\<this module's key> is read.
    HelpRegGetDword(HKEY_LOCAL_MACHINE, strKey.c_str(), in_pszValue, &dwMs, FALSE);
    return dwMs;
}

void GenericStiDriver::InvokeExtensionServer()
{
    const CLSID* const pclsid = ServerOfPort(m_strPortName, m_strVirtualIrPort);
    if (pclsid == nullptr) {
        LogErrorDev("%s::InvokeExtensionServer - Unrecognized Device Name = %s", m_strLogName.c_str(),
                    m_strPortName.c_str());
        ThrowHr(E_INVALIDARG);
    }
    // COM is started at most once per object. S_FALSE counts as started too, and m_bComStarted
    // makes the destructor uninitialise it exactly once.
    if (!m_bComStarted) {
        const HRESULT hr = HelpCoInitialize();
        if (hr != S_OK && hr != S_FALSE)
            ThrowHr(hr);
        m_bComStarted = true;
    }
    CUniqueComPtr<IUnknown> pUnknown;
    HRESULT hr = HelpCoCreateInstance(FALSE, *pclsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pUnknown.Receive());
    if (FAILED(hr)) {
        LogErrorApi("%s::InvokeExtensionServer - CoCreateInstance Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        ThrowHr(hr);
    }
    CUniqueComPtr<IStiUSD> pTransport;
    hr = pUnknown->QueryInterface(IID_IStiUSD, pTransport.Receive());
    if (FAILED(hr)) {
        LogErrorApi("%s::InvokeExtensionServer - QueryInterface IStiUSD Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        ThrowHr(hr);
    }
    CUniqueComPtr<IOrv9001> pOrv9001;
    hr = pUnknown->QueryInterface(IID_IOrv9001, pOrv9001.Receive());
    if (FAILED(hr)) {
        LogErrorApi("%s::InvokeExtensionServer - QueryInterface IOrv9001 Failed = %lXh", m_strLogName.c_str(),
                    Hex(hr));
        ThrowHr(hr);
    }
    // The members are set only after all three calls have succeeded, so a failure leaves
    // m_pTransport and m_pOrv9001 as they were.
    m_pTransport = std::move(pTransport);
    m_pOrv9001 = std::move(pOrv9001);
}

HRESULT GenericStiDriver::GetCapabilities(STI_USD_CAPS* pDevCaps)
{
    return Locked("GetCapabilities", [&] {
        CheckPointer(pDevCaps, "GetCapabilities - Invalid pDevCaps");
        CheckReady("GetCapabilities", ELock::NotNeeded);
        if (m_bBusServer)
            return Forwarded("GetCapabilities", m_pTransport->GetCapabilities(pDevCaps));
        // Outside the broker, caps starts as STI_VERSION with OUTSIDE_GENERIC_CAPS. Only the
        // generic caps and the version are passed to ReadImageValues; its other outputs are null.
        STI_USD_CAPS caps = {STI_VERSION, OUTSIDE_GENERIC_CAPS};
        ReadImageValues(nullptr, &caps.dwGenericCaps, nullptr, nullptr, nullptr, &caps.dwVersion);
        *pDevCaps = caps;
        return S_OK;
    });
}

// Outside the broker every part of the status is given, whatever the caller's mask asks for.
HRESULT GenericStiDriver::GetStatus(STI_DEVICE_STATUS* pDevStatus)
{
    return Locked("GetStatus", [&] {
        CheckPointer(pDevStatus, "GetStatus - Invalid pDevStatus");
        CheckReady("GetStatus", ELock::Needed);
        if (m_bLogGetStatus)
            LogStatusDebug("%s::GetStatus", m_strLogName.c_str());
        if (m_bBusServer)
            return Forwarded("GetStatus", m_pTransport->GetStatus(pDevStatus));
        // Every field is preset, to offline and zeros, before ReadImageValues is asked for them.
        DWORD dwOnlineState = STI_ONLINESTATE_OFFLINE;
        DWORD dwHardwareStatusCode = 0;
        DWORD dwEventHandlingState = 0;
        DWORD dwPollingInterval = 0;
        ReadImageValues(&dwEventHandlingState, nullptr, &dwHardwareStatusCode, &dwOnlineState, &dwPollingInterval,
                        nullptr);
        pDevStatus->dwOnlineState = dwOnlineState;
        pDevStatus->dwHardwareStatusCode = dwHardwareStatusCode;
        pDevStatus->dwEventHandlingState = dwEventHandlingState;
        pDevStatus->dwPollingInterval = dwPollingInterval;
        return S_OK;
    });
}

HRESULT GenericStiDriver::DeviceReset()
{
    return Locked("DeviceReset", [&] {
        CheckReady("DeviceReset", ELock::Needed);
        // Outside the broker a reset does nothing, but it still needs the device locked.
        return m_bBusServer ? Forwarded("DeviceReset", m_pTransport->DeviceReset()) : S_OK;
    });
}

HRESULT GenericStiDriver::Diagnostic(STI_DIAG* pBuffer)
{
    return Locked("Diagnostic", [&] {
        CheckPointer(pBuffer, "Diagnostic - Invalid pBuffer");
        CheckReady("Diagnostic", ELock::Needed);
        if (m_bBusServer) {
            const HRESULT hr = Forwarded("Diagnostic", m_pTransport->Diagnostic(pBuffer));
            // A failure in the broker returns before the error info is cleared. Both modes clear
            // it on success, and outside the broker the diagnostic is broadcast as a command.
            if (FAILED(hr))
                return hr;
        } else {
            Broadcast(EBroadcast::Command);
        }
        ClearErrorInfo(pBuffer->sErrorInfo);
        return S_OK;
    });
}

HRESULT GenericStiDriver::Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                                 DWORD dwOutDataSize, DWORD* pdwActualData)
{
    return Locked("Escape", [&] {
        return Transported("Escape", ELock::Needed, [&] {
            return m_pTransport->Escape(EscapeFunction, lpInData, cbInDataSize, pOutData, dwOutDataSize,
                                        pdwActualData);
        });
    });
}

HRESULT GenericStiDriver::GetLastError(DWORD* pdwLastDeviceError)
{
    return Locked("GetLastError", [&] {
        CheckPointer(pdwLastDeviceError, "GetLastError - Invalid pdwLastDeviceError");
        // The pointer is checked before the mode, so a null pointer gets E_INVALIDARG even where
        // the call itself would be E_NOTIMPL.
        return Transported("GetLastError", ELock::NotNeeded,
                           [&] { return m_pTransport->GetLastError(pdwLastDeviceError); });
    });
}

// In the broker's process the port's mutex is held by the worker of another object on the port,
// which releases it when that object's device is unlocked or goes. The wait is bounded
// (m_dwLockTimeoutMs): it holds this object's lock, and a holder that never lets go must not hang
// this device's worker and every call on the device with it.
HRESULT GenericStiDriver::LockDevice()
{
    return Locked("LockDevice", [&] {
        CheckReady("LockDevice", ELock::NotNeeded);
        if (m_bLogLocking)
            LogStatusDebug("%s::LockDevice", m_strLogName.c_str());
        if (m_bLocked) {
            LogErrorDev("%s::LockDevice - Already Locked - Failed", m_strLogName.c_str());
            ThrowHr(HR_ALREADY_LOCKED);
        }
        if (m_bBusServer) {
            // With the default of 5000 ms, a holder that keeps the port longer makes this call
            // fail with ORVERR1_HR_API_FAILED. WAIT_ABANDONED_0 is accepted: a holder that ended
            // without releasing passes ownership to this thread.
            const DWORD dwWait = WaitForSingleObject(m_hLockMutex.Get(), m_dwLockTimeoutMs);
            if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED_0) {
                LogErrorApi("%s::LockDevice - WaitForSingleObject Failed = %lu", m_strLogName.c_str(),
                            static_cast<unsigned long>(dwWait == WAIT_FAILED ? ::GetLastError() : dwWait));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            // The transport is locked only after the port's mutex is held.
            const HRESULT hr = Forwarded("LockDevice", m_pTransport->LockDevice());
            if (FAILED(hr)) {
                ReleaseMutex(m_hLockMutex.Get());   // the port stays free for the others
                return hr;
            }
        }
        // Outside the broker, the lock is this flag alone.
        m_bLocked = true;
        return S_OK;
    });
}

HRESULT GenericStiDriver::UnLockDevice()
{
    return Locked("UnLockDevice", [&] {
        CheckReady("UnLockDevice", ELock::NotNeeded);
        if (m_bLogLocking)
            LogStatusDebug("%s::UnLockDevice", m_strLogName.c_str());
        if (!m_bLocked) {
            LogErrorDev("%s::UnLockDevice - Already Unlocked - Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // The flag is cleared before the transport is called, so the device counts as unlocked
        // even if the transport's unlock fails.
        m_bLocked = false;
        if (m_bBusServer) {
            Forwarded("UnLockDevice", m_pTransport->UnLockDevice());   // the port is released all the same
            // A Windows mutex can be released only by the thread that acquired it, here the thread
            // that called LockDevice. A failure is logged, and the call still answers S_OK.
            if (!ReleaseMutex(m_hLockMutex.Get())) {
                LogErrorApi("%s::UnLockDevice - ReleaseMutex Failed = %lu", m_strLogName.c_str(),
                            static_cast<unsigned long>(::GetLastError()));
            }
        }
        return S_OK;
    });
}

HRESULT GenericStiDriver::RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Locked("RawReadData", [&] {
        CheckPointer(lpdwNumberOfBytes, "RawReadData - Invalid lpdwNumberOfBytes");
        // A size of 0 with a null buffer is allowed: it asks only for the size of the next block.
        if (*lpdwNumberOfBytes != 0)   // 0 asks the size of the next block
            CheckPointer(lpBuffer, "RawReadData - Invalid lpBuffer");
        return Transported("RawReadData", ELock::Needed,
                           [&] { return m_pTransport->RawReadData(lpBuffer, lpdwNumberOfBytes, lpOverlapped); });
    });
}

HRESULT GenericStiDriver::RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Locked("RawWriteData", [&] {
        // A write of 0 bytes may come with a null buffer.
        if (nNumberOfBytes != 0)
            CheckPointer(lpBuffer, "RawWriteData - Invalid lpBuffer");
        return Transported("RawWriteData", ELock::Needed,
                           [&] { return m_pTransport->RawWriteData(lpBuffer, nNumberOfBytes, lpOverlapped); });
    });
}

HRESULT GenericStiDriver::RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Locked("RawReadCommand", [&] {
        CheckPointer(lpBuffer, "RawReadCommand - Invalid lpBuffer");
        CheckPointer(lpdwNumberOfBytes, "RawReadCommand - Invalid lpdwNumberOfBytes");
        return Transported("RawReadCommand", ELock::Needed,
                           [&] { return m_pTransport->RawReadCommand(lpBuffer, lpdwNumberOfBytes, lpOverlapped); });
    });
}

HRESULT GenericStiDriver::RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Locked("RawWriteCommand", [&] {
        CheckPointer(lpBuffer, "RawWriteCommand - Invalid lpBuffer");
        // lpBuffer carries a UsdCommandBlock whose value field the transport answers in place; its
        // size is not checked here.
        return Transported("RawWriteCommand", ELock::Needed, [&] {
            // Kept: a command the transport does not carry out (its test commands) counts as done.
            const HRESULT hr = m_pTransport->RawWriteCommand(lpBuffer, nNumberOfBytes, lpOverlapped);
            // For example, test code 20 makes the transport answer E_NOTIMPL, and the caller sees
            // S_OK.
            return hr == E_NOTIMPL ? S_OK : hr;
        });
    });
}

HRESULT GenericStiDriver::SetNotificationHandle(HANDLE hEvent)
{
    return Locked("SetNotificationHandle", [&] {
        return Transported("SetNotificationHandle", ELock::Needed,
                           [&] { return m_pTransport->SetNotificationHandle(hEvent); });
    });
}

HRESULT GenericStiDriver::GetNotificationData(STINOTIFY* lpNotify)
{
    return Locked("GetNotificationData", [&] {
        return Transported("GetNotificationData", ELock::Needed,
                           [&] { return m_pTransport->GetNotificationData(lpNotify); });
    });
}

HRESULT GenericStiDriver::GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo)
{
    return Locked("GetLastErrorInfo", [&] {
        CheckPointer(pLastErrorInfo, "GetLastErrorInfo - Invalid pLastErrorInfo");
        return Transported("GetLastErrorInfo", ELock::NotNeeded,
                           [&] { return m_pTransport->GetLastErrorInfo(pLastErrorInfo); });
    });
}

HRESULT GenericStiDriver::SetLogGetStatus(DWORD in_bLogGetStatus)
{
    return Locked("SetLogGetStatus", [&] {
        // Only 0 and 1 are taken. For example, 2 gets E_INVALIDARG and leaves the setting as it
        // was.
        if (in_bLogGetStatus != 0 && in_bLogGetStatus != 1) {
            LogErrorDev("%s::SetLogGetStatus - Invalid in_bLogGetStatus", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        m_bLogGetStatus = in_bLogGetStatus;
        return S_OK;
    });
}

HRESULT GenericStiDriver::SetLogLocking(DWORD in_bLogLocking)
{
    return Locked("SetLogLocking", [&] {
        if (in_bLogLocking != 0 && in_bLogLocking != 1) {
            LogErrorDev("%s::SetLogLocking - Invalid in_bLogLocking", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        // Each Locked call reads this value for its lock logging. A change made after Initialize
        // does not reach the transport, which received the value once, in InitBusServer.
        m_bLogLocking = in_bLogLocking;
        return S_OK;
    });
}
