/*
 * Frames IrLAP frames for the serial line and takes them apart again, with a table-driven
 * reflected CRC-16 as the FCS. SirWrap sets or clears the poll/final bit first, then computes the
 * FCS over the frame as sent and escapes every frame and FCS byte. CSirUnwrapper is a
 * byte-at-a-time state machine. Feed moves through Waiting, Begining, Inside and Escaping, Store
 * appends within the capacity, and Abort logs, counts, clears the buffer and picks where to
 * resume. A completed frame stays in the buffer until a later BOF starts the next one.
 */
#include "transport/irlap/SirFrame.h"

#include "common/LogClient.h"

#include <array>
#include <cassert>
#include <utility>

namespace {

constexpr BYTE PF_BIT = 0x10;   // poll/final bit of the control byte

// Each entry is one byte's CRC after eight shift steps, so SirFcsUpdate handles a byte per lookup.
// For i = 1 the steps give 0x8408, 0x4204, 0x2102, 0x1081, 0x8C48, 0x4624, 0x2312 and finally
// 0x1189.
constexpr std::array<WORD, 256> MakeFcsTable()
{
    std::array<WORD, 256> awTable{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned u = i;
        for (int iBit = 0; iBit < 8; ++iBit)
            u = (u & 1) != 0 ? (u >> 1) ^ 0x8408 : u >> 1;
        awTable[i] = static_cast<WORD>(u);
    }
    return awTable;
}

constexpr std::array<WORD, 256> FCS_TABLE = MakeFcsTable();

bool NeedsEscape(BYTE in_by)
{
    return in_by == SIR_BOF || in_by == SIR_EOF || in_by == SIR_ESCAPE;
}

} // namespace

WORD SirFcsUpdate(WORD in_wFcs, std::span<const BYTE> in_data) noexcept
{
    WORD wFcs = in_wFcs;
    for (const BYTE by : in_data)
        wFcs = static_cast<WORD>((wFcs >> 8) ^ FCS_TABLE[(wFcs ^ by) & 0xFF]);
    return wFcs;
}

bool SirFcsGood(std::span<const BYTE> in_frameWithFcs) noexcept
{
    // Over a frame and its complemented FCS the CRC leaves the fixed residue, not zero. Anything
    // shorter than the FCS fails.
    return in_frameWithFcs.size() >= SIR_FCS_SIZE && SirFcsUpdate(SIR_FCS_INIT, in_frameWithFcs) == SIR_FCS_GOOD;
}

size_t SirWrap(std::span<const BYTE> in_frame, ESirFinal in_eFinal, std::span<BYTE> out_line) noexcept
{
    assert(in_frame.size() >= 2 && out_line.size() >= SirMaxWrappedSize(in_frame.size()));
    size_t ib = 0;
    auto put = [&](BYTE by) {
        if (NeedsEscape(by)) {
            out_line[ib++] = SIR_ESCAPE;
            by ^= SIR_ESCAPE_XOR;
        }
        out_line[ib++] = by;
    };
    for (size_t i = 0; i < SIR_EXTRA_BOFS + 1; ++i)
        out_line[ib++] = SIR_BOF;

    // The caller's frame is left unchanged. Only this copy of the control byte carries the chosen
    // poll/final bit, and the FCS covers it.
    const BYTE byControl =
        in_eFinal == ESirFinal::Yes ? in_frame[1] | PF_BIT : static_cast<BYTE>(in_frame[1] & ~PF_BIT);
    WORD wFcs = SirFcsUpdate(SIR_FCS_INIT, in_frame.first(1));
    wFcs = SirFcsUpdate(wFcs, {&byControl, 1});
    wFcs = static_cast<WORD>(~SirFcsUpdate(wFcs, in_frame.subspan(2)));
    put(in_frame[0]);
    put(byControl);
    for (const BYTE by : in_frame.subspan(2))
        put(by);
    put(static_cast<BYTE>(wFcs & 0xFF));
    put(static_cast<BYTE>(wFcs >> 8));
    // The EOF goes out unescaped. A two-byte frame with nothing to escape takes 2 BOFs, 2 bytes, 2
    // FCS bytes and the EOF: 7 bytes.
    out_line[ib++] = SIR_EOF;
    return ib;
}

CSirUnwrapper::CSirUnwrapper(std::string in_strLogName, size_t in_cbCapacity)
    : m_strLogName(std::move(in_strLogName)), m_cbCapacity(in_cbCapacity)
{
    m_vbyFrame.reserve(m_cbCapacity);
}

bool CSirUnwrapper::Feed(BYTE in_by)
{
    switch (m_eState) {
    case EState::Waiting:
        if (in_by == SIR_BOF) {
            m_vbyFrame.clear();
            m_eState = EState::Begining;
        }
        return false;
    case EState::Begining:
        // An EOF straight after the BOF ends an empty frame quietly, without counting an abort.
        if (in_by == SIR_ESCAPE)
            m_eState = EState::Escaping;
        else if (in_by == SIR_EOF)   // an empty frame
            m_eState = EState::Waiting;
        else if (in_by != SIR_BOF)   // extra BOFs are passed over
            Store(in_by);
        return false;
    case EState::Inside:
        if (in_by == SIR_ESCAPE) {
            m_eState = EState::Escaping;
        } else if (in_by == SIR_BOF) {
            // Abort resumes in Begining, so this BOF opens the next frame.
            Abort(EAbort::BofInFrame);
        } else if (in_by == SIR_EOF) {
            m_eState = EState::Waiting;
            // The frame still holds its FCS, for SirFcsGood to check.
            return true;
        } else {
            Store(in_by);
        }
        return false;
    case EState::Escaping:
        // A BOF here starts the next frame, as it does inside one: the sender gave this one up.
        if (in_by == SIR_BOF)
            Abort(EAbort::BofAfterEscape);
        else if (in_by == SIR_EOF)
            Abort(EAbort::EofAfterEscape);
        else
            Store(in_by ^ SIR_ESCAPE_XOR);
        return false;
    }
    return false;
}

void CSirUnwrapper::Store(BYTE in_by)
{
    // The check comes before push_back, so the buffer never grows past what the constructor
    // reserved.
    if (m_vbyFrame.size() == m_cbCapacity) {
        Abort(EAbort::TooLong);
        return;
    }
    m_vbyFrame.push_back(in_by);
    m_eState = EState::Inside;
}

void CSirUnwrapper::Abort(EAbort in_eAbort)
{
    const char* const pszLog = m_strLogName.c_str();
    // BOF aborts resume in Begining because that BOF has already been consumed. An EOF after an
    // escape, or an overlong frame, waits for a fresh BOF, which skips the rest of the long frame.
    EState eNext = EState::Begining;
    switch (in_eAbort) {
    case EAbort::BofInFrame:
        LogWarningDev("%s--INSIDE - BOF Inside Frame - Aborting", pszLog);
        break;
    case EAbort::BofAfterEscape:
        LogWarningDev("%s--ESCAPING - BOF After Escape - Aborting", pszLog);
        break;
    case EAbort::EofAfterEscape:
        LogWarningDev("%s--ESCAPING - EOF After Escape - Aborting", pszLog);
        eNext = EState::Waiting;
        break;
    case EAbort::TooLong:
        // Only a frame already holding bytes can be too long: never in BEGINING.
        if (m_eState == EState::Escaping)
            LogWarningDev("%s--ESCAPING - Exceeded Buffer Length - Aborting", pszLog);
        else
            LogWarningDev("%s--INSIDE - Exceeded Buffer Length - Aborting", pszLog);
        eNext = EState::Waiting;
        break;
    }
    ++m_dwAborted;
    m_vbyFrame.clear();
    m_eState = eNext;
}
