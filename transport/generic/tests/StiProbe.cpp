// A still-image client in a program of its own: another program than the broker opening one of the
// system's devices, as the tests of the generic still-image driver outside the broker need it.
//
//     OrvTstStiProbe <device name>
//
// Opens the device through the still-image client, locks it, reads its status and prints
//     status <result> <online state> <hardware status> <event handling state> <polling interval>
// (the result in hex), then releases it. Ends with 0, or with 1 and the failed step on stderr when
// the device cannot be opened or locked.
#include <orv/platform/Module.h>
#include <orv/platform/Unicode.h>

#include "comserver/StiCli1.h"
#include "common/LogClient.h"

#include <cstdio>
#include <string>

ORV_LOG_MODULE_TEXT("STIPROBE");

namespace {

constexpr DWORD LOCK_TIMEOUT_MS = 5000;

int Fail(const char* pszStep, HRESULT hr)
{
    std::fprintf(stderr, "%s failed with %08X\n", pszStep, static_cast<unsigned>(hr));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::u16string wstrDevice;
    if (argc != 2 || OrvUtf8ToUtf16(argv[1], wstrDevice) != ERROR_SUCCESS)
        return Fail("the device name", E_INVALIDARG);
    CStiCli1 sti;
    HRESULT hr = sti.CreateInstance(OrvThisModule(), STI_VERSION, nullptr);
    if (FAILED(hr))
        return Fail("CreateInstance", hr);
    hr = sti.CreateDevice(wstrDevice.data(), STI_DEVICE_CREATE_BOTH, nullptr);
    if (FAILED(hr))
        return Fail("CreateDevice", hr);
    hr = sti.LockDevice(LOCK_TIMEOUT_MS);
    if (FAILED(hr))
        return Fail("LockDevice", hr);
    STI_DEVICE_STATUS status{};
    status.dwSize = sizeof status;
    status.StatusMask = STI_DEVSTATUS_ONLINE_STATE | STI_DEVSTATUS_EVENTS_STATE;
    hr = sti.GetStatus(&status);
    std::printf("status %08X %lu %lu %lu %lu\n", static_cast<unsigned>(hr),
                static_cast<unsigned long>(status.dwOnlineState), static_cast<unsigned long>(status.dwHardwareStatusCode),
                static_cast<unsigned long>(status.dwEventHandlingState),
                static_cast<unsigned long>(status.dwPollingInterval));
    return 0;   // the client unlocks and releases the device as it goes
}
