// The tests' still-image emulation, built as OrvSti1.so beside the still-image client's tests:
// StiCreateInstance hands out an IStillImageW whose devices follow StiScript. Every call is logged
// there with its arguments and answers the result scripted for it. Command blocks of 8 bytes go to
// the script's transport; raw data reads hand out its received blocks (else the scripted bytes),
// raw data writes are handed to it. When the script names a driver, the devices forward to that
// driver instead, as the generic still-image driver forwards to a transport server.
#include <orv/platform/Com.h>
#include <orv/platform/Unicode.h>

#include "StiScript.h"
#include "comserver/Sti.h"
#include "transport/IOrv9001.h"
#include "transport/UsdCommandBlock.h"
#include "transport/UsdEvent1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    if (pwsz == nullptr || OrvUtf16ToUtf8(pwsz, str) != ERROR_SUCCESS)
        return "?";
    return str;
}

std::string Hex(const void* pv, DWORD cb)
{
    std::string str;
    const auto* const pby = static_cast<const BYTE*>(pv);
    for (DWORD i = 0; i < cb; ++i) {
        char szByte[4];
        std::snprintf(szByte, sizeof szByte, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(pby[i]));
        str += szByte;
    }
    return str;
}

// Logs the call and answers its scripted result.
HRESULT Answer(const std::string& strName, const std::string& strArgs = "")
{
    StiScript::LogCall(strName + "(" + strArgs + ")");
    return StiScript::Result(strName);
}

// Reference counting of the emulation's objects.
template <class TInterface>
class CObject : public TInterface {
public:
    CObject() { StiScript::ObjectMade(); }
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_NOINTERFACE;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, m_iid)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = static_cast<TInterface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0)
            delete this;
        return nRefs;
    }

protected:
    virtual ~CObject() { StiScript::ObjectGone(); }
    IID m_iid{};

private:
    ULONG m_nRefs = 1;
};

class CTestDevice final : public CObject<IStiDevice> {
public:
    CTestDevice() { m_iid = IID_IStiDevice; }

    HRESULT Initialize(HINSTANCE, const WCHAR*, DWORD, DWORD) override { return Answer("Initialize"); }
    HRESULT GetCapabilities(STI_DEV_CAPS*) override { return Answer("GetCapabilities"); }
    HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) override
    {
        const HRESULT hr = Answer("GetStatus", std::to_string(pDevStatus->dwSize) + "," +
                                                   std::to_string(pDevStatus->StatusMask));
        if ((pDevStatus->StatusMask & STI_DEVSTATUS_ONLINE_STATE) != 0)
            pDevStatus->dwOnlineState = STI_ONLINESTATE_OPERATIONAL;
        if ((pDevStatus->StatusMask & STI_DEVSTATUS_EVENTS_STATE) != 0)
            pDevStatus->dwPollingInterval = 3000;
        return hr;
    }
    HRESULT DeviceReset() override { return Answer("DeviceReset"); }
    HRESULT Diagnostic(STI_DIAG* pBuffer) override
    {
        return Answer("Diagnostic", std::to_string(pBuffer->dwSize));
    }
    HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void*, DWORD dwOutDataSize,
                   DWORD*) override
    {
        return Answer("Escape", std::to_string(EscapeFunction) + "," + Hex(lpInData, cbInDataSize) + "," +
                                    std::to_string(dwOutDataSize));
    }
    HRESULT GetLastError(DWORD* pdwLastDeviceError) override
    {
        *pdwLastDeviceError = 42;
        return Answer("GetLastError");
    }
    HRESULT LockDevice(DWORD dwTimeOut) override
    {
        const HRESULT hr = Answer("LockDevice", std::to_string(dwTimeOut));
        return StiScript::WaitForLock(dwTimeOut) ? hr : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    HRESULT UnLockDevice() override { return Answer("UnLockDevice"); }
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED*) override
    {
        if (StiScript::NextBlockSize() == 0)
            return Read("RawReadData", lpBuffer, lpdwNumberOfBytes);
        const HRESULT hr = Answer("RawReadData", std::to_string(*lpdwNumberOfBytes));
        if (FAILED(hr))
            return hr;
        if (*lpdwNumberOfBytes == 0) {   // the size of the waiting block
            *lpdwNumberOfBytes = StiScript::NextBlockSize();
            return hr;
        }
        if (*lpdwNumberOfBytes < StiScript::NextBlockSize())
            return E_INVALIDARG;
        std::vector<BYTE> abyBlock;
        StiScript::TakeBlock(abyBlock);
        std::copy(abyBlock.begin(), abyBlock.end(), static_cast<BYTE*>(lpBuffer));
        *lpdwNumberOfBytes = static_cast<DWORD>(abyBlock.size());
        return hr;
    }
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED*) override
    {
        const HRESULT hr = Answer("RawWriteData", Hex(lpBuffer, nNumberOfBytes));
        if (SUCCEEDED(hr)) {
            const auto* const pby = static_cast<const BYTE*>(lpBuffer);
            StiScript::DataWritten(std::vector<BYTE>(pby, pby + nNumberOfBytes));
        }
        return hr;
    }
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED*) override
    {
        return Read("RawReadCommand", lpBuffer, lpdwNumberOfBytes);
    }
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override
    {
        const HRESULT hr = Answer("RawWriteCommand", Hex(lpBuffer, nNumberOfBytes));
        if (FAILED(hr) || nNumberOfBytes != sizeof(UsdCommandBlock))
            return hr;
        return Execute(*static_cast<UsdCommandBlock*>(lpBuffer), lpOverlapped);
    }
    HRESULT Subscribe(STISUBSCRIBE*) override { return Answer("Subscribe"); }
    HRESULT GetLastNotificationData(STINOTIFY*) override { return Answer("GetLastNotificationData"); }
    HRESULT UnSubscribe() override { return Answer("UnSubscribe"); }
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) override
    {
        pLastErrorInfo->dwGenericError = 42;
        return Answer("GetLastErrorInfo");
    }

private:
    // A command block of the transport, answered in place.
    static HRESULT Execute(UsdCommandBlock& block, const OVERLAPPED* lpOverlapped)
    {
        const HRESULT hr = StiScript::Result("Command " + std::to_string(block.dwCode));
        if (FAILED(hr))
            return hr;
        switch (block.dwCode) {
        case UsdCmdGetEvent:
            block.dwValue = static_cast<DWORD>(StiScript::TakeEvent());
            return S_OK;
        case UsdCmdEnable:
            if (lpOverlapped == nullptr || lpOverlapped->hEvent == nullptr)
                return E_INVALIDARG;
            StiScript::SetNotification(lpOverlapped->hEvent);
            StiScript::QueueEvents({UsdEvent1Enabled});
            return S_OK;
        case UsdCmdDisable:
            StiScript::QueueEvents({UsdEvent1Disabled});
            return S_OK;
        case UsdCmdGetMaxOutBuf:
        case UsdCmdGetCommRate:
            block.dwValue = StiScript::CommandAnswer(block.dwCode);
            return S_OK;
        default:
            return S_OK;
        }
    }

    // Hands out as many scripted bytes as the buffer holds.
    static HRESULT Read(const char* pszName, void* lpBuffer, DWORD* lpdwNumberOfBytes)
    {
        const std::vector<BYTE> abyData = StiScript::TakeRead(*lpdwNumberOfBytes);
        std::copy(abyData.begin(), abyData.end(), static_cast<BYTE*>(lpBuffer));
        const HRESULT hr = Answer(pszName, std::to_string(*lpdwNumberOfBytes));
        *lpdwNumberOfBytes = static_cast<DWORD>(abyData.size());
        return hr;
    }
};

// A device whose calls go to a real driver, made and set up as the generic still-image driver
// sets up a transport server: created in-process, pre-initialised with an instance number and the
// port name, then initialised.
class CDriverDevice final : public CObject<IStiDevice> {
public:
    CDriverDevice() { m_iid = IID_IStiDevice; }

    HRESULT Create(const CLSID& clsid, const std::u16string& wstrPort)
    {
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IStiUSD,
                                      reinterpret_cast<void**>(&m_pUsd));
        if (FAILED(hr))
            return hr;
        IOrv9001* pOrv9001 = nullptr;
        hr = m_pUsd->QueryInterface(IID_IOrv9001, reinterpret_cast<void**>(&pOrv9001));
        if (FAILED(hr))
            return hr;
        hr = pOrv9001->PreInitialize(1, wstrPort.c_str());
        pOrv9001->Release();
        return FAILED(hr) ? hr : m_pUsd->Initialize(nullptr, STI_VERSION, nullptr);
    }

    HRESULT Initialize(HINSTANCE, const WCHAR*, DWORD, DWORD) override { return S_OK; }
    HRESULT GetCapabilities(STI_DEV_CAPS* pDevCaps) override
    {
        STI_USD_CAPS caps = {};
        const HRESULT hr = m_pUsd->GetCapabilities(&caps);
        pDevCaps->dwGeneric = caps.dwGenericCaps;
        return hr;
    }
    HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) override { return m_pUsd->GetStatus(pDevStatus); }
    HRESULT DeviceReset() override { return m_pUsd->DeviceReset(); }
    HRESULT Diagnostic(STI_DIAG* pBuffer) override { return m_pUsd->Diagnostic(pBuffer); }
    HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData, DWORD dwOutDataSize,
                   DWORD* pdwActualData) override
    {
        return m_pUsd->Escape(EscapeFunction, lpInData, cbInDataSize, pOutData, dwOutDataSize, pdwActualData);
    }
    HRESULT GetLastError(DWORD* pdwLastDeviceError) override { return m_pUsd->GetLastError(pdwLastDeviceError); }
    HRESULT LockDevice(DWORD) override { return m_pUsd->LockDevice(); }
    HRESULT UnLockDevice() override { return m_pUsd->UnLockDevice(); }
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override
    {
        return m_pUsd->RawReadData(lpBuffer, lpdwNumberOfBytes, lpOverlapped);
    }
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override
    {
        return m_pUsd->RawWriteData(lpBuffer, nNumberOfBytes, lpOverlapped);
    }
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override
    {
        return m_pUsd->RawReadCommand(lpBuffer, lpdwNumberOfBytes, lpOverlapped);
    }
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override
    {
        return m_pUsd->RawWriteCommand(lpBuffer, nNumberOfBytes, lpOverlapped);
    }
    HRESULT Subscribe(STISUBSCRIBE*) override { return E_NOTIMPL; }
    HRESULT GetLastNotificationData(STINOTIFY*) override { return E_NOTIMPL; }
    HRESULT UnSubscribe() override { return E_NOTIMPL; }
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) override
    {
        return m_pUsd->GetLastErrorInfo(pLastErrorInfo);
    }

private:
    ~CDriverDevice() override
    {
        if (m_pUsd != nullptr)
            m_pUsd->Release();
    }

    IStiUSD* m_pUsd = nullptr;
};

// Lists two devices, "Image\0000" and "Image\0001", in one block of task memory.
HRESULT NewDeviceList(DWORD* pdwItemsReturned, void** ppBuffer)
{
    constexpr DWORD N_DEVICES = 2;
    auto* const aInfo =
        static_cast<STI_DEVICE_INFORMATIONW*>(CoTaskMemAlloc(sizeof(STI_DEVICE_INFORMATIONW) * N_DEVICES));
    if (aInfo == nullptr)
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < N_DEVICES; ++i) {
        aInfo[i] = STI_DEVICE_INFORMATIONW{};
        aInfo[i].dwSize = sizeof(STI_DEVICE_INFORMATIONW);
        aInfo[i].DeviceType = StiDeviceTypeScanner << 16;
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
    constexpr char16_t PORT[] = u"ttyS0";
    auto* const pInfo =
        static_cast<STI_DEVICE_INFORMATIONW*>(CoTaskMemAlloc(sizeof(STI_DEVICE_INFORMATIONW) + sizeof PORT));
    if (pInfo == nullptr)
        return E_OUTOFMEMORY;
    *pInfo = STI_DEVICE_INFORMATIONW{};
    pInfo->dwSize = sizeof(STI_DEVICE_INFORMATIONW);
    pInfo->DeviceType = StiDeviceTypeScanner << 16;
    const std::u16string_view name(pwszDeviceName);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), STI_MAX_INTERNAL_NAME_LENGTH - 1),
                pInfo->szDeviceInternalName);
    pInfo->dwHardwareConfiguration = StiScript::HardwareConfiguration();
    pInfo->pszPortName = reinterpret_cast<WCHAR*>(pInfo + 1);
    std::memcpy(pInfo->pszPortName, PORT, sizeof PORT);
    *ppBuffer = pInfo;
    return S_OK;
}

class CTestSti final : public CObject<IStillImageW> {
public:
    CTestSti() { m_iid = IID_IStillImageW; }

    HRESULT Initialize(HINSTANCE, DWORD dwVersion) override { return Answer("Initialize", std::to_string(dwVersion)); }
    HRESULT GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer) override
    {
        const HRESULT hr = Answer("GetDeviceList", std::to_string(dwType) + "," + std::to_string(dwFlags));
        if (FAILED(hr))
            return hr;
        const HRESULT hrList = NewDeviceList(pdwItemsReturned, ppBuffer);
        return FAILED(hrList) ? hrList : hr;
    }
    HRESULT GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer) override
    {
        const HRESULT hr = Answer("GetDeviceInfo", Narrow(pwszDeviceName));
        if (FAILED(hr))
            return hr;
        const HRESULT hrInfo = NewDeviceInfo(pwszDeviceName, ppBuffer);
        return FAILED(hrInfo) ? hrInfo : hr;
    }
    HRESULT CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IStiDevice** pDevice, IUnknown*) override
    {
        const HRESULT hr = Answer("CreateDevice", Narrow(pwszDeviceName) + "," + std::to_string(dwMode));
        CLSID clsidDriver{};
        std::u16string wstrPort;
        if (SUCCEEDED(hr) && StiScript::Driver(clsidDriver, wstrPort)) {
            auto* const pDriverDevice = new (std::nothrow) CDriverDevice;
            if (pDriverDevice == nullptr)
                return E_OUTOFMEMORY;
            const HRESULT hrDriver = pDriverDevice->Create(clsidDriver, wstrPort);
            if (FAILED(hrDriver)) {
                pDriverDevice->Release();
                *pDevice = nullptr;
                return hrDriver;
            }
            *pDevice = pDriverDevice;
            return S_OK;
        }
        // A device is made even for a failure, as a driver may leave one behind.
        *pDevice = new (std::nothrow) CTestDevice;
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

extern "C" ORV_EXPORT HRESULT StiCreateInstance(HINSTANCE, DWORD dwVer, IStillImageW** ppSti,
                                                IUnknown*) noexcept
{
    const HRESULT hr = Answer("StiCreateInstance", std::to_string(dwVer));
    *ppSti = SUCCEEDED(hr) ? new (std::nothrow) CTestSti : nullptr;
    return hr;
}
