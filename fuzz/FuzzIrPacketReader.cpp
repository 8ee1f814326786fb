// Fuzzes the infrared transport's packet reader: each input is what one appliance sends on a new
// connection to the service "OBEX:KESTA" before it hangs up. The transport must hand over exactly
// the whole packets the stream begins with, each as one block, in order: every packet whose
// declared length lies within 3..4096 and whose bytes all arrived, up to the first that breaks the
// framing or is cut short, and then report the connection's end.
//
// Input: the bytes the peer sends.
#include <orv/platform/IrDa.h>
#include <orv/platform/UnixSocket.h>
#include <orv/platform/UniqueFd.h>

#include "FuzzSupport.h"
#include "common/HelpReg.h"
#include "common/LogClient.h"
#include "transport/infrared/UsdIr.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

ORV_LOG_MODULE_TEXT("FUZZIRPKT");

namespace {

constexpr auto EVENT_WAIT = std::chrono::seconds(10);

// The transport's events, waited for by the target.
class CEventSink : public IUsdEvent1Sink {
public:
    HRESULT Add(UsdEvent1 in_eEvent) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_aeEvents.push_back(in_eEvent);
        }
        m_changed.notify_one();
        return S_OK;
    }

    // The next event; aborts when none comes: the transport must tell what became of a connection.
    UsdEvent1 Next()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, EVENT_WAIT, [&] { return !m_aeEvents.empty(); }))
            std::abort();
        const UsdEvent1 eEvent = m_aeEvents.front();
        m_aeEvents.pop_front();
        return eEvent;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<UsdEvent1> m_aeEvents;
};

CEventSink g_sink;
UsdIr* g_pTransport = nullptr;   // enabled for the whole run
std::string g_strService;

// The packets the stream begins with, as the transport must hand them over.
std::vector<std::span<const uint8_t>> WholePackets(std::span<const uint8_t> aby)
{
    std::vector<std::span<const uint8_t>> aPackets;
    while (aby.size() >= 3) {
        const size_t cbPacket = size_t{aby[1]} << 8 | aby[2];
        if (cbPacket < 3 || cbPacket > UsdIr::MAX_BLOCK || cbPacket > aby.size())
            break;
        aPackets.push_back(aby.first(cbPacket));
        aby = aby.subspan(cbPacket);
    }
    return aPackets;
}

void Send(int fd, const uint8_t* pbyData, size_t cbData)
{
    // The transport may hang up first, on a packet that breaks the framing.
    for (size_t cbSent = 0; cbSent < cbData;) {
        const ssize_t cb = ::send(fd, pbyData + cbSent, cbData - cbSent, MSG_NOSIGNAL);
        if (cb <= 0)
            return;
        cbSent += static_cast<size_t>(cb);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzPrivateRoot("FuzzIrPacketReader");
    FuzzQuietLog();
    FuzzHoldModule("OrvReg1.so");
    const DWORD dwPresent = 1;   // the infrared stand-in is there
    if (HelpRegSet(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, reinterpret_cast<const BYTE*>(&dwPresent),
                   sizeof dwPresent, REG_DWORD, TRUE, "", TRUE) != S_OK ||
        OrvIrdaServicePath("OBEX:KESTA", g_strService) != ERROR_SUCCESS)
        std::abort();
    g_pTransport = new UsdIr;
    if (FAILED(g_pTransport->Enable("IR", g_sink)) || g_sink.Next() != UsdEvent1Enabled)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    {
        const CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (OrvConnectUnixSocket(fd.Get(), g_strService) != 0)
            std::abort();
        Send(fd.Get(), pbyData, cbData);
    }
    if (g_sink.Next() != UsdEvent1Connect)
        std::abort();
    const std::vector<std::span<const uint8_t>> aPackets = WholePackets({pbyData, cbData});
    size_t nBlocks = 0;
    for (UsdEvent1 eEvent; (eEvent = g_sink.Next()) != UsdEvent1Disconnect;) {
        BYTE abyBlock[UsdIr::MAX_BLOCK];
        DWORD cbBlock = sizeof abyBlock;
        if (eEvent != UsdEvent1Receive || FAILED(g_pTransport->Read(abyBlock, &cbBlock)) ||
            nBlocks == aPackets.size() || !std::ranges::equal(std::span(abyBlock, cbBlock), aPackets[nBlocks]))
            std::abort();
        ++nBlocks;
    }
    if (nBlocks != aPackets.size())
        std::abort();
    return 0;
}
