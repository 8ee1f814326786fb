/*
 * Implements the emulated IStiDevice: a factory kind creates it, Initialize builds its device
 * control and driver from the device's entry, and each later call is passed to the driver.
 * Initialize reads the entry's key, type, port name and driver class. It then creates an
 * OrvStiDevCon through a fresh factory, starts COM once, creates the driver in-process, obtains
 * its IStiUSD and initialises that with the device control. Every forwarded method goes through
 * Forward, which takes the object's lock and answers ORVERR1_HR_NOT_INITIALIZED until Initialize
 * has succeeded, so the driver pointers are used only after they are set. The destructor releases
 * all three pointers and then stops COM, but only if Initialize started it.
 */
#include "stiemu/OrvStiDevice.h"

#include <orv/platform/Guid.h>

#include "comserver/UsdCF.h"
#include "common/HelpCo.h"
#include "stiemu/DeviceEntry.h"
#include "stiemu/OrvStiDevCon.h"

#include <new>
#include <string>

namespace {

// The creator CF_KIND names. The new object starts with the single reference of CStiObject's
// count, and that reference is the one stored in out_ppUnknown. The factory's lock-logging setting
// passes on to the device.
HRESULT NewOrvStiDevice(IUnknown* pUnkOuter, const UsdCF& factory, IUnknown** out_ppUnknown)
{
    OrvStiDevice* const pDevice = new (std::nothrow) OrvStiDevice(pUnkOuter, factory.GetLogLocking());
    if (pDevice == nullptr) {
        LogErrorDev("OrvStiDeviceCF::CreateInstance - New OrvStiDevice Failed");
        return E_OUTOFMEMORY;
    }
    *out_ppUnknown = pDevice;
    return S_OK;
}

// The only interface the factory of this kind accepts for a new device.
constexpr const IID* g_apiidAccepted[] = {&IID_IStiDevice};

} // namespace

// "OrvStiDeviceCF" is the factory's log name; the lock lines show it as
// "OrvStiDeviceCF::EnterCriticalSection".
const UsdCFKind OrvStiDevice::CF_KIND = {"OrvStiDeviceCF", g_apiidAccepted, EAggregation::IUnknownOnly,
                                         &NewOrvStiDevice};

// The outer unknown is kept as a bare pointer with no reference of its own. IID_IStiDevice makes
// QueryInterface answer that interface besides IUnknown.
OrvStiDevice::OrvStiDevice(IUnknown* in_punkOuter, BOOL in_bLogLocking)
    : CStiUnknown(IID_IStiDevice, "OrvStiDevice", in_bLogLocking), m_punkOuter(in_punkOuter)
{
}

OrvStiDevice::~OrvStiDevice()
{
    // Each pointer is reset explicitly so the order is fixed rather than left to member
    // destruction. COM is stopped only after all three are gone, so no driver object outlives the
    // COM start that created it.
    m_pUsd.Reset();
    m_pDevCon.Reset();
    m_pUnkDriver.Reset();
    if (m_bComStarted)
        HelpCoUninitialize(FALSE, FALSE);
}

HRESULT OrvStiDevice::Initialize(HINSTANCE, const WCHAR* pwszDeviceName, DWORD dwVersion, DWORD dwMode)
{
    return m_object.Run("Initialize", [&] {
        // A second call fails without touching the device control or driver that the first call
        // made.
        if (m_bInitialized) {
            LogErrorDev("%s::Initialize - Already Initialized - Failed", m_object.LogName());
            ThrowHr(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
        }
        if (dwVersion != STI_VERSION) {
            LogErrorDev("%s::Initialize - Requested STI Version = %lu <> Actual STI Version = %lu", m_object.LogName(),
                        static_cast<unsigned long>(dwVersion), static_cast<unsigned long>(STI_VERSION));
            ThrowHr(E_INVALIDARG);
        }
        if (pwszDeviceName == nullptr) {
            LogErrorDev("%s::Initialize - Invalid pwszDeviceName", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        // strWhere tags the entry helpers' own log lines with this object's log name, e.g.
        // "OrvStiDevice(2)::Initialize".
        const std::string strWhere = std::string(m_object.LogName()) + "::Initialize";
        const std::string strKey = DeviceEntryKey(pwszDeviceName, strWhere);
        const DWORD dwDeviceType = DeviceEntryType(strKey);
        const std::u16string wstrPortName = DeviceEntryWideText(strKey, "CreateFileName", strWhere);

        // The factory is made directly, not through COM, and is released as soon as the device
        // control exists.
        CUniqueComPtr<UsdCF> pFactory(StiNewFactory(OrvStiDevCon::CF_KIND));
        if (!pFactory) {
            LogErrorDev("%s::Initialize - New OrvStiDevConCF Failed", m_object.LogName());
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        ThrowIfFailed(pFactory->CreateInstance(m_punkOuter, IID_IStiDeviceControl, m_pDevCon.Receive()));
        pFactory.Reset();
        // The device control gets the entry's device type, the caller's mode and the entry's
        // CreateFileName value as the port name. GetMyDevicePortName later hands out that port
        // name, e.g. "ttyS7".
        ThrowIfFailed(m_pDevCon->Initialize(dwDeviceType, dwMode, wstrPortName.c_str(), 0));

        const std::string strUsdClass = DeviceEntryText(strKey, "UsdClass");
        const std::u16string wstrUsdClass = DeviceEntryWiden(strUsdClass, "UsdClass", strWhere);
        CLSID clsidUsd{};
        // A text that is no class identifier fails here with CLSIDFromString's code, e.g.
        // CO_E_CLASSSTRING for "Orv0001.Usd", before COM is started.
        HRESULT hr = CLSIDFromString(wstrUsdClass.c_str(), &clsidUsd);
        if (FAILED(hr)) {
            LogErrorDev("%s::Initialize - CLSIDFromString %s Failed = %lXh", m_object.LogName(), strUsdClass.c_str(),
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        // Both S_OK and S_FALSE count as started, and either is balanced by the destructor's
        // single HelpCoUninitialize. The flag keeps a retried Initialize from starting COM twice.
        if (!m_bComStarted) {
            hr = HelpCoInitialize();
            if (hr != S_OK && hr != S_FALSE)
                ThrowHr(hr);
            m_bComStarted = true;
        }
        // Only a class registered with COM can be created: the entry names a class, never a module.
        hr = HelpCoCreateInstance(FALSE, clsidUsd, m_punkOuter, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(m_pUnkDriver.Receive()));
        // An unregistered class fails here with REGDB_E_CLASSNOTREG; a module that refuses to load
        // fails with its own code.
        if (FAILED(hr)) {
            LogErrorApi("%s::Initialize - CoCreateInstance %s Failed = %lXh", m_object.LogName(), strUsdClass.c_str(),
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        hr = m_pUnkDriver->QueryInterface(IID_IStiUSD, m_pUsd.Receive());
        if (FAILED(hr)) {
            LogErrorDev("%s::Initialize - QueryInterface IStiUSD Failed = %lXh", m_object.LogName(),
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        // The driver receives the device control and STI_VERSION; its failure, e.g. E_FAIL,
        // becomes Initialize's result.
        hr = m_pUsd->Initialize(m_pDevCon.Get(), STI_VERSION, nullptr);
        if (FAILED(hr)) {
            LogErrorApi("%s::Initialize - IStiUSD::Initialize Failed = %lXh", m_object.LogName(),
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        // Set only after every step has succeeded, so a failed Initialize leaves every forwarded
        // call answering "Not Initialized".
        m_bInitialized = true;
        return S_OK;
    });
}

// CheckInitialized throws inside Run's body, and Run turns the exception into the method's result.
// The driver pointer is therefore never reached before Initialize has succeeded.
template <class F>
HRESULT OrvStiDevice::Forward(const char* in_pszMethod, F&& fnCall) noexcept
{
    return m_object.Run(in_pszMethod, [&] {
        m_object.CheckInitialized(in_pszMethod, m_bInitialized);
        return fnCall();
    });
}

HRESULT OrvStiDevice::GetCapabilities(STI_DEV_CAPS* pDevCaps)
{
    return Forward("GetCapabilities", [&] {
        if (pDevCaps == nullptr) {
            LogErrorDev("%s::GetCapabilities - Invalid pDevCaps", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        // The driver sees the version and the caller's dwGeneric: caps of 5 reach it as
        // "GetCapabilities(2,5)".
        STI_USD_CAPS caps{STI_VERSION, pDevCaps->dwGeneric};
        const HRESULT hr = m_pUsd->GetCapabilities(&caps);
        // SUCCEEDED also covers S_FALSE, so a driver answer of S_FALSE still copies its
        // capabilities back. On failure the caller's structure is left unchanged.
        if (SUCCEEDED(hr))
            pDevCaps->dwGeneric = caps.dwGenericCaps;
        return hr;
    });
}

HRESULT OrvStiDevice::GetStatus(STI_DEVICE_STATUS* pDevStatus)
{
    return Forward("GetStatus", [&] { return m_pUsd->GetStatus(pDevStatus); });
}

HRESULT OrvStiDevice::DeviceReset()
{
    return Forward("DeviceReset", [&] { return m_pUsd->DeviceReset(); });
}

HRESULT OrvStiDevice::Diagnostic(STI_DIAG* pBuffer)
{
    return Forward("Diagnostic", [&] { return m_pUsd->Diagnostic(pBuffer); });
}

HRESULT OrvStiDevice::Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                             DWORD dwOutDataSize, DWORD* pdwActualData)
{
    return Forward("Escape", [&] {
        return m_pUsd->Escape(EscapeFunction, lpInData, cbInDataSize, pOutData, dwOutDataSize, pdwActualData);
    });
}

HRESULT OrvStiDevice::GetLastError(DWORD* pdwLastDeviceError)
{
    return Forward("GetLastError", [&] { return m_pUsd->GetLastError(pdwLastDeviceError); });
}

// The driver's LockDevice takes no timeout, so 12345 and 5000 reach it alike as "LockDevice()".
HRESULT OrvStiDevice::LockDevice(DWORD)
{
    return Forward("LockDevice", [&] { return m_pUsd->LockDevice(); });
}

HRESULT OrvStiDevice::UnLockDevice()
{
    return Forward("UnLockDevice", [&] { return m_pUsd->UnLockDevice(); });
}

HRESULT OrvStiDevice::RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Forward("RawReadData", [&] { return m_pUsd->RawReadData(lpBuffer, lpdwNumberOfBytes, lpOverlapped); });
}

HRESULT OrvStiDevice::RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Forward("RawWriteData", [&] { return m_pUsd->RawWriteData(lpBuffer, nNumberOfBytes, lpOverlapped); });
}

HRESULT OrvStiDevice::RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Forward("RawReadCommand",
                   [&] { return m_pUsd->RawReadCommand(lpBuffer, lpdwNumberOfBytes, lpOverlapped); });
}

HRESULT OrvStiDevice::RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped)
{
    return Forward("RawWriteCommand",
                   [&] { return m_pUsd->RawWriteCommand(lpBuffer, nNumberOfBytes, lpOverlapped); });
}

// These three skip Forward, so they answer E_NOTIMPL even before Initialize and never reach the
// driver.
HRESULT OrvStiDevice::Subscribe(STISUBSCRIBE*)
{
    return m_object.NotImplemented("Subscribe");
}

HRESULT OrvStiDevice::GetLastNotificationData(STINOTIFY*)
{
    return m_object.NotImplemented("GetLastNotificationData");
}

HRESULT OrvStiDevice::UnSubscribe()
{
    return m_object.NotImplemented("UnSubscribe");
}

HRESULT OrvStiDevice::GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo)
{
    return Forward("GetLastErrorInfo", [&] {
        if (pLastErrorInfo == nullptr) {
            LogErrorDev("%s::GetLastErrorInfo - Invalid pLastErrorInfo", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        // Only the generic error comes from the driver; dwSize stays as the caller set it.
        const HRESULT hr = m_pUsd->GetLastError(&pLastErrorInfo->dwGenericError);
        // Written whatever the driver answered, so a caller always gets a zero vendor error and an
        // empty text.
        pLastErrorInfo->dwVendorError = 0;
        pLastErrorInfo->szExtendedErrorText[0] = 0;
        return hr;
    });
}
