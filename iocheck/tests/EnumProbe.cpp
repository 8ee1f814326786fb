// A caller of the port checker for the tests that run several at once: loads OrvIo1.so as the
// broker and the utility do and enumerates the ports again and again.
//
//     OrvIoEnumProbe <rounds> <expected>
//
// <expected> is the enumeration as PortText lines joined by '\n'. A call that finds another caller
// inside the checker (ORVIO_HR_LOCKED) is tried again, as callers must; any other failure, or an
// enumeration that differs from the expected one, ends the program with 1 and says why on stderr.
#include <orv/platform/Types.h>

#include "PortText.h"
#include "common/DynOrvIo1.h"
#include "common/LogClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

ORV_LOG_MODULE_TEXT("IOENUMPROBE");

namespace {

// One call, tried again while another caller is inside the checker.
HRESULT EnumPort(PFNORVIOENUMPORTS pfnEnumPorts, DWORD dwIndex, OrvIoPort& out_port)
{
    for (;;) {
        out_port = OrvIoPort{};
        out_port.dwSize = sizeof out_port;
        const HRESULT hr = pfnEnumPorts(dwIndex, &out_port);
        if (hr != ORVIO_HR_LOCKED)
            return hr;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

int Run(PFNORVIOENUMPORTS pfnEnumPorts, long nRounds, const std::string& strExpected)
{
    for (long iRound = 0; iRound < nRounds; ++iRound) {
        std::string strPorts;
        OrvIoPort port{};
        HRESULT hr = S_OK;
        for (DWORD dwIndex = 0; (hr = EnumPort(pfnEnumPorts, dwIndex, port)) == S_OK; ++dwIndex)
            strPorts += (dwIndex == 0 ? "" : "\n") + PortText(port);
        if (hr != ORVIO_HR_NO_MORE_ITEMS) {
            std::fprintf(stderr, "round %ld: OrvIoEnumPorts failed with %08X\n", iRound, static_cast<unsigned>(hr));
            return 1;
        }
        if (strPorts != strExpected) {
            std::fprintf(stderr, "round %ld: found\n%s\nexpected\n%s\n", iRound, strPorts.c_str(), strExpected.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: OrvIoEnumProbe <rounds> <expected>\n");
        return 2;
    }
    PFNORVIOENUMPORTS pfnEnumPorts = nullptr;
    if (FAILED(DynOrvIo1Load(nullptr, &pfnEnumPorts, nullptr, nullptr))) {
        std::fprintf(stderr, "OrvIo1.so cannot be loaded\n");
        return 2;
    }
    const int iResult = Run(pfnEnumPorts, std::atol(argv[1]), argv[2]);
    DynOrvIo1Unload();
    return iResult;
}
