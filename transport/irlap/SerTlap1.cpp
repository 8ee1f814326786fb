#include "transport/irlap/SerTlap1.h"

#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>

#include "common/LogClient.h"
#include "common/Port1.h"
#include "transport/irlap/IrlapStation.h"
#include "transport/irlap/SirFrame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr DWORD PACKET_SIZE = 1028;          // a frame to send with its FCS
constexpr DWORD ZAZOD_PACKET_SIZE = 2052;
constexpr UINT TIMER_ID = 4;                 // the one port timer; the station knows which of its own runs
constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// How the session goes on after a step.
enum class ESession { Running, Cancelled, Stopped, Aborted };

class CSerTlap1 final : public IIrlapLink {
public:
    CSerTlap1(DWORD in_dwNumber, DWORD in_cbReceive, DWORD in_cbSend, IUsdEvent1Sink& in_queue,
              BOOL in_bDisableTimers, BOOL in_bZazodTesting, DWORD in_dwWatchdogMs);

    BOOL Session() noexcept;
    void Stop() noexcept;
    BOOL Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf);
    BOOL Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf);
    BOOL SetMaxBaudRate(DWORD in_dwBaud);
    DWORD GetCommRate();
    DWORD GetMaxInfoSize();

    // IIrlapLink, called by the station under m_cs on the port thread.
    ULONGLONG GetTime() override { return GetTickCount64(); }
    void AddEvent(UsdEvent1 in_eEvent) override { m_queue.Add(in_eEvent); }
    void PurgePort() override { Port1Purge(PURGE_ALL); }

private:
    ESession RunSession();
    ESession CheckTimer();
    void ArmPortTimer();
    ESession Receive(DWORD in_cbRead);
    ESession DispatchFrame(std::span<const BYTE> in_frameWithFcs);
    ESession Transmit();
    ESession WriteLine(size_t in_cbLine);
    void SetLineRate(DWORD in_dwBaud);

    const std::string m_strLogName;
    IUsdEvent1Sink& m_queue;
    const bool m_bZazodTesting;
    const bool m_bTimersDisabled;
    const DWORD m_dwIdleReadMs;           // the longest read wait: the watchdog period
    CRITICAL_SECTION m_cs;                // the link's lock: guards m_station
    CIrlapStation m_station;
    std::atomic<bool> m_bStopRequested{false};

    // Port thread only.
    CSirUnwrapper m_unwrapper;
    std::vector<BYTE> m_vbyReceive;       // one port read
    std::vector<BYTE> m_vbySend;          // one wrapped frame
    DWORD m_dwBadFcs = 0;                 // frames rejected for their FCS
};

std::unique_ptr<CSerTlap1> g_pEngine;   // from SerTlap1Init to SerTlap1Free

IrlapStationConfig StationConfig(DWORD in_cbReceive, BOOL in_bDisableTimers, BOOL in_bZazodTesting,
                                 DWORD in_dwWatchdogMs)
{
    IrlapStationConfig config;
    config.cbPacket = in_bZazodTesting ? ZAZOD_PACKET_SIZE : PACKET_SIZE;
    config.cbReceive = in_cbReceive;
    config.eTimers = in_bDisableTimers ? EIrlapTimers::Disabled : EIrlapTimers::Enabled;
    config.dwWatchdogMs = in_dwWatchdogMs;
    return config;
}

std::string MakeLogName(DWORD in_dwNumber)
{
    char szLogName[32];
    std::snprintf(szLogName, sizeof szLogName, "Hdlc_ser_tlap1(%lu)", static_cast<unsigned long>(in_dwNumber));
    return szLogName;
}

CSerTlap1::CSerTlap1(DWORD in_dwNumber, DWORD in_cbReceive, DWORD in_cbSend, IUsdEvent1Sink& in_queue,
                     BOOL in_bDisableTimers, BOOL in_bZazodTesting, DWORD in_dwWatchdogMs)
    : m_strLogName(MakeLogName(in_dwNumber)),
      m_queue(in_queue),
      m_bZazodTesting(in_bZazodTesting),
      m_bTimersDisabled(in_bDisableTimers),
      m_dwIdleReadMs(in_dwWatchdogMs),
      m_station(*this, m_strLogName, StationConfig(in_cbReceive, in_bDisableTimers, in_bZazodTesting, in_dwWatchdogMs)),
      m_unwrapper(m_strLogName, in_cbReceive),
      m_vbyReceive(in_cbReceive),
      // 2056 bytes fall three short of a 1028-byte frame whose every byte needs escaping.
      m_vbySend(std::max<size_t>(in_cbSend,
                                 SirMaxWrappedSize((in_bZazodTesting ? ZAZOD_PACKET_SIZE : PACKET_SIZE) - SIR_FCS_SIZE)))
{
}

// ---- Session -----------------------------------------------------------------------------------

BOOL CSerTlap1::Session() noexcept
{
    ESession eEnd = ESession::Aborted;
    try {
        AddEvent(UsdEvent1Enabled);
        eEnd = RunSession();
    } catch (...) {
        LogErrorDev("%s--SerTlap1Session - catch ...", m_strLogName.c_str());
        LogErrorDev("%s--SerTlap1Session - Unexpected Termination", m_strLogName.c_str());
        AddEvent(UsdEvent1Aborted);
        AddEvent(UsdEvent1Disabled);
        return FALSE;
    }
    LogStatusDev("%s--SerTlap1Session - Frames Rejected For Bad CRC = %lu, Frames Aborted = %lu", m_strLogName.c_str(),
                 static_cast<unsigned long>(m_dwBadFcs), static_cast<unsigned long>(m_unwrapper.AbortedFrames()));
    if (eEnd == ESession::Stopped) {
        AddEvent(UsdEvent1Stopped);
    } else if (eEnd == ESession::Aborted) {
        LogErrorDev("%s--SerTlap1Session - Aborted", m_strLogName.c_str());
        AddEvent(UsdEvent1Aborted);
    }
    AddEvent(UsdEvent1Disabled);
    return TRUE;
}

void CSerTlap1::Stop() noexcept
{
    m_bStopRequested.store(true);
    Port1CancelWait();
}

// Reads the port until it has nothing more, then waits for the next frame end, the station's
// timer or the cancel. A failed read or wait goes on to the next one: a port that keeps failing
// ends the wait with Port1WaitAborted.
ESession CSerTlap1::RunSession()
{
    for (;;) {
        if (m_bStopRequested.load())
            return ESession::Cancelled;
        // Also while bytes keep coming: a link flooded with frames for others must time out.
        if (const ESession e = CheckTimer(); e != ESession::Running)
            return e;
        DWORD cbRead = static_cast<DWORD>(m_vbyReceive.size());
        if (Port1Read(m_vbyReceive.data(), &cbRead) == S_OK) {
            if (const ESession e = Receive(cbRead); e != ESession::Running)
                return e;
            continue;
        }
        ArmPortTimer();
        Port1WaitResult eWait = Port1WaitNone;
        Port1ReadWait(&eWait);
        if (eWait == Port1WaitCancelled)
            return ESession::Cancelled;
        if (eWait == Port1WaitAborted)
            return ESession::Aborted;
    }
}

ESession CSerTlap1::CheckTimer()
{
    {
        CCritSecLock lock(m_cs);
        if (m_station.GetTimerWait() != 0)
            return ESession::Running;
        m_station.CheckTimer();
    }
    return Transmit();
}

// The port's timer runs until the station's next deadline, and at most for an idle period: an
// input queue filled with bytes that hold no frame end wakes no one, and then only a read empties
// it for the frames behind.
void CSerTlap1::ArmPortTimer()
{
    if (m_bTimersDisabled)
        return;
    DWORD dwWait = INFINITE;
    {
        CCritSecLock lock(m_cs);
        dwWait = m_station.GetTimerWait();
    }
    Port1SetTimer(TIMER_ID, std::min(dwWait, m_dwIdleReadMs));
}

// The appliance sends nothing after a frame with the poll bit until it has the answer: once
// connected, what follows a frame in the same read is not taken.
ESession CSerTlap1::Receive(DWORD in_cbRead)
{
    for (DWORD i = 0; i < in_cbRead; ++i) {
        if (!m_unwrapper.Feed(m_vbyReceive[i]))
            continue;
        if (const ESession e = DispatchFrame(m_unwrapper.Frame()); e != ESession::Running)
            return e;
        CCritSecLock lock(m_cs);
        if (m_station.IsConnected())
            break;
    }
    return ESession::Running;
}

ESession CSerTlap1::DispatchFrame(std::span<const BYTE> in_frameWithFcs)
{
    if (!SirFcsGood(in_frameWithFcs)) {
        ++m_dwBadFcs;
        if (!m_bZazodTesting)
            LogWarningDev("%s--verify_and_parse_packet - Rejecting frame due to bad CRC", m_strLogName.c_str());
        return ESession::Running;
    }
    {
        CCritSecLock lock(m_cs);
        const EIrlapReceive eReceive = m_station.ReceiveFrame(in_frameWithFcs.first(in_frameWithFcs.size() - SIR_FCS_SIZE));
        if (eReceive == EIrlapReceive::BadAddress && !m_bZazodTesting)
            LogWarningDev("%s--verify_and_parse_packet - Rejecting frame due to bad address", m_strLogName.c_str());
    }
    return Transmit();
}

// Writes what the station queued as one transmission, the final bit on its last frame, then sets
// the line rate the station asks for once everything has left the port. Only the port thread
// changes the queued frames, so they stay as they are while the lock is let go for each write.
ESession CSerTlap1::Transmit()
{
    size_t nFrames = 0;
    {
        CCritSecLock lock(m_cs);
        nFrames = m_station.GetOutboundCount();
    }
    for (size_t i = 0; i < nFrames; ++i) {
        size_t cbLine = 0;
        {
            CCritSecLock lock(m_cs);
            cbLine = SirWrap(m_station.GetOutboundFrame(i), i + 1 == nFrames ? ESirFinal::Yes : ESirFinal::No,
                             m_vbySend);
        }
        if (const ESession e = WriteLine(cbLine); e != ESession::Running)
            return e;
    }
    DWORD dwRate = 0;
    {
        CCritSecLock lock(m_cs);
        dwRate = m_station.OutboundSent();
    }
    if (dwRate != 0)
        SetLineRate(dwRate);
    return ESession::Running;
}

// A write that fails is lost like a frame the line garbled: the appliance polls again. A port
// that keeps failing ends the session through its reads.
ESession CSerTlap1::WriteLine(size_t in_cbLine)
{
    DWORD cb = static_cast<DWORD>(in_cbLine);
    if (Port1Write(m_vbySend.data(), &cb) != PORT1_HR_IO_PENDING)
        return ESession::Running;
    Port1WaitResult eWait = Port1WaitNone;
    Port1WriteWait(&eWait);
    if (eWait == Port1WaitCancelled)
        return ESession::Stopped;
    if (eWait == Port1WaitAborted)
        return ESession::Aborted;
    return ESession::Running;
}

void CSerTlap1::SetLineRate(DWORD in_dwBaud)
{
    DCB dcb{};
    if (FAILED(Port1GetCommState(&dcb)))
        return;
    dcb.BaudRate = in_dwBaud;
    if (SUCCEEDED(Port1SetCommState(&dcb)))
        LogStatusDev("%s--SerTlap1Session - Line Rate = %lu", m_strLogName.c_str(), static_cast<unsigned long>(in_dwBaud));
}

// ---- Host side ---------------------------------------------------------------------------------

BOOL CSerTlap1::Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf)
{
    if (inout_pdwBuf == nullptr) {
        LogErrorDev("%s--SerTlap1Read - Invalid inout_pdwBuf", m_strLogName.c_str());
        return FALSE;
    }
    CCritSecLock lock(m_cs);
    const std::vector<BYTE>* pBlock = m_station.GetReadBlock();
    if (pBlock == nullptr) {
        LogErrorDev("%s--SerTlap1Read - Empty g_sqrpReadPending Buffer - Failed", m_strLogName.c_str());
        *inout_pdwBuf = 0;
        return FALSE;
    }
    const DWORD cbBlock = static_cast<DWORD>(pBlock->size());
    if (*inout_pdwBuf == 0) {
        // An empty block has nothing more to read: a reader that skips the read of 0 bytes
        // would otherwise find it at the head for ever.
        if (cbBlock == 0)
            m_station.ReleaseReadBlock();
        *inout_pdwBuf = cbBlock;
        return TRUE;
    }
    if (out_pbyBuf == nullptr) {
        LogErrorDev("%s--SerTlap1Read - Invalid out_pbyBuf", m_strLogName.c_str());
        *inout_pdwBuf = 0;
        return FALSE;
    }
    if (*inout_pdwBuf < cbBlock) {
        LogErrorDev("%s--SerTlap1Read - Read %lu, *inout_pdwBuf = %lu - Failed", m_strLogName.c_str(),
                    static_cast<unsigned long>(cbBlock), static_cast<unsigned long>(*inout_pdwBuf));
        *inout_pdwBuf = 0;
        return FALSE;
    }
    std::copy(pBlock->begin(), pBlock->end(), out_pbyBuf);
    *inout_pdwBuf = cbBlock;
    m_station.ReleaseReadBlock();
    return TRUE;
}

BOOL CSerTlap1::Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf)
{
    if (in_pbyBuf == nullptr) {
        LogErrorDev("%s--SerTlap1Write - Invalid in_pbyBuf", m_strLogName.c_str());
        return FALSE;
    }
    if (inout_pdwBuf == nullptr) {
        LogErrorDev("%s--SerTlap1Write - Invalid inout_pdwBuf", m_strLogName.c_str());
        return FALSE;
    }
    CCritSecLock lock(m_cs);
    switch (m_station.Write({in_pbyBuf, *inout_pdwBuf})) {
    case EIrlapWrite::Queued:
        return TRUE;
    case EIrlapWrite::TooLarge:
        LogErrorDev("%s--SerTlap1Write - Invalid *inout_pdwBuf = %lu > max_I_xmit_size = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(*inout_pdwBuf), static_cast<unsigned long>(m_station.GetMaxInfoSize()));
        *inout_pdwBuf = m_station.GetMaxInfoSize();
        return FALSE;
    case EIrlapWrite::InUse:
        LogErrorDev("%s--SerTlap1Write - Empty g_sq_G_sir_outbound_q Buffer - Failed", m_strLogName.c_str());
        *inout_pdwBuf = 0;
        return FALSE;
    }
    return FALSE;
}

BOOL CSerTlap1::SetMaxBaudRate(DWORD in_dwBaud)
{
    CCritSecLock lock(m_cs);
    return m_station.SetMaxBaudRate(in_dwBaud);
}

DWORD CSerTlap1::GetCommRate()
{
    CCritSecLock lock(m_cs);
    return m_station.GetCommRate();
}

DWORD CSerTlap1::GetMaxInfoSize()
{
    CCritSecLock lock(m_cs);
    return m_station.GetMaxInfoSize();
}

} // namespace

BOOL SerTlap1Init(DWORD in_dwNumber, DWORD in_cbReceive, DWORD in_cbSend, IUsdEvent1Sink* in_pUsdEventQueue,
                  BOOL in_bDisableTimers, BOOL in_bZazodTesting, DWORD in_dwWatchdogMs) noexcept
{
    const std::string strLogName = MakeLogName(in_dwNumber);
    const char* const pszLog = strLogName.c_str();
    if (in_pUsdEventQueue == nullptr) {
        LogErrorDev("%s--SerTlap1Init - Invalid in_pUsdEventQueue Length", pszLog);
        return FALSE;
    }
    if (in_bDisableTimers != FALSE && in_bDisableTimers != TRUE) {
        LogErrorDev("%s--SerTlap1Init - Invalid in_bDisableTimers", pszLog);
        return FALSE;
    }
    if (in_bZazodTesting != FALSE && in_bZazodTesting != TRUE) {
        LogErrorDev("%s--SerTlap1Init - Invalid in_bZazodTesting", pszLog);
        return FALSE;
    }
    if (in_bDisableTimers)
        LogStatusDev("%s--SerTlap1Init - Timers Disabled", pszLog);
    if (in_bZazodTesting)
        LogStatusDev("%s--SerTlap1Init - Zazod Testing Enabled", pszLog);
    try {
        g_pEngine = std::make_unique<CSerTlap1>(in_dwNumber, in_cbReceive, in_cbSend, *in_pUsdEventQueue,
                                                in_bDisableTimers, in_bZazodTesting, in_dwWatchdogMs);
        return TRUE;
    } catch (const std::bad_alloc&) {
        LogErrorApi("%s--SerTlap1Init - new BYTE [%lu] Failed", pszLog, static_cast<unsigned long>(in_cbReceive));
        return FALSE;
    }
}

BOOL SerTlap1Session() noexcept
{
    return g_pEngine ? g_pEngine->Session() : FALSE;
}

void SerTlap1StopSession() noexcept
{
    if (g_pEngine)
        g_pEngine->Stop();
}

BOOL SerTlap1Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf) noexcept
{
    return g_pEngine ? g_pEngine->Read(out_pbyBuf, inout_pdwBuf) : FALSE;
}

BOOL SerTlap1Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf) noexcept
{
    return g_pEngine ? g_pEngine->Write(in_pbyBuf, inout_pdwBuf) : FALSE;
}

BOOL SerTlap1SetMaxBaudRate(DWORD in_dwBaud) noexcept
{
    return g_pEngine ? g_pEngine->SetMaxBaudRate(in_dwBaud) : FALSE;
}

DWORD SerTlap1GetCommRate() noexcept
{
    return g_pEngine ? g_pEngine->GetCommRate() : 0;
}

DWORD SerTlap1GetMaxInfoSize() noexcept
{
    return g_pEngine ? g_pEngine->GetMaxInfoSize() : 0;
}

BOOL SerTlap1Free() noexcept
{
    if (!g_pEngine)
        return FALSE;
    g_pEngine.reset();
    return TRUE;
}
