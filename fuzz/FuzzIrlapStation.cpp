// Fuzzes the serial transport's IrLAP station from both of its outside sides: frames of any content
// from whoever is on the cable, time passing, and host blocks written and read, in any order; and
// the negotiation with the same bytes taken as an SNRM. Nothing the peer sends may crash the
// station, make it send a frame that does not fit a packet, or leave a connection without a timer.
//
// Input: a sequence of [operation byte][length byte][length bytes of data].
#include "FuzzSupport.h"
#include "common/LogClient.h"
#include "transport/irlap/IrlapStation.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

ORV_LOG_MODULE_TEXT("FUZZIRLAP");

namespace {

class CFuzzLink : public IIrlapLink {
public:
    ULONGLONG GetTime() override { return m_qwNow; }
    void AddEvent(UsdEvent1 in_eEvent) override
    {
        if (in_eEvent != UsdEvent1Connect && in_eEvent != UsdEvent1Receive &&
            in_eEvent != UsdEvent1TransmitComplete && in_eEvent != UsdEvent1Disconnect)
            std::abort();
    }
    void PurgePort() override {}

    ULONGLONG m_qwNow = 1;
};

void CheckNegotiation(const uint8_t* pbyData, size_t cbData)
{
    const IrlapNegotiation result = IrlapNegotiate({pbyData, cbData}, IRLAP_RATE_BITS_ALL);
    if (result.cbMaxInfo < 64 || result.cbMaxInfo > 1024 || result.uN2 < 3 || result.uN2 > 40 ||
        result.byRateBits == 0 || (result.byRateBits & ~IRLAP_RATE_BITS_ALL) != 0)
        std::abort();
}

// The engine's part after each call: send what was queued, then wait for the next timer.
void SendOutbound(CIrlapStation& station, const IrlapStationConfig& config)
{
    for (size_t i = 0; i < station.GetOutboundCount(); ++i) {
        const std::span<const BYTE> frame = station.GetOutboundFrame(i);
        if (frame.size() < 2 || frame.size() + 2 > config.cbPacket || (frame[0] & IRLAP_CR) != 0)
            std::abort();
    }
    station.OutboundSent();
    if (station.IsConnected() && station.GetTimerWait() == INFINITE)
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
    CheckNegotiation(pbyData, cbData);

    CFuzzLink link;
    const IrlapStationConfig config;
    CIrlapStation station(link, "FUZZ", config);
    for (size_t i = 0; i + 2 <= cbData;) {
        const BYTE byOperation = pbyData[i];
        const size_t cbBlock = std::min<size_t>(pbyData[i + 1], cbData - i - 2);
        const std::span<const BYTE> data(pbyData + i + 2, cbBlock);
        i += 2 + cbBlock;
        std::vector<BYTE> frame;
        switch (byOperation % 8) {
        case 0:
        case 1:
            station.ReceiveFrame(data);
            break;
        case 2:
            // A command to connection address 0x35, which the SNRM below gives.
            frame = {0x6B};
            frame.insert(frame.end(), data.begin(), data.end());
            station.ReceiveFrame(frame);
            break;
        case 3:
            // An SNRM that connects, with the data as its parameters.
            frame = {0xFF, 0x93, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0x6A};
            frame.insert(frame.end(), data.begin(), data.end());
            station.ReceiveFrame(frame);
            break;
        case 4:
            // Time passes; the engine wakes for each timer on the way.
            for (ULONGLONG msLeft = cbBlock * 64ull + byOperation; station.GetTimerWait() <= msLeft;) {
                const DWORD dwWait = station.GetTimerWait();
                link.m_qwNow += dwWait;
                msLeft -= dwWait;
                station.CheckTimer();
                SendOutbound(station, config);
            }
            break;
        case 5: {
            const bool bTooLarge = cbBlock > station.GetMaxInfoSize();
            if ((station.Write(data) == EIrlapWrite::TooLarge) != bTooLarge)
                std::abort();
            break;
        }
        default:
            if (const std::vector<BYTE>* pBlock = station.GetReadBlock()) {
                if (pBlock->size() > config.cbReceive - 4)
                    std::abort();
                station.ReleaseReadBlock();
            }
            break;
        }
        SendOutbound(station, config);
    }
    return 0;
}
