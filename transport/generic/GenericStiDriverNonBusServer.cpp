// The generic driver outside the broker: its start-up (the device's index, the broker found or
// started), its broadcasts to the broker, and the status values read from the broker's image entry.
#include "transport/generic/GenericStiDriver.h"

#include <orv/platform/Guid.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>
#include <orv/platform/Unicode.h>
#include <orv/platform/Window.h>

#include "comserver/ComServerMain.h"
#include "comserver/StiCli1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

constexpr const char* STARTUP_MUTEX = "USD_NEWDELUSDMUTEX";
// The description of the system's own devices begins with it.
constexpr std::string_view OUR_DEVICE_DESCRIPTION = "OV Vellora";

// How long a started broker has to show its window, ms, unless the driver's key sets
// "BusServerLaunchTimeout"; and how often the driver looks for it meanwhile.
constexpr DWORD LAUNCH_TIMEOUT_MS = 30000;
constexpr DWORD LAUNCH_POLL_MS = 50;

// Holds the start-up mutex for the start-up outside the broker, from the end of its wait to its
// scope's end, on every path.
class CStartupLock {
public:
    explicit CStartupLock(const std::string& in_strLogName) : m_strLogName(in_strLogName)
    {
        m_hMutex.Reset(CreateMutex(nullptr, FALSE, STARTUP_MUTEX));
        if (!m_hMutex) {
            LogErrorApi("%s::InitNonBusServer - CreateMutex Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(::GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // The holder is another driver's start-up, which ends once the broker is found or the launch
        // has given up.
        const DWORD dwWait = WaitForSingleObject(m_hMutex.Get(), INFINITE);
        if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED_0) {
            LogErrorApi("%s::InitNonBusServer - WaitForSingleObject Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(::GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
    }
    ~CStartupLock()
    {
        if (!ReleaseMutex(m_hMutex.Get())) {
            LogErrorApi("%s::InitNonBusServer - ReleaseMutex Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(::GetLastError()));
        }
        if (!CloseHandle(m_hMutex.Detach())) {
            LogErrorApi("%s::InitNonBusServer - CloseHandle Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(::GetLastError()));
        }
    }
    CStartupLock(const CStartupLock&) = delete;
    CStartupLock& operator=(const CStartupLock&) = delete;

private:
    const std::string& m_strLogName;
    CUniqueHandle m_hMutex;
};

std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    if (pwsz == nullptr || OrvUtf16ToUtf8(pwsz, str) != ERROR_SUCCESS)
        str.clear();
    return str;
}

// The device's name, which may fill its field without a terminator.
std::u16string_view DeviceName(const STI_DEVICE_INFORMATIONW& device)
{
    const WCHAR* const pwszName = device.szDeviceInternalName;
    return {pwszName, static_cast<size_t>(std::find(pwszName, pwszName + STI_MAX_INTERNAL_NAME_LENGTH, 0) - pwszName)};
}

// The number formed by the last three characters of the device's name ("Image\0007": 7); -1 when
// they are no number of a device the broker can keep an entry for.
int DeviceIndex(const STI_DEVICE_INFORMATIONW& device)
{
    const std::u16string_view wsvName = DeviceName(device);
    if (wsvName.size() < 3)
        return -1;
    int iIndex = 0;
    for (const WCHAR wc : wsvName.substr(wsvName.size() - 3)) {
        if (wc < u'0' || wc > u'9')
            return -1;
        iIndex = iIndex * 10 + (wc - u'0');
    }
    return iIndex <= BUSSERVER1_MAX_DEVICE_INDEX ? iIndex : -1;
}

// One of the system's devices on the port.
bool IsOurDeviceOn(const STI_DEVICE_INFORMATIONW& device, const std::string& strPort)
{
    const std::string strDescription = Narrow(device.pszDeviceDescription);
    return strncasecmp(strDescription.c_str(), OUR_DEVICE_DESCRIPTION.data(), OUR_DEVICE_DESCRIPTION.size()) == 0 &&
           strcasecmp(Narrow(device.pszPortName).c_str(), strPort.c_str()) == 0;
}

} // namespace

void GenericStiDriver::InitNonBusServer()
{
    const CStartupLock lock(m_strLogName);
    GetPortName("InitNonBusServer");
    ConvertPortNameToImageIndex();
    FindOrLaunchBusServer();
    ThrowIfFailed(DynOrvReg1Load(&m_pfnHelpRegGetDword, &m_pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    m_regLoaded.emplace();
    Broadcast(EBroadcast::Startup);
}

// The first of the system's devices on the port in the device list; a second one is logged and
// left alone.
void GenericStiDriver::ConvertPortNameToImageIndex()
{
    m_iImageIndex = -1;
    CStiCli1 sti;
    ThrowIfFailed(sti.CreateInstance(OrvThisModule(), STI_VERSION, nullptr));
    DWORD nDevices = 0;
    void* pvList = nullptr;
    ThrowIfFailed(sti.GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pvList));
    const std::unique_ptr<void, SCoTaskMemFree> pList(pvList);
    const BYTE* pbyDevice = static_cast<const BYTE*>(pList.get());
    for (DWORD i = 0; i < nDevices; ++i) {
        const auto& device = *reinterpret_cast<const STI_DEVICE_INFORMATIONW*>(pbyDevice);
        pbyDevice += device.dwSize;
        const int iIndex = DeviceIndex(device);
        if (iIndex < 0 || !IsOurDeviceOn(device, m_strPortName))
            continue;
        if (m_iImageIndex < 0) {
            m_iImageIndex = iIndex;
        } else {
            std::string strName;
            if (OrvUtf16ToUtf8(DeviceName(device), strName) != ERROR_SUCCESS)
                strName.clear();
            LogWarningDev("%s::ConvertPortNameToImageIndex - Duplicate Port In %s", m_strLogName.c_str(),
                          strName.c_str());
        }
    }
}

// A broker that never shows its window (one stopped at a message box at its start) is given up
// after the launch timeout, rather than waited for with the start-up mutex held, which would stop
// every other driver's start-up with it.
void GenericStiDriver::FindOrLaunchBusServer()
{
    if (FindWindow(m_busServer.szClassName, nullptr) != 0)
        return;
    HANDLE hProcess = nullptr;
    {
        const Main::CLock lock;   // the launcher reads the module's description
        ThrowIfFailed(BusServer1StartBroker(&hProcess));
    }
    const CUniqueHandle hOwned(hProcess);
    const DWORD dwTimeoutMs = WaitSetting("BusServerLaunchTimeout", LAUNCH_TIMEOUT_MS);
    const ULONGLONG ullStart = GetTickCount64();
    while (FindWindow(m_busServer.szClassName, nullptr) == 0) {
        DWORD dwExitCode = 0;
        if (!GetExitCodeProcess(hProcess, &dwExitCode)) {
            LogErrorApi("%s::FindOrLaunchBusServer - GetExitCodeProcess Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(::GetLastError()));
            return;
        }
        if (dwExitCode != STILL_ACTIVE)
            return;   // it ended without a window: its entries, if any, still answer the status
        if (GetTickCount64() - ullStart >= dwTimeoutMs) {
            LogErrorDev("%s::FindOrLaunchBusServer - No Bus Server Window After %lu ms - Failed", m_strLogName.c_str(),
                        static_cast<unsigned long>(dwTimeoutMs));
            ThrowHr(ORVERR1_HR_TIMEOUT);
        }
        WaitForSingleObject(hProcess, LAUNCH_POLL_MS);
    }
}

// Only the index of a device the broker can know crosses to it: without one nothing is sent.
void GenericStiDriver::Broadcast(EBroadcast eBroadcast) const
{
    if (m_iImageIndex < 0)
        return;
    const UINT uMessage = eBroadcast == EBroadcast::Startup   ? m_busServer.uStartupMessage
                          : eBroadcast == EBroadcast::Command ? m_busServer.uCommandMessage
                                                              : m_busServer.uShutdownMessage;
    if (PostMessage(HWND_BROADCAST, uMessage, static_cast<WPARAM>(m_iImageIndex), 0))
        return;
    const auto ulError = static_cast<unsigned long>(::GetLastError());
    switch (eBroadcast) {
    case EBroadcast::Startup:
        LogErrorApi("%s::InitNonBusServer - BroadcastSystemMessage Failed = %lu", m_strLogName.c_str(), ulError);
        break;
    case EBroadcast::Command:
        LogErrorApi("%s::Diagnostic - BroadcastSystemMessage Failed = %lu", m_strLogName.c_str(), ulError);
        break;
    case EBroadcast::Shutdown:
        LogErrorApi("%s::~Usd - BroadcastSystemMessage Failed = %lu", m_strLogName.c_str(), ulError);
        break;
    }
}

// The broker keeps no entry for a device it does not know: the caller's defaults stand.
void GenericStiDriver::ReadImageValues(DWORD* out_pdwEventHandlingState, DWORD* out_pdwGenericCaps,
                          DWORD* out_pdwHardwareStatusCode, DWORD* out_pdwOnlineState, DWORD* out_pdwPollingInterval,
                          DWORD* out_pdwVersion) const
{
    if (m_iImageIndex < 0)
        return;
    ThrowIfFailed(BusServer1GetImageValues(m_pfnHelpRegGetDword, m_pfnHelpRegGetSz, m_iImageIndex,
                                           out_pdwEventHandlingState, out_pdwGenericCaps, out_pdwHardwareStatusCode,
                                           out_pdwOnlineState, out_pdwPollingInterval, out_pdwVersion));
}
