/*
 * Drives one still-image client through the states None, Instance, Device and Locked, one step at
 * a time. Each public method goes through Call, which checks that the current state is one the
 * method allows, runs the body and turns the exception raised by Check or ThrowHr into the HRESULT
 * returned. Bodies change state through ChangeState and SetState, which admit only a neighbouring
 * state and only when m_pInstance and m_pDevice already match it. Instance calls work from
 * Instance up; device calls other than LockDevice and ReleaseDevice need Locked.
 */
#include "comserver/StiCli1.h"

#include "comserver/DynOrvSti1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <string>

namespace {

// The predecessors each state admits.
bool MayFollow(BYTE byFrom, BYTE byTo)
{
    // Each state is reached only from its neighbours; for example, Locked is reached only from
    // Device and None only from Instance, so a second move to None fails.
    switch (byTo) {
    case CStiCli1::None: return byFrom == CStiCli1::Instance;
    case CStiCli1::Instance: return byFrom == CStiCli1::None || byFrom == CStiCli1::Device;
    case CStiCli1::Device: return byFrom == CStiCli1::Instance || byFrom == CStiCli1::Locked;
    // Only Locked gets here, because SetState rejects values outside None to Locked before asking.
    default: return byFrom == CStiCli1::Device;
    }
}

} // namespace

// Unwinds one level at a time, each step leaving the state the next test reads.
CStiCli1::~CStiCli1()
{
    // A device that will not unlock is released all the same: keeping it would keep the device
    // locked, the instance and the library for good.
    if (m_eState == Locked && FAILED(UnlockDevice()))
        m_eState = Device;
    if (m_eState == Device)
        ReleaseDevice();
    if (m_eState == Instance)
        ReleaseInstance();
}

HRESULT CStiCli1::SetLogLocking(BOOL in_bLogLocking) noexcept
{
    // Exactly 0 or 1; a nonzero value such as 2 is rejected, not read as true.
    if (in_bLogLocking != FALSE && in_bLogLocking != TRUE) {
        LogErrorDev("CStiCli1::SetLogLocking - Invalid in_bLogLocking");
        return LastHrSet(E_INVALIDARG);
    }
    m_bLogLocking = in_bLogLocking;
    return LastHrSet(S_OK);
}

HRESULT CStiCli1::SetState(BYTE in_byState) noexcept
{
    if (in_byState < None || in_byState > Locked) {
        LogErrorDev("CStiCli1::SetState - Invalid SetState = %u - Failed", static_cast<unsigned>(in_byState));
        return LastHrSet(ORVERR1_HR_INVALID_STATE);
    }
    if (!MayFollow(m_eState, in_byState)) {
        LogErrorDev("CStiCli1::SetState - Cannot Set State %u From Current State %u - Failed",
                    static_cast<unsigned>(in_byState), static_cast<unsigned>(m_eState));
        return LastHrSet(ORVERR1_HR_INVALID_STATE);
    }
    // The pointers must already match the new state, so callers set or clear m_pInstance and
    // m_pDevice before changing state.
    if (!Fits(static_cast<EState>(in_byState))) {
        LogErrorDev("CStiCli1::SetState - Internal State Error - Failed");
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    m_eState = static_cast<EState>(in_byState);
    return LastHrSet(S_OK);
}

HRESULT CStiCli1::CreateInstance(HINSTANCE hinst, DWORD dwVersion, IUnknown* punkOuter) noexcept
{
    // Allowed only in None, so a second CreateInstance fails with ORVERR1_HR_INVALID_STATE before
    // anything is loaded.
    return Call("CStiCli1::CreateInstance", {None}, [&] {
        PFNSTICREATEINSTANCE pfnStiCreateInstance = nullptr;
        Check("CStiCli1::CreateInstance - DynOrvSti1Load", DynOrvSti1Load(&pfnStiCreateInstance));
        IStillImageW* pInstance = nullptr;
        // Any answer but S_OK counts as failure, S_FALSE included; the partial instance is
        // released and the load undone before Check throws.
        const HRESULT hr = pfnStiCreateInstance(hinst, dwVersion, &pInstance, punkOuter);
        if (hr != S_OK) {
            if (pInstance != nullptr)
                pInstance->Release();
            DynOrvSti1Unload();
            Check("CStiCli1::CreateInstance", hr);
        }
        // Stored before ChangeState, because Fits(Instance) asks for a non-null instance.
        m_pInstance = pInstance;
        ChangeState("CStiCli1::CreateInstance - SetState", Instance);
    });
}

HRESULT CStiCli1::ReleaseInstance() noexcept
{
    return Call("CStiCli1::ReleaseInstance", {Instance}, [&] {
        m_pInstance->Release();   // the count it answers is no result
        m_pInstance = nullptr;
        // The instance is gone whatever the unload answers: the state must say so.
        const HRESULT hrUnload = DynOrvSti1Unload();
        // The state moves to None before the unload's result is checked, so a failed unload still
        // leaves the object in None while its error is returned.
        ChangeState("CStiCli1::ReleaseInstance - SetState", None);
        Check("CStiCli1::ReleaseInstance - DynOrvSti1Unload", hrUnload);
    });
}

HRESULT CStiCli1::CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IUnknown* punkOuter) noexcept
{
    return Call("CStiCli1::CreateDevice", {Instance}, [&] {
        IStiDevice* pDevice = nullptr;
        const HRESULT hr = m_pInstance->CreateDevice(pwszDeviceName, dwMode, &pDevice, punkOuter);
        // A device handed back with a failure is released here, so the stored pointer stays null
        // and the state stays Instance.
        if (hr != S_OK && pDevice != nullptr)
            pDevice->Release();
        Check("CStiCli1::CreateDevice", hr);
        m_pDevice = pDevice;
        ChangeState("CStiCli1::CreateDevice - SetState", Device);
    });
}

HRESULT CStiCli1::ReleaseDevice() noexcept
{
    // Allowed only in Device: a locked device has to be unlocked first, as the destructor does.
    return Call("CStiCli1::ReleaseDevice", {Device}, [&] {
        m_pDevice->Release();   // the count it answers is no result
        m_pDevice = nullptr;
        ChangeState("CStiCli1::ReleaseDevice - SetState", Instance);
    });
}

HRESULT CStiCli1::LockDevice(DWORD dwTimeOut) noexcept
{
    return Call("CStiCli1::LockDevice", {Device}, [&] {
        if (m_bLogLocking)
            LogStatusDebug("CStiCli1::LockDevice - TimeOut = %lu", static_cast<unsigned long>(dwTimeOut));
        // When the device's lock fails, Check throws before ChangeState, so the state stays
        // Device.
        Check("CStiCli1::LockDevice", m_pDevice->LockDevice(dwTimeOut));
        ChangeState("CStiCli1::LockDevice - SetState", Locked);
    });
}

HRESULT CStiCli1::UnlockDevice() noexcept
{
    return Call("CStiCli1::UnlockDevice", {Locked}, [&] {
        if (m_bLogLocking)
            LogStatusDebug("CStiCli1::UnLockDevice");
        Check("CStiCli1::UnlockDevice", m_pDevice->UnLockDevice());
        ChangeState("CStiCli1::UnlockDevice - SetState", Device);
    });
}

HRESULT CStiCli1::GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer) noexcept
{
    // Instance calls work in every state that holds an instance.
    return Call("CStiCli1::GetDeviceList", {Instance, Device, Locked}, [&] {
        // The outputs are cleared first, so a failed call leaves 0 and null rather than a caller's
        // earlier values.
        if (pdwItemsReturned != nullptr)
            *pdwItemsReturned = 0;
        if (ppBuffer != nullptr)
            *ppBuffer = nullptr;
        Check("CStiCli1::GetDeviceList", m_pInstance->GetDeviceList(dwType, dwFlags, pdwItemsReturned, ppBuffer));
    });
}

HRESULT CStiCli1::GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer) noexcept
{
    return Call("CStiCli1::GetDeviceInfo", {Instance, Device, Locked}, [&] {
        if (ppBuffer != nullptr)
            *ppBuffer = nullptr;
        Check("CStiCli1::GetDeviceInfo", m_pInstance->GetDeviceInfo(pwszDeviceName, ppBuffer));
    });
}

HRESULT CStiCli1::GetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD* pType, BYTE* pData,
                                 DWORD* cbData) noexcept
{
    return Call("CStiCli1::GetDeviceValue", {Instance, Device, Locked}, [&] {
        Check("CStiCli1::GetDeviceValue",
              m_pInstance->GetDeviceValue(pwszDeviceName, pValueName, pType, pData, cbData));
    });
}

HRESULT CStiCli1::SetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD Type, BYTE* pData,
                                 DWORD cbData) noexcept
{
    return Call("CStiCli1::SetDeviceValue", {Instance, Device, Locked}, [&] {
        Check("CStiCli1::SetDeviceValue", m_pInstance->SetDeviceValue(pwszDeviceName, pValueName, Type, pData, cbData));
    });
}

HRESULT CStiCli1::GetSTILaunchInformation(WCHAR* pwszDeviceName, DWORD* pdwEventCode, WCHAR* pwszEventName) noexcept
{
    return Call("CStiCli1::GetSTILaunchInformation", {Instance, Device, Locked}, [&] {
        // Unlike the other methods, null outputs here are an error, returned before the instance
        // is called.
        if (pdwEventCode == nullptr || pwszEventName == nullptr) {
            LogErrorDev("CStiCli1::GetSTILaunchInformation - Clearing Output Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        *pdwEventCode = 0;
        // Only the first character is cleared, since the buffer's length is not passed.
        pwszEventName[0] = u'\0';
        Check("CStiCli1::GetSTILaunchInformation",
              m_pInstance->GetSTILaunchInformation(pwszDeviceName, pdwEventCode, pwszEventName));
    });
}

HRESULT CStiCli1::RegisterLaunchApplication(WCHAR* pwszAppName, WCHAR* pwszCommandLine) noexcept
{
    return Call("CStiCli1::RegisterLaunchApplication", {Instance, Device, Locked}, [&] {
        Check("CStiCli1::RegisterLaunchApplication",
              m_pInstance->RegisterLaunchApplication(pwszAppName, pwszCommandLine));
    });
}

HRESULT CStiCli1::UnregisterLaunchApplication(WCHAR* pwszAppName) noexcept
{
    return Call("CStiCli1::UnregisterLaunchApplication", {Instance, Device, Locked}, [&] {
        Check("CStiCli1::UnregisterLaunchApplication", m_pInstance->UnregisterLaunchApplication(pwszAppName));
    });
}

HRESULT CStiCli1::DeviceReset() noexcept
{
    // Device calls need Locked; in Device they fail with ORVERR1_HR_INVALID_STATE without reaching
    // the device.
    return Call("CStiCli1::DeviceReset", {Locked}, [&] { Check("CStiCli1::DeviceReset", m_pDevice->DeviceReset()); });
}

HRESULT CStiCli1::Diagnostic(STI_DIAG* pBuffer) noexcept
{
    return Call("CStiCli1::Diagnostic", {Locked}, [&] {
        if (pBuffer != nullptr)
            *pBuffer = STI_DIAG{};
        Check("CStiCli1::Diagnostic", m_pDevice->Diagnostic(pBuffer));
    });
}

HRESULT CStiCli1::Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                         DWORD dwOutDataSize, DWORD* pdwActualData) noexcept
{
    return Call("CStiCli1::Escape", {Locked}, [&] {
        Check("CStiCli1::Escape",
              m_pDevice->Escape(EscapeFunction, lpInData, cbInDataSize, pOutData, dwOutDataSize, pdwActualData));
    });
}

HRESULT CStiCli1::GetLastError(DWORD* pdwLastDeviceError) noexcept
{
    return Call("CStiCli1::GetLastError", {Locked}, [&] {
        if (pdwLastDeviceError != nullptr)
            *pdwLastDeviceError = 0;
        Check("CStiCli1::GetLastError", m_pDevice->GetLastError(pdwLastDeviceError));
    });
}

HRESULT CStiCli1::GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) noexcept
{
    return Call("CStiCli1::GetLastErrorInfo", {Locked},
                [&] { Check("CStiCli1::GetLastErrorInfo", m_pDevice->GetLastErrorInfo(pLastErrorInfo)); });
}

HRESULT CStiCli1::GetStatus(STI_DEVICE_STATUS* pDevStatus) noexcept
{
    return Call("CStiCli1::GetStatus", {Locked}, [&] {
        // Only the answers are cleared: the size and the mask of what is asked are the caller's.
        if (pDevStatus != nullptr) {
            pDevStatus->dwOnlineState = 0;
            pDevStatus->dwHardwareStatusCode = 0;
            pDevStatus->dwEventHandlingState = 0;
            pDevStatus->dwPollingInterval = 0;
        }
        Check("CStiCli1::GetStatus", m_pDevice->GetStatus(pDevStatus));
    });
}

HRESULT CStiCli1::RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept
{
    return Call("CStiCli1::RawReadData", {Locked}, [&] {
        Check("CStiCli1::RawReadData", m_pDevice->RawReadData(lpBuffer, lpdwNumberOfBytes, lpOverlapped));
    });
}

HRESULT CStiCli1::RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept
{
    return Call("CStiCli1::RawWriteData", {Locked}, [&] {
        Check("CStiCli1::RawWriteData", m_pDevice->RawWriteData(lpBuffer, nNumberOfBytes, lpOverlapped));
    });
}

HRESULT CStiCli1::RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept
{
    return Call("CStiCli1::RawReadCommand", {Locked}, [&] {
        Check("CStiCli1::RawReadCommand", m_pDevice->RawReadCommand(lpBuffer, lpdwNumberOfBytes, lpOverlapped));
    });
}

HRESULT CStiCli1::RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept
{
    return Call("CStiCli1::RawWriteCommand", {Locked}, [&] {
        Check("CStiCli1::RawWriteCommand", m_pDevice->RawWriteCommand(lpBuffer, nNumberOfBytes, lpOverlapped));
    });
}

HRESULT CStiCli1::MarshalInterThreadInterfaceStream(void*, void*) noexcept
{
    // Only the state is checked: S_OK in Device or Locked, ORVERR1_HR_INVALID_STATE otherwise;
    // both arguments are ignored.
    return Call("CStiCli1::MarshalInterThreadInterfaceStream", {Device, Locked}, [] {});
}

// The state gate is a linear search of the allowed list. A body that returns normally yields S_OK,
// a CHrError its code, anything else E_UNEXPECTED, and every result passes LastHrSet.
template <class F>
HRESULT CStiCli1::Call(const char* pszName, std::initializer_list<EState> aeStates, F&& fnBody) noexcept
{
    try {
        if (std::find(aeStates.begin(), aeStates.end(), m_eState) == aeStates.end()) {
            LogErrorDev("%s - Invalid State = %u", pszName, static_cast<unsigned>(m_eState));
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        fnBody();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s - Unexpected Exception - Failed", pszName);
        return LastHrSet(E_UNEXPECTED);
    }
}

// Only S_OK passes; a success code such as S_FALSE is logged and thrown like a failure. For
// 0x80070005, the line reads Code = 5, the low 16 bits.
void CStiCli1::Check(const char* pszName, HRESULT hr)
{
    if (hr == S_OK)
        return;
    LogErrorDev("%s - Failure %Xh [Code = %lu]", pszName, static_cast<unsigned>(hr),
                static_cast<unsigned long>(HRESULT_CODE(hr)));
    throw CHrError(hr);
}

void CStiCli1::ChangeState(const char* pszName, EState eState)
{
    // A refused change becomes a CHrError, so the body stops at this line and Call returns
    // SetState's code.
    Check(pszName, SetState(eState));
}

bool CStiCli1::Fits(EState eState) const
{
    switch (eState) {
    case None: return m_pInstance == nullptr && m_pDevice == nullptr;
    case Instance: return m_pInstance != nullptr && m_pDevice == nullptr;
    // Device and Locked both need both pointers, so Fits cannot tell them apart; MayFollow does
    // that.
    default: return m_pInstance != nullptr && m_pDevice != nullptr;
    }
}
