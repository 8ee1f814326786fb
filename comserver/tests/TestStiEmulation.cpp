// The tests' scripted still-image emulation, built as OrvSti1.so beside the tests that script what
// the emulation itself answers (a failing StiCreateInstance or device list, a device that reports
// another hardware configuration, a lock timeout the device honours): StiCreateInstance hands out
// an IStillImageW whose every call is logged in StiScript and answers the result scripted for it,
// and whose devices are the scripted device (ScriptedDevice.h).
#include <orv/platform/Com.h>

#include "ScriptedDevice.h"
#include "StiScript.h"
#include "comserver/Sti.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

using StiScript::Answer;
using StiScript::Narrow;

// Each call is logged through Answer under its method name and returns the result scripted for it;
// methods not overridden come from CScriptedDevice.
class CTestDevice final : public StiScript::CScriptedDevice<IStiDevice> {
public:
    CTestDevice() : CScriptedDevice(IID_IStiDevice) {}

    HRESULT Initialize(HINSTANCE, const WCHAR*, DWORD, DWORD) override { return Answer("Initialize"); }
    HRESULT GetCapabilities(STI_DEV_CAPS*) override { return Answer("GetCapabilities"); }
    // The scripted answer is logged with the timeout first; it is returned only if the script's
    // lock is free within dwTimeOut ms. For example, with S_OK scripted and the lock held past a
    // 100 ms timeout, the caller gets HRESULT_FROM_WIN32(ERROR_TIMEOUT).
    HRESULT LockDevice(DWORD dwTimeOut) override
    {
        const HRESULT hr = Answer("LockDevice", std::to_string(dwTimeOut));
        return StiScript::WaitForLock(dwTimeOut) ? hr : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    HRESULT Subscribe(STISUBSCRIBE*) override { return Answer("Subscribe"); }
    HRESULT GetLastNotificationData(STINOTIFY*) override { return Answer("GetLastNotificationData"); }
    HRESULT UnSubscribe() override { return Answer("UnSubscribe"); }
};

// Lists two devices, "Image\0000" and "Image\0001", in one block of task memory.
HRESULT NewDeviceList(DWORD* pdwItemsReturned, void** ppBuffer)
{
    // Both records sit in one CoTaskMemAlloc block, so the caller frees the whole list with a
    // single CoTaskMemFree.
    constexpr DWORD N_DEVICES = 2;
    auto* const aInfo =
        static_cast<STI_DEVICE_INFORMATIONW*>(CoTaskMemAlloc(sizeof(STI_DEVICE_INFORMATIONW) * N_DEVICES));
    if (aInfo == nullptr)
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < N_DEVICES; ++i) {
        // Each record is zeroed first, so every field not set below is 0 and the names end in a
        // terminator.
        aInfo[i] = STI_DEVICE_INFORMATIONW{};
        aInfo[i].dwSize = sizeof(STI_DEVICE_INFORMATIONW);
        // The scanner type goes in the high word of DeviceType, leaving the low word 0.
        aInfo[i].DeviceType = StiDeviceTypeScanner << 16;
        // Both literals are ten characters long, so the size of the first, terminator included,
        // copies either name whole.
        std::memcpy(aInfo[i].szDeviceInternalName, i == 0 ? u"Image\\0000" : u"Image\\0001", sizeof u"Image\\0000");
    }
    *pdwItemsReturned = N_DEVICES;
    *ppBuffer = aInfo;
    return S_OK;
}

// The device's information in one block of task memory: its name, the port "ttyS0" and the
// scripted hardware configuration.
HRESULT NewDeviceInfo(const WCHAR* pwszDeviceName, void** ppBuffer)
{
    // The port string is stored right after the record in the same block, and pszPortName points
    // at it, so one free releases the record and its port together.
    constexpr char16_t PORT[] = u"ttyS0";
    auto* const pInfo =
        static_cast<STI_DEVICE_INFORMATIONW*>(CoTaskMemAlloc(sizeof(STI_DEVICE_INFORMATIONW) + sizeof PORT));
    if (pInfo == nullptr)
        return E_OUTOFMEMORY;
    *pInfo = STI_DEVICE_INFORMATIONW{};
    pInfo->dwSize = sizeof(STI_DEVICE_INFORMATIONW);
    pInfo->DeviceType = StiDeviceTypeScanner << 16;
    const std::u16string_view name(pwszDeviceName);
    // A longer name is cut to STI_MAX_INTERNAL_NAME_LENGTH - 1 characters; the zeroed record
    // supplies the terminator.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), STI_MAX_INTERNAL_NAME_LENGTH - 1),
                pInfo->szDeviceInternalName);
    // The hardware configuration is whatever the script set, so tests can make the device report
    // another one.
    pInfo->dwHardwareConfiguration = StiScript::HardwareConfiguration();
    pInfo->pszPortName = reinterpret_cast<WCHAR*>(pInfo + 1);
    std::memcpy(pInfo->pszPortName, PORT, sizeof PORT);
    *ppBuffer = pInfo;
    return S_OK;
}

// The emulation's IStillImageW: each method logs its name and arguments through Answer and returns
// the scripted result; only the list, info and device calls also produce data.
class CTestSti final : public StiScript::CObject<IStillImageW> {
public:
    CTestSti() : CObject(IID_IStillImageW) {}

    HRESULT Initialize(HINSTANCE, DWORD dwVersion) override { return Answer("Initialize", std::to_string(dwVersion)); }
    HRESULT GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer) override
    {
        // A scripted failure returns before anything is allocated, leaving the out parameters
        // untouched; a failed allocation turns a scripted success into E_OUTOFMEMORY; otherwise
        // the scripted result is returned as is, even a success code other than S_OK.
        const HRESULT hr = Answer("GetDeviceList", std::to_string(dwType) + "," + std::to_string(dwFlags));
        if (FAILED(hr))
            return hr;
        const HRESULT hrList = NewDeviceList(pdwItemsReturned, ppBuffer);
        return FAILED(hrList) ? hrList : hr;
    }
    HRESULT GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer) override
    {
        // Like GetDeviceList: the logged argument is the requested name, and the returned record
        // carries that name, not a listed one.
        const HRESULT hr = Answer("GetDeviceInfo", Narrow(pwszDeviceName));
        if (FAILED(hr))
            return hr;
        const HRESULT hrInfo = NewDeviceInfo(pwszDeviceName, ppBuffer);
        return FAILED(hrInfo) ? hrInfo : hr;
    }
    HRESULT CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IStiDevice** pDevice, IUnknown*) override
    {
        const HRESULT hr = Answer("CreateDevice", Narrow(pwszDeviceName) + "," + std::to_string(dwMode));
        // A device is made even for a failure, as a driver may leave one behind.
        *pDevice = new (std::nothrow) CTestDevice;
        // Only a failed allocation replaces the scripted answer; otherwise the scripted result
        // comes back even though *pDevice holds a new device.
        return *pDevice == nullptr ? E_OUTOFMEMORY : hr;
    }
    HRESULT GetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD*, BYTE*, DWORD*) override
    {
        return Answer("GetDeviceValue", Narrow(pwszDeviceName) + "," + Narrow(pValueName));
    }
    HRESULT SetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD, BYTE*, DWORD cbData) override
    {
        return Answer("SetDeviceValue", Narrow(pwszDeviceName) + "," + Narrow(pValueName) + "," +
                                            std::to_string(cbData));
    }
    HRESULT GetSTILaunchInformation(WCHAR*, DWORD* pdwEventCode, WCHAR* pwszEventName) override
    {
        // The event code and name are logged as "code,name"; nothing is written back to the
        // caller.
        return Answer("GetSTILaunchInformation", std::to_string(*pdwEventCode) + "," + Narrow(pwszEventName));
    }
    HRESULT RegisterLaunchApplication(WCHAR* pwszAppName, WCHAR* pwszCommandLine) override
    {
        return Answer("RegisterLaunchApplication", Narrow(pwszAppName) + "," + Narrow(pwszCommandLine));
    }
    HRESULT UnregisterLaunchApplication(WCHAR* pwszAppName) override
    {
        return Answer("UnregisterLaunchApplication", Narrow(pwszAppName));
    }
    HRESULT EnableHwNotifications(const WCHAR*, BOOL) override { return Answer("EnableHwNotifications"); }
    HRESULT GetHwNotificationState(const WCHAR*, BOOL*) override { return Answer("GetHwNotificationState"); }
    HRESULT RefreshDeviceBus(const WCHAR*) override { return Answer("RefreshDeviceBus"); }
    HRESULT LaunchApplicationForDevice(WCHAR*, WCHAR*, STINOTIFY*) override
    {
        return Answer("LaunchApplicationForDevice");
    }
    HRESULT SetupDeviceParameters(STI_DEVICE_INFORMATIONW*) override { return Answer("SetupDeviceParameters"); }
    HRESULT WriteToErrorLog(DWORD, const WCHAR*) override { return Answer("WriteToErrorLog"); }
};

} // namespace

// The emulation's entry point: the call is logged with its version, and an object is made only
// when the scripted answer succeeds; a scripted failure leaves *ppSti null and returns that
// failure.
extern "C" ORV_EXPORT HRESULT StiCreateInstance(HINSTANCE, DWORD dwVer, IStillImageW** ppSti,
                                                IUnknown*) noexcept
{
    const HRESULT hr = Answer("StiCreateInstance", std::to_string(dwVer));
    *ppSti = SUCCEEDED(hr) ? new (std::nothrow) CTestSti : nullptr;
    return hr;
}
