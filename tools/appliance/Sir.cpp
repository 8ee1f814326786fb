/*
 * Frames IrLAP frames for the line and recovers them from received bytes. Sending appends the
 * check sequence, then stuffs. CSirReceiver keeps its state and the partial frame between Feed
 * calls, so a frame split across reads is joined. Store and Complete are the only places the
 * partial frame grows or is handed out.
 */
#include "Sir.h"

#include "Fcs16.h"

namespace appliance {

Bytes WithFcs(std::span<const BYTE> abyFrame)
{
    Bytes aby(abyFrame.begin(), abyFrame.end());
    const WORD wFcs = Fcs16(abyFrame);
    aby.push_back(static_cast<BYTE>(wFcs));
    aby.push_back(static_cast<BYTE>(wFcs >> 8));
    return aby;
}

Bytes SirStuff(std::span<const BYTE> abyFrameAndFcs, DWORD nExtraBofs)
{
    // One BOF plus the extras; each escaped byte becomes two, so 0xC0 goes out as 0x7D 0xE0.
    Bytes aby(nExtraBofs + 1, SIR_BOF);
    for (const BYTE by : abyFrameAndFcs) {
        if (by == SIR_BOF || by == SIR_EOF || by == SIR_ESCAPE) {
            aby.push_back(SIR_ESCAPE);
            aby.push_back(by ^ SIR_ESCAPE_XOR);
        } else {
            aby.push_back(by);
        }
    }
    aby.push_back(SIR_EOF);
    return aby;
}

Bytes SirWrap(std::span<const BYTE> abyFrame, DWORD nExtraBofs)
{
    return SirStuff(WithFcs(abyFrame), nExtraBofs);
}

void CSirReceiver::Feed(std::span<const BYTE> aby, std::vector<SirFrame>& out_aFrames)
{
    for (const BYTE by : aby) {
        if (by == SIR_BOF) {
            // A BOF in Begin or Waiting counts nothing, so the extra BOFs before a frame are
            // harmless.
            if (m_eState == EState::Inside || m_eState == EState::Escaping)
                ++m_nAborted;
            m_abyFrame.clear();
            m_eState = EState::Begin;
            continue;
        }
        switch (m_eState) {
        case EState::Waiting:
            break;
        case EState::Begin:
        case EState::Inside:
            if (by == SIR_EOF) {
                // An EOF right after a BOF carries no bytes and yields no frame.
                if (m_eState == EState::Inside)
                    Complete(out_aFrames);
                m_eState = EState::Waiting;
            } else if (by == SIR_ESCAPE) {
                m_eState = EState::Escaping;
            } else {
                Store(by);
            }
            break;
        case EState::Escaping:
            if (by == SIR_EOF) {
                ++m_nAborted;
                m_eState = EState::Waiting;
            } else {
                Store(by ^ SIR_ESCAPE_XOR);
            }
            break;
        }
    }
}

void CSirReceiver::Store(BYTE by)
{
    // After an overflow the state is Waiting, so the rest of that frame is skipped until the next
    // BOF.
    if (m_abyFrame.size() == CB_MAX_FRAME) {
        ++m_nAborted;
        m_eState = EState::Waiting;
        return;
    }
    m_abyFrame.push_back(by);
    m_eState = EState::Inside;
}

void CSirReceiver::Complete(std::vector<SirFrame>& out_aFrames)
{
    SirFrame frame;
    // The check run over the frame and its own check sequence gives the fixed good residue; 4
    // bytes is the least for address, control and the sequence.
    frame.bGood = m_abyFrame.size() >= 4 && Fcs16Update(FCS16_INITIAL, m_abyFrame) == FCS16_GOOD;
    if (m_abyFrame.size() >= 2)
        m_abyFrame.resize(m_abyFrame.size() - 2);
    frame.abyFrame = std::move(m_abyFrame);
    // A moved-from vector holds unspecified contents, so the buffer is cleared for the next frame.
    m_abyFrame.clear();
    out_aFrames.push_back(std::move(frame));
}

} // namespace appliance
