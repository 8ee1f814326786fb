// The tests' still-image driver OrvTstDrv.so, a COM server on the skeleton registered as
// "OrvTstDrv Test USD Server" (class STI_TEST_DRIVER_CLASS): the scripted device (ScriptedDevice.h)
// as the IStiUSD the emulated device creates and calls. Initialize asks the device control for the
// port name and logs it with the version ("Initialize(ttyS0,2)"); LockDevice waits while the
// script holds the lock, as a driver waits for its device; GetCapabilities logs the record it was
// handed and answers the generic capabilities 7. The device control it keeps is the script's
// DeviceControl while it lives.
#include "ScriptedDevice.h"
#include "StiScript.h"
#include "comserver/ComServerMain.h"
#include "comserver/Sti.h"
#include "comserver/UsdCF.h"
#include "common/LogClient.h"

#include <new>
#include <string>

ORV_LOG_MODULE_TEXT("OrvTstDrv.so");

namespace {

using StiScript::Answer;

// How long LockDevice waits for the script's lock, ms: longer than any test holds it.
constexpr DWORD LOCK_WAIT_MS = 60000;

class CTestDriver final : public StiScript::CScriptedDevice<IStiUSD> {
public:
    CTestDriver() : CScriptedDevice(IID_IStiUSD) { Main::AddRef(); }

    HRESULT Initialize(IStiDeviceControl* pHelDcb, DWORD dwStiVersion, HKEY) override
    {
        WCHAR wszPort[MAX_PATH] = {};
        const HRESULT hrPort = pHelDcb != nullptr ? pHelDcb->GetMyDevicePortName(wszPort, MAX_PATH) : E_INVALIDARG;
        const HRESULT hr = Answer("Initialize", StiScript::Narrow(wszPort) + "," + std::to_string(dwStiVersion));
        if (FAILED(hrPort))
            return hrPort;
        if (SUCCEEDED(hr)) {
            pHelDcb->AddRef();
            m_pDevCon.Reset(pHelDcb);
            StiScript::SetDeviceControl(pHelDcb);
        }
        return hr;
    }
    HRESULT GetCapabilities(STI_USD_CAPS* pDevCaps) override
    {
        const HRESULT hr = Answer("GetCapabilities",
                                  std::to_string(pDevCaps->dwVersion) + "," + std::to_string(pDevCaps->dwGenericCaps));
        pDevCaps->dwGenericCaps = 7;
        return hr;
    }
    HRESULT LockDevice() override
    {
        const HRESULT hr = Answer("LockDevice");
        return StiScript::WaitForLock(LOCK_WAIT_MS) ? hr : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    HRESULT SetNotificationHandle(HANDLE) override { return Answer("SetNotificationHandle"); }
    HRESULT GetNotificationData(STINOTIFY*) override { return Answer("GetNotificationData"); }

private:
    ~CTestDriver() override
    {
        if (m_pDevCon)
            StiScript::SetDeviceControl(nullptr);
        Main::Release();
    }

    CUniqueComPtr<IStiDeviceControl> m_pDevCon;   // Initialize's, kept as a driver keeps it
};

HRESULT NewTestDriver(IUnknown*, const UsdCF&, IUnknown** out_ppUnknown)
{
    CTestDriver* const pDriver = new (std::nothrow) CTestDriver;
    if (pDriver == nullptr)
        return E_OUTOFMEMORY;
    *out_ppUnknown = static_cast<IStiUSD*>(pDriver);
    return S_OK;
}

constexpr const IID* g_apiidAccepted[] = {&IID_IStiUSD};
constexpr UsdCFKind g_kind = {"UsdCF   ", g_apiidAccepted, EAggregation::Never, &NewTestDriver};

// {6E2A91F1-7D31-11D0-9C55-02A1B3C4D5E6}
constexpr CLSID CLSID_OrvTestStiDriver = {0x6E2A91F1, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};

} // namespace

const ComServerInfo g_ComServerInfo = {
    CLSID_OrvTestStiDriver, "OrvTstDrv Test USD Server", "OrvTstDrv.dll", EDebugSettings::None, {}, g_kind,
};
