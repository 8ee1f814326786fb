// The infrared transport of Orv2001: reaches the appliance over IrDA sockets. It publishes the
// service "OBEX:KESTA", accepts one connection at a time, hands every OBEX packet the appliance
// sends to the OBEX server as one received block, and sends the server's blocks under a
// watchdog. Outside the NT 5 family it also follows the control panel's infrared switch, and
// stops or starts listening by itself.
//
// States (m_eState) and what moves them:
//   0 Disabled     -- Enable -->                       1, or 2 when infrared is switched off
//   1 Listening    -- switch off seen / accept fails --> 2
//   2 SwitchedOff  -- switch on seen -->               3
//   3 Relistening  -- switch off seen / accept fails --> 2
//   any            -- Disable -->                      0
//
// Threads: the client's (enable, disable, read, write), the listen thread (accepts, and watches
// every send), one receive thread per connection and the monitor thread (the switch). The
// receive thread alone closes the connection's socket; the others only shut it down, which ends
// its pending calls. Channel changes (Disable, the monitor's) are serialised by m_csChannel.
//
// The stream is cut into OBEX packets, each handed over as one whole block of at most MAX_BLOCK
// bytes, because the OBEX server needs every packet to start a block however the sender's writes
// were split. A peer that announces a packet outside 3..MAX_BLOCK, leaves one unfinished for the
// link timeout, or sends nothing for the link timeout once everything it sent was answered, is
// disconnected as a lost link, and the transport listens again: a silent peer never holds the
// service from the next appliance. While a packet awaits its answer, or an answer goes out, the
// peer waits for this side, so its silence then does not count.
#pragma once

#include <orv/platform/Handle.h>
#include <orv/platform/IrDa.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Types.h>

#include "transport/UsdEvent1.h"
#include "transport/UsdTransport.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>

struct RecvBuf;
class UsdIr;

// A thread of the transport and its two manual-reset events.
struct IrThread {
    enum EState { None = 0, Created = 1, Running = 2, Ended = 3 };

    UsdIr* pOwner = nullptr;
    void (UsdIr::*pfnBody)() = nullptr;
    const char* pszName = "";     // "Listen", "Receive", "Monitor"
    DWORD dwId = 0;
    CUniqueHandle hThread;
    CUniqueHandle hDone;          // set when the body has ended
    CUniqueHandle hStop;          // asks the body to end
    std::atomic<int> iState{None};
};

class UsdIr final : public IUsdTransport {
public:
    static constexpr DWORD MAX_BLOCK = 4096;               // the largest block each way
    static constexpr DWORD DEFAULT_LINK_TIMEOUT_MS = 15000; // a send, a started packet, or a silent peer

    enum EState : int { Disabled = 0, Listening = 1, SwitchedOff = 2, Relistening = 3 };

    UsdIr();
    ~UsdIr() override;
    UsdIr(const UsdIr&) = delete;
    UsdIr& operator=(const UsdIr&) = delete;

    EUsdServer Server() const override { return EUsdServer::Infrared; }
    void SetInstance(DWORD in_dwInstance) override;
    HRESULT Initialize(DWORD) override { return S_OK; }
    void Uninitialize() override;
    HRESULT Enable(const char* in_pszDeviceName, IUsdEvent1Sink& in_queue) override;
    HRESULT Disable() override;
    HRESULT Read(void* out_pvBuffer, DWORD* inout_pcbBuffer) override;
    HRESULT Write(const void* in_pvBuffer, DWORD in_cbBuffer) override;
    HRESULT GetMaxOutBuf(DWORD* out_pcbMax) override;

private:
    enum class EServer { Real, Dummy };
    enum class EWatchEnd { ReceiveEnded, Stopped, Failed };
    enum class EShutdownBy { RemoveChannel, Watchdog };

    void Construct();
    bool IsNt5() const { return m_iOsKind == 4; }
    bool Post(UsdEvent1 in_eEvent);
    void SetState(EState in_eState);
    bool IsEnabledState() const;

    HRESULT InitChannel();
    HRESULT ChooseAddressFamily(int& out_iError);
    HRESULT InitServer(EServer in_eServer);
    HRESULT RemoveChannel();
    void ShutdownClient(EShutdownBy in_eBy);

    HRESULT StartThread(IrThread& inout_thread);
    static void StopThread(IrThread& inout_thread);
    static DWORD ThreadProc(void* in_pvThread) noexcept;
    void ListenBody();
    EWatchEnd WatchTransmits();
    void ReceiveBody();
    bool ReceivePacket(SOCKET in_sClient, RecvBuf& out_buf);
    DWORD QuietWait() const;
    void MarkAnswered();
    std::unique_ptr<RecvBuf> TakeBuffer();
    void RecycleBuffer(std::unique_ptr<RecvBuf> in_pBuf);   // m_cs held
    void MonitorBody();
    HRESULT Transmit(SOCKET in_sClient, const void* in_pvBuffer, DWORD in_cbBuffer);

    CRITICAL_SECTION m_cs;            // guards m_eState's changes, m_sClient and both buffer queues
    CRITICAL_SECTION m_csChannel;     // held through every channel change; taken before m_cs
    bool m_bConstructed = false;      // every construction step succeeded
    ULONG m_ulInstance = 0;
    std::string m_strLogName;         // "UsdIr   (%lu)"; changed only before the threads run
    int m_iOsKind = 4;                // 1 Windows 95, 2 other 9x, 3 NT 4, 4 NT 5 or later
    DWORD m_dwDisableDelay = 0;       // ms, registry "DisableDelay"
    DWORD m_dwLinkTimeout = DEFAULT_LINK_TIMEOUT_MS;   // ms, registry "LinkTimeout" (tests shorten it)

    std::atomic<int> m_eState{Disabled};
    int m_iFamily = 0;                // WSA_AF_IRDA or WSA_AF_IRDA_95; 0 until one was found; m_csChannel
    bool m_bOlderFormat = false;      // the family-22 address is in use; m_csChannel
    IUsdEvent1Sink* m_pQueue = nullptr;   // the server object's, bound by Enable
    SOCKET m_sServer = INVALID_SOCKET;    // the listening socket; m_csChannel
    SOCKET m_sClient = INVALID_SOCKET;    // the connection's socket; m_cs

    CUniqueHandle m_hTransmitBegin;   // manual-reset: set when a send begins
    CUniqueHandle m_hTransmitEnd;     // manual-reset: set when it ends
    CUniqueHandle m_hListening;       // manual-reset: set once the listen thread listens
    CUniqueHandle m_hConnectionMutex; // held by the listen thread while a connection is open
    std::atomic<bool> m_bTransmitTimeout{false};
    std::atomic<bool> m_bAnswerOwed{false};    // a packet handed on is not answered yet, or a send runs
    std::atomic<ULONGLONG> m_qwQuietSince{0};  // tick of the connection or of its last answer

    IrThread m_listen;
    IrThread m_receive;
    IrThread m_monitor;

    std::deque<std::unique_ptr<RecvBuf>> m_aFree;       // ready for reuse; m_cs
    std::deque<std::unique_ptr<RecvBuf>> m_aReceived;   // awaiting Read, oldest first; m_cs
};
