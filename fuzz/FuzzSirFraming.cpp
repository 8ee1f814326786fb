// Fuzzes the SIR unwrapping of whatever arrives on the serial line: no frame longer than the
// capacity, and every frame taken comes back whole, with a good FCS, when wrapped and unwrapped
// again.
//
// Input: [capacity byte][line bytes].
#include "FuzzSupport.h"
#include "common/LogClient.h"
#include "transport/irlap/SirFrame.h"

#include <cstdlib>
#include <vector>

ORV_LOG_MODULE_TEXT("FUZZSIR");

namespace {

void CheckRoundTrip(std::span<const BYTE> in_frame)
{
    std::vector<BYTE> line(SirMaxWrappedSize(in_frame.size()));
    const ESirFinal eFinal = (in_frame[1] & 0x10) != 0 ? ESirFinal::Yes : ESirFinal::No;
    line.resize(SirWrap(in_frame, eFinal, line));
    CSirUnwrapper unwrapper("FUZZ", in_frame.size() + SIR_FCS_SIZE);
    size_t nFrames = 0;
    for (const BYTE by : line) {
        if (!unwrapper.Feed(by))
            continue;
        const std::span<const BYTE> again = unwrapper.Frame();
        if (++nFrames > 1 || !SirFcsGood(again) ||
            !std::equal(in_frame.begin(), in_frame.end(), again.begin(), again.end() - SIR_FCS_SIZE))
            std::abort();
    }
    if (nFrames != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    if (cbData == 0)
        return 0;
    const size_t cbCapacity = 2 + pbyData[0] % 64;
    CSirUnwrapper unwrapper("FUZZ", cbCapacity);
    for (size_t i = 1; i < cbData; ++i) {
        if (!unwrapper.Feed(pbyData[i]))
            continue;
        const std::span<const BYTE> frame = unwrapper.Frame();
        if (frame.empty() || frame.size() > cbCapacity)
            std::abort();
        if (frame.size() >= 2)
            CheckRoundTrip(frame);
    }
    return 0;
}
