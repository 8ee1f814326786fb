/*
 * Implements Usd. Every method of both interfaces except the three IUnknown ones runs its body
 * through Locked, so it holds the object's lock; a body reports bad input by throwing an HRESULT
 * through ThrowHr or CheckPointer, and RunLocked's handlers turn that into the call's result. The
 * life order is PreInitialize (instance, port name, queue), then Initialize (transport), then
 * commands and data. RawWriteCommand keeps the caller's block, Execute hands its code to the event
 * queue or the transport, and only the answer field is copied back. The reference count starts at
 * 1, and the last Release deletes the object.
 */
#include "transport/Usd.h"

#include <orv/platform/Guid.h>
#include <orv/platform/Unicode.h>

#include "comserver/ComServerMain.h"
#include "comserver/UniqId1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Characters a device name may have (a 260-unit buffer with its terminator).
constexpr size_t DEVICE_NAME_MAX = 259;

// Converting to DWORD first keeps the code at 32 bits for %lX: E_INVALIDARG prints as 80070057,
// whereas converting the negative HRESULT straight to a 64-bit unsigned long would print
// FFFFFFFF80070057.
unsigned long Hex(HRESULT hr)
{
    return static_cast<unsigned long>(static_cast<DWORD>(hr));
}

} // namespace

// CUniqId1 gets the address of m_ulInstance to store the number it draws, so SetLogName must run
// after it for the log name to carry that number. Main::AddRef is paired with Main::Release in the
// destructor.
Usd::Usd(std::unique_ptr<IUsdTransport> in_pTransport) : m_pTransport(std::move(in_pTransport))
{
    if (IsSerial())
        m_pUniqId = std::make_unique<CUniqId1>(CUNIQID1_MUTEX, CUNIQID1_FILE, &m_ulInstance);
    SetLogName();
    Main::AddRef();
}

// The transport goes before the queue it reports to (members go in reverse order).
Usd::~Usd()
{
    if (m_nRefs != 0) {
        LogErrorDev("%s::~Usd - Invalid Non-Zero Reference Count = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(m_nRefs));
    }
    // m_bInitialized is set only after the transport's Initialize succeeded, so only a transport
    // that was started is uninitialised.
    if (m_bInitialized)
        m_pTransport->Uninitialize();
    m_pUniqId.reset();
    Main::Release();
}

void Usd::SetLogName()
{
    char szLogName[32];
    // For instance 7 this gives "Usd     (7)". The fixed text takes 11 bytes with the terminator,
    // which leaves 21 for digits, more than the 20 of the largest unsigned long.
    std::snprintf(szLogName, sizeof szLogName, "Usd     (%lu)", static_cast<unsigned long>(m_ulInstance));
    m_strLogName = szLogName;
}

template <class F>
HRESULT Usd::Locked(const char* in_pszMethod, F&& fnBody) noexcept
{
    // The locking switch is passed along, so CLoggedLock can log each take and release of m_cs
    // when SetLogLocking has turned it on.
    return RunLocked(m_cs, m_strLogName, m_bLogLocking, in_pszMethod, std::forward<F>(fnBody));
}

// A pointer the caller must give; in_pszCheck is the whole text after the log name.
void Usd::CheckPointer(const void* in_pv, const char* in_pszCheck) const
{
    if (in_pv == nullptr) {
        LogErrorDev("%s::%s", m_strLogName.c_str(), in_pszCheck);
        // This leaves the body, so nothing after the check runs and the method returns
        // E_INVALIDARG through Locked.
        ThrowHr(E_INVALIDARG);
    }
}

HRESULT Usd::QueryInterface(REFIID riid, void** ppvObject)
{
    // Unlike the other methods, this takes the lock directly and returns a plain result, with the
    // outcome also recorded by LastHrSet. A null ppvObject gets E_NOINTERFACE rather than
    // E_POINTER.
    const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
    if (ppvObject == nullptr) {
        LogErrorDev("%s::QueryInterface - Invalid ppvObject", m_strLogName.c_str());
        return LastHrSet(E_NOINTERFACE);
    }
    // IUnknown is answered with the IStiUSD base, so both interfaces report one IUnknown identity,
    // as the header requires.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IStiUSD)) {
        *ppvObject = static_cast<IStiUSD*>(this);
    } else if (IsEqualGUID(riid, IID_IOrv9001)) {
        *ppvObject = static_cast<IOrv9001*>(this);
    } else {
        *ppvObject = nullptr;
        return LastHrSet(E_NOINTERFACE);
    }
    // A successful query counts as a reference, so the caller must Release it.
    ++m_nRefs;
    return LastHrSet(S_OK);
}

ULONG Usd::AddRef()
{
    const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
    return ++m_nRefs;
}

ULONG Usd::Release()
{
    ULONG nRefs = 0;
    {
        const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
        // Without this guard the count would wrap from 0 to the largest ULONG and the object would
        // never be deleted.
        if (m_nRefs == 0) {
            LogErrorDev("%s::Release - Unexpected Request To Decrement From 0", m_strLogName.c_str());
            return 0;
        }
        nRefs = --m_nRefs;
    }
    // The delete happens after the lock's scope has closed, because deleting destroys m_cs, which
    // the lock object would otherwise still release afterwards.
    if (nRefs == 0)
        delete this;
    return nRefs;
}

HRESULT Usd::Initialize(IStiDeviceControl*, DWORD dwStiVersion, HKEY)
{
    return Locked("Initialize", [&] {
        // Initialize needs the instance number and port name from PreInitialize, and the queue
        // initialised there.
        if (!m_bPreInitialized) {
            LogErrorDev("%s::Initialize - Not PreInitialized - Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        if (m_bInitialized)
            LogWarningDev("%s::Initialize - Allowing Unexpected Re-entry", m_strLogName.c_str());
        // A different version is only warned about, and the call goes on. The serial and infrared
        // objects log this with different method names in the text.
        if (dwStiVersion != STI_VERSION) {
            if (IsSerial()) {
                LogWarningDev("%s::Initialize - Warning Requested Version %lu <> Usd Version %lu",
                              m_strLogName.c_str(), static_cast<unsigned long>(dwStiVersion),
                              static_cast<unsigned long>(STI_VERSION));
            } else {
                LogWarningDev("%s::UsdInitialize - Warning Requested Version %lu <> Usd Version %lu",
                              m_strLogName.c_str(), static_cast<unsigned long>(dwStiVersion),
                              static_cast<unsigned long>(STI_VERSION));
            }
        }
        // The transport receives the number PreInitialize settled on. A failure is thrown, so
        // m_bInitialized stays false.
        const HRESULT hr = m_pTransport->Initialize(m_ulInstance);
        if (FAILED(hr)) {
            if (IsSerial())
                LogErrorApi("%s::Initialize - Hdlc1Init Failed = %lXh", m_strLogName.c_str(), Hex(hr));
            ThrowHr(hr);
        }
        m_bInitialized = true;
        return S_OK;
    });
}

HRESULT Usd::GetCapabilities(STI_USD_CAPS* pDevCaps)
{
    return Locked("GetCapabilities", [&] {
        CheckPointer(pDevCaps, "GetCapabilities - Invalid pDevCaps");
        pDevCaps->dwVersion = STI_VERSION;
        // m_dwGenericCapabilities is fixed at 1 and never changed in this code.
        pDevCaps->dwGenericCaps = m_dwGenericCapabilities;
        return S_OK;
    });
}

HRESULT Usd::GetStatus(STI_DEVICE_STATUS* pDevStatus)
{
    return Locked("GetStatus", [&] {
        CheckPointer(pDevStatus, "GetStatus - Invalid pDevStatus");
        if (m_bLogGetStatus)
            LogStatusDebug("%s::GetStatus", m_strLogName.c_str());
        // The four fields are cleared first, so a group not asked for in StatusMask reads 0. For
        // example, a mask with only STI_DEVSTATUS_ONLINE_STATE leaves dwEventHandlingState and
        // dwPollingInterval at 0.
        pDevStatus->dwOnlineState = 0;
        pDevStatus->dwHardwareStatusCode = 0;
        pDevStatus->dwEventHandlingState = 0;
        pDevStatus->dwPollingInterval = 0;
        if ((pDevStatus->StatusMask & STI_DEVSTATUS_ONLINE_STATE) != 0) {
            if (m_bLogGetStatus)
                LogStatusDebug("%s::GetStatus - Getting Online State", m_strLogName.c_str());
            pDevStatus->dwOnlineState = m_dwOnlineState;
            pDevStatus->dwHardwareStatusCode = m_dwHardwareStatusCode;
        }
        if ((pDevStatus->StatusMask & STI_DEVSTATUS_EVENTS_STATE) != 0) {
            if (m_bLogGetStatus)
                LogStatusDebug("%s::GetStatus - Getting Event State", m_strLogName.c_str());
            pDevStatus->dwEventHandlingState = m_dwEventHandlingState;
            pDevStatus->dwPollingInterval = m_dwPollingInterval;
        }
        return S_OK;
    });
}

HRESULT Usd::DeviceReset()
{
    return Locked("DeviceReset", [&] {
        // Kept: the log text as spelled ("Implmented"), which readers of the logs search for.
        LogWarningDev("%s::DeviceReset - Not Implmented But Returns Success", m_strLogName.c_str());
        return S_OK;
    });
}

HRESULT Usd::Diagnostic(STI_DIAG* pBuffer)
{
    return Locked("Diagnostic", [&] {
        CheckPointer(pBuffer, "Diagnostic - Invalid pBuffer");
        pBuffer->dwStatusMask = 0;
        return S_OK;
    });
}

// The function code is not looked at: the input comes back as the output.
HRESULT Usd::Escape(DWORD, void* lpInData, DWORD cbInDataSize, void* pOutData, DWORD dwOutDataSize,
                    DWORD* pdwActualData)
{
    return Locked("Escape", [&] {
        // The sizes are checked before any pointer. Example: 8 bytes in with 4 bytes of room out
        // is refused with E_INVALIDARG.
        if (cbInDataSize > dwOutDataSize) {
            LogErrorDev("%s::Escape - Invalid Buffer Size(s)", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckPointer(pdwActualData, "Escape - Invalid pdwActualData");
        // With no input, neither buffer has to be given, and the reported size is 0. memmove is
        // used so that overlapping buffers are copied correctly.
        if (cbInDataSize > 0) {
            CheckPointer(lpInData, "Escape - Invalid lpInData");
            CheckPointer(pOutData, "Escape - Invalid pOutData");
            std::memmove(pOutData, lpInData, cbInDataSize);
        }
        *pdwActualData = cbInDataSize;
        return S_OK;
    });
}

// The device keeps no error of its own: none is reported, rather than whatever the caller left.
HRESULT Usd::GetLastError(DWORD* pdwLastDeviceError)
{
    return Locked("GetLastError", [&] {
        CheckPointer(pdwLastDeviceError, "GetLastError - Invalid pdwLastDeviceError");
        *pdwLastDeviceError = 0;
        return S_OK;
    });
}

HRESULT Usd::LockDevice()
{
    return Locked("LockDevice", [&] {
        if (m_bLogLocking)
            LogStatusDebug("%s::UsdLockDevice", m_strLogName.c_str());
        return S_OK;
    });
}

HRESULT Usd::UnLockDevice()
{
    return Locked("UnLockDevice", [&] {
        if (m_bLogLocking)
            LogStatusDebug("%s::UnLockDevice", m_strLogName.c_str());
        return S_OK;
    });
}

// The overlapped record is not used: every transfer is done when the call returns.
HRESULT Usd::RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED*)
{
    return Locked("RawReadData", [&] {
        CheckPointer(lpdwNumberOfBytes, "RawReadData - Invalid lpdwNumberOfBytes");
        // A read of zero bytes may pass a null buffer; the count pointer is always required.
        if (*lpdwNumberOfBytes != 0)
            CheckPointer(lpBuffer, "RawReadData - Invalid lpBuffer");
        const HRESULT hr = m_pTransport->Read(lpBuffer, lpdwNumberOfBytes);
        if (FAILED(hr) && IsSerial())
            LogErrorApi("%s::RawReadData - Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        return hr;
    });
}

HRESULT Usd::RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED*)
{
    return Locked("RawWriteData", [&] {
        if (nNumberOfBytes != 0)
            CheckPointer(lpBuffer, "RawWriteData - Invalid lpBuffer");
        const HRESULT hr = m_pTransport->Write(lpBuffer, nNumberOfBytes);
        if (FAILED(hr) && IsSerial())
            LogErrorApi("%s::RawWriteData - Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        return hr;
    });
}

// The last block as it was written, before its answer.
HRESULT Usd::RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED*)
{
    return Locked("RawReadCommand", [&] {
        CheckPointer(lpdwNumberOfBytes, "RawReadCommand - Invalid lpdwNumberOfBytes");
        // The count must be exactly one UsdCommandBlock, and that size is copied whole into the
        // caller's buffer.
        if (*lpdwNumberOfBytes != sizeof(UsdCommandBlock)) {
            LogErrorDev("%s::RawReadCommand - Invalid *lpdwNumberOfBytes", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckPointer(lpBuffer, "RawReadCommand - Invalid lpBuffer");
        std::memcpy(lpBuffer, &m_lastCommand, sizeof m_lastCommand);
        return S_OK;
    });
}

// The caller's block may sit anywhere: it is read and answered as bytes.
HRESULT Usd::RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Locked("RawWriteCommand", [&] {
        if (nNumberOfBytes != sizeof(UsdCommandBlock)) {
            LogErrorDev("%s::RawWriteCommand - Invalid dwNumberOfBytes", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckPointer(lpBuffer, "RawWriteCommand - Invalid lpBuffer");
        // The block is kept before Execute runs, so RawReadCommand returns it as written even when
        // the command fails.
        std::memcpy(&m_lastCommand, lpBuffer, sizeof m_lastCommand);
        UsdCommandBlock block = m_lastCommand;
        const HRESULT hr = Execute(block, lpOverlapped);
        // Only dwValue goes back to the caller, and it goes back whether Execute succeeded or
        // failed; the other fields of the caller's block are left as they were.
        std::memcpy(static_cast<BYTE*>(lpBuffer) + offsetof(UsdCommandBlock, dwValue), &block.dwValue,
                    sizeof block.dwValue);
        if (FAILED(hr) && IsSerial())
            LogErrorApi("%s::RawWriteCommand - Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        return hr;
    });
}

HRESULT Usd::Execute(UsdCommandBlock& io_block, const OVERLAPPED* in_lpOverlapped)
{
    switch (io_block.dwCode) {
    case UsdCmdGetEvent:
        return CmdGetEvent(io_block.dwValue);
    case UsdCmdGetMaxOutBuf:
        return m_pTransport->GetMaxOutBuf(&io_block.dwValue);
    case UsdCmdGetState:
        LogErrorDev("%s::CmdGetState - Not Implemented", m_strLogName.c_str());
        return E_NOTIMPL;
    case UsdCmdGetCommRate:
        // Only the serial transport has a comm rate. On the infrared object, these two codes go to
        // CmdTest and get E_NOTIMPL.
        return IsSerial() ? m_pTransport->GetCommRate(&io_block.dwValue) : CmdTest(io_block.dwCode);
    case UsdCmdSetCommRate:
        return IsSerial() ? m_pTransport->SetCommRate(io_block.dwValue) : CmdTest(io_block.dwCode);
    case UsdCmdEnable:
        return CmdEnable(in_lpOverlapped);
    case UsdCmdDisable:
        return m_pTransport->Disable();
    default:
        // Test codes get E_NOTIMPL; any other unknown code gets E_INVALIDARG.
        if (UsdCmdIsTest(io_block.dwCode))
            return CmdTest(io_block.dwCode);
        LogErrorDev("%s::RawWriteCommand - Unknown Command = %u", m_strLogName.c_str(),
                    static_cast<unsigned>(io_block.dwCode));
        return E_INVALIDARG;
    }
}

HRESULT Usd::CmdGetEvent(DWORD& out_dwEvent)
{
    UsdEvent1 eEvent = UsdEvent1None;
    // The event stays None unless Remove succeeds, and on failure nothing is written to the
    // answer.
    const HRESULT hr = m_queue.Remove(&eEvent);
    if (FAILED(hr)) {
        if (IsSerial())
            LogErrorApi("%s::CmdGetEvent - Remove Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        else
            LogErrorApi("%s::CmdGetEvent - Remove Failed = %lX", m_strLogName.c_str(), Hex(hr));
        return hr;
    }
    out_dwEvent = static_cast<DWORD>(eEvent);
    return S_OK;
}

HRESULT Usd::CmdEnable(const OVERLAPPED* in_lpOverlapped)
{
    // Enable needs the caller's event handle. The queue is initialised again with it, since
    // PreInitialize set it up without one, and then the transport is started on the narrow port
    // name.
    if (in_lpOverlapped == nullptr) {
        LogErrorDev("%s::CmdEnable - Invalid in_lpOverlapped", m_strLogName.c_str());
        return E_INVALIDARG;
    }
    if (in_lpOverlapped->hEvent == nullptr) {
        LogErrorDev("%s::CmdEnable - Invalid in_lpOverlapped->hEvent", m_strLogName.c_str());
        return E_INVALIDARG;
    }
    const HRESULT hr = m_queue.Init(m_ulInstance, in_lpOverlapped->hEvent);
    if (FAILED(hr)) {
        if (IsSerial())
            LogErrorApi("%s::CmdEnable - m_UsdEvent1Queue.Init Failed = %lXh", m_strLogName.c_str(), Hex(hr));
        else
            LogErrorApi("%s::CmdEnable - m_UsdEvent1Queue.Init Failed = %lX", m_strLogName.c_str(), Hex(hr));
        return hr;
    }
    return m_pTransport->Enable(m_strDeviceName.c_str(), m_queue);
}

HRESULT Usd::CmdTest(DWORD in_dwCode)
{
    LogErrorDev("%s::CmdTest - Test Command %i Not Implemented", m_strLogName.c_str(), static_cast<int>(in_dwCode));
    return E_NOTIMPL;
}

HRESULT Usd::SetNotificationHandle(HANDLE)
{
    return Locked("SetNotificationHandle", [&] {
        // Kept: the log text as spelled ("Implmented"), which readers of the logs search for.
        LogErrorDev("%s::SetNotificationHandle - Not Implmented", m_strLogName.c_str());
        return E_NOTIMPL;
    });
}

HRESULT Usd::GetNotificationData(STINOTIFY*)
{
    return Locked("GetNotificationData", [&] {
        // Kept: the log text as spelled ("Implmented"), which readers of the logs search for.
        LogErrorDev("%s::GetNotificationData - Not Implmented", m_strLogName.c_str());
        return E_NOTIMPL;
    });
}

// No error is kept: an empty record, rather than whatever the caller left in it.
HRESULT Usd::GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo)
{
    return Locked("GetLastErrorInfo", [&] {
        CheckPointer(pLastErrorInfo, "GetLastErrorInfo - Invalid pLastErrorInfo");
        // dwSize is the caller's record size, so it is kept across the clearing.
        const DWORD dwSize = pLastErrorInfo->dwSize;
        *pLastErrorInfo = STI_ERROR_INFOW{};
        pLastErrorInfo->dwSize = dwSize;
        return S_OK;
    });
}

HRESULT Usd::PreInitialize(DWORD in_dwInstance, const WCHAR* in_pcwszDeviceName)
{
    return Locked("PreInitialize", [&] {
        // The length counts UTF-16 units, and a null name is refused before anything else.
        const std::u16string_view name =
            in_pcwszDeviceName != nullptr ? std::u16string_view(in_pcwszDeviceName) : std::u16string_view();
        if (in_pcwszDeviceName == nullptr || name.size() > DEVICE_NAME_MAX) {
            LogErrorDev("%s::PreInitialize - Invalid in_pcwszDeviceName", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        std::string strName;
        // The UTF-8 form is checked again because it can be longer: 200 units that each take two
        // bytes become 400 bytes, over the limit.
        if (OrvUtf16ToUtf8(name, strName) != ERROR_SUCCESS || strName.size() > DEVICE_NAME_MAX) {
            LogErrorDev("%s::PreInitialize - WideCharToMultiByte Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_FAILED);
        }
        if (m_bPreInitialized || m_bInitialized)
            LogWarningDev("%s::PreInitialize - Allowing Unexpected Re-entry", m_strLogName.c_str());
        // The serial object keeps the number it drew when it is given none.
        if (!IsSerial() || in_dwInstance != 0) {
            m_ulInstance = in_dwInstance;
            SetLogName();
        }
        // The name is stored only after every check has passed, so a refused call leaves the
        // earlier name and state as they were.
        m_wstrDeviceName = name;
        m_strDeviceName = std::move(strName);
        // If the queue cannot be set up, the failure is thrown and m_bPreInitialized stays false,
        // so a later Initialize is refused.
        ThrowIfFailed(m_queue.Init(m_ulInstance, nullptr));
        // The transport is given the final number, which on the serial object may still be the one
        // drawn at construction.
        m_pTransport->SetInstance(m_ulInstance);
        m_bPreInitialized = true;
        return S_OK;
    });
}

HRESULT Usd::GetLogGetStatus(DWORD* out_pbLogGetStatus)
{
    return Locked("GetLogGetStatus", [&] {
        CheckPointer(out_pbLogGetStatus, "GetLogGetStatus - Invalid out_pbLogGetStatus");
        *out_pbLogGetStatus = m_bLogGetStatus;
        return S_OK;
    });
}

HRESULT Usd::GetLogLocking(DWORD* out_pbLogLocking)
{
    return Locked("GetLogLocking", [&] {
        CheckPointer(out_pbLogLocking, "GetLogLocking - Invalid out_pbLogLocking");
        *out_pbLogLocking = m_bLogLocking;
        return S_OK;
    });
}

HRESULT Usd::SetLogGetStatus(DWORD in_bLogGetStatus)
{
    return Locked("SetLogGetStatus", [&] {
        // Only 0 or 1 is taken; for example, 2 is refused with E_INVALIDARG and the switch is left
        // unchanged.
        if (in_bLogGetStatus != 0 && in_bLogGetStatus != 1) {
            LogErrorDev("%s::SetLogGetStatus - Invalid in_bLogGetStatus", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        m_bLogGetStatus = in_bLogGetStatus;
        return S_OK;
    });
}

HRESULT Usd::SetLogLocking(DWORD in_bLogLocking)
{
    return Locked("SetLogLocking", [&] {
        if (in_bLogLocking != 0 && in_bLogLocking != 1) {
            LogErrorDev("%s::SetLogLockin - Invalid in_bLogLocking", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        m_bLogLocking = in_bLogLocking;
        return S_OK;
    });
}
