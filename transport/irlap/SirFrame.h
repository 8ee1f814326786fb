// The asynchronous serial-infrared (SIR) framing of IrLAP frames over the serial cable, and the
// 16-bit frame check sequence (FCS) that travels inside it. The link engine wraps every frame it
// sends with SirWrap and unwraps the received bytes with CSirUnwrapper.
//
// On the line a frame is: extra BOFs (0xC0), the BOF 0xC0, the frame's bytes and its FCS (low byte
// first) with 0xC0, 0xC1 and 0x7D each sent as 0x7D and the byte XOR 0x20, then the EOF 0xC1.
// The FCS is the HDLC one (CRC-16/X-25: reflected polynomial 0x8408, initial value 0xFFFF, the
// one's complement sent); over a frame and its FCS the CRC leaves the residue 0xF0B8.
#pragma once

#include <orv/platform/Types.h>

#include <span>
#include <string>
#include <vector>

constexpr BYTE SIR_BOF = 0xC0;
constexpr BYTE SIR_EOF = 0xC1;
constexpr BYTE SIR_ESCAPE = 0x7D;
constexpr BYTE SIR_ESCAPE_XOR = 0x20;
constexpr size_t SIR_EXTRA_BOFS = 1;   // before the BOF of every frame
constexpr size_t SIR_FCS_SIZE = 2;
constexpr WORD SIR_FCS_INIT = 0xFFFF;
constexpr WORD SIR_FCS_GOOD = 0xF0B8;

// The CRC of in_data continued from in_wFcs (SIR_FCS_INIT for a frame's first byte).
WORD SirFcsUpdate(WORD in_wFcs, std::span<const BYTE> in_data) noexcept;

// Whether a received frame (address, control, information, FCS) carries a good FCS.
bool SirFcsGood(std::span<const BYTE> in_frameWithFcs) noexcept;

// The most line bytes a frame of in_cbFrame bytes (without its FCS) can take when every byte and
// the FCS need escaping.
constexpr size_t SirMaxWrappedSize(size_t in_cbFrame)
{
    return SIR_EXTRA_BOFS + 1 + 2 * (in_cbFrame + SIR_FCS_SIZE) + 1;
}

// Whether the frame ends its transmission: the last one carries the poll/final bit, the others
// have it cleared.
enum class ESirFinal { No, Yes };

// Wraps a frame of at least address and control into out_line, which holds at least
// SirMaxWrappedSize(in_frame.size()) bytes, with the FCS over the frame as sent. Returns the
// number of line bytes.
size_t SirWrap(std::span<const BYTE> in_frame, ESirFinal in_eFinal, std::span<BYTE> out_line) noexcept;

// Takes received line bytes one at a time and collects the frame between a BOF and an EOF,
// escapes removed, FCS kept. A frame cut short (a BOF inside it, an escape followed by a BOF or
// an EOF) or longer than the capacity is dropped, logged and counted; bytes outside frames are
// ignored. The frame's buffer is allocated once, at construction.
class CSirUnwrapper {
public:
    // in_strLogName: the link engine's log name, for the "%s--" texts. in_cbCapacity: the
    // largest frame taken, FCS included.
    CSirUnwrapper(std::string in_strLogName, size_t in_cbCapacity);

    // True when the byte completed a frame; Frame() holds it until the next byte.
    bool Feed(BYTE in_by);
    std::span<const BYTE> Frame() const { return m_vbyFrame; }
    // Frames dropped since construction because they were cut short or too long.
    DWORD AbortedFrames() const { return m_dwAborted; }

private:
    // Named as the engine's log texts name them.
    enum class EState { Waiting, Begining, Inside, Escaping };

    enum class EAbort { BofInFrame, BofAfterEscape, EofAfterEscape, TooLong };

    void Store(BYTE in_by);
    void Abort(EAbort in_eAbort);

    const std::string m_strLogName;
    const size_t m_cbCapacity;
    std::vector<BYTE> m_vbyFrame;
    EState m_eState = EState::Waiting;
    DWORD m_dwAborted = 0;
};
