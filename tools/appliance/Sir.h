// SIR framing of IrLAP frames on a serial line: a frame (address, control, information) gets its
// check sequence, every 0xC0, 0xC1 and 0x7D in it is sent as 0x7D and the byte XOR 0x20, and the
// whole lies between a BOF (0xC0, repeated for extra BOFs) and an EOF (0xC1). The receiver takes
// the line's bytes one at a time and hands out the frames it finds, each with its check verdict.
#pragma once

#include "Bytes.h"

namespace appliance {

constexpr BYTE SIR_BOF = 0xC0;
constexpr BYTE SIR_EOF = 0xC1;
constexpr BYTE SIR_ESCAPE = 0x7D;
constexpr BYTE SIR_ESCAPE_XOR = 0x20;

// The frame followed by its check sequence, low byte first.
Bytes WithFcs(std::span<const BYTE> abyFrame);

// A frame with its check sequence already appended, stuffed and put between BOFs and an EOF.
Bytes SirStuff(std::span<const BYTE> abyFrameAndFcs, DWORD nExtraBofs = 0);

// Both steps: what goes on the line for a frame.
Bytes SirWrap(std::span<const BYTE> abyFrame, DWORD nExtraBofs = 0);

struct SirFrame {
    Bytes abyFrame;          // address, control, information; the check sequence removed
    bool bGood = false;      // false: the check failed or the frame was shorter than 4 bytes
};

class CSirReceiver {
public:
    // Frames longer than this (check sequence included) are dropped as they overflow.
    static constexpr size_t CB_MAX_FRAME = 4104;

    // Feeds received bytes; every frame they complete is appended to out_aFrames.
    void Feed(std::span<const BYTE> aby, std::vector<SirFrame>& out_aFrames);

    DWORD AbortedFrames() const { return m_nAborted; }

private:
    // Waiting: outside a frame; Begin: after a BOF; Inside: after a frame byte; Escaping: after
    // 0x7D. A BOF anywhere starts the frame again (counting an aborted one when bytes were lost),
    // 0x7D then EOF aborts, an EOF inside ends the frame.
    enum class EState { Waiting, Begin, Inside, Escaping };

    void Store(BYTE by);
    void Complete(std::vector<SirFrame>& out_aFrames);

    EState m_eState = EState::Waiting;
    Bytes m_abyFrame;
    DWORD m_nAborted = 0;
};

} // namespace appliance
