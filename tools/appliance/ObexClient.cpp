/*
 * Carries the OBEX exchange over an IObexLink. Send records a packet in the transcript and then
 * writes it in blocks. ReadAnswer gathers received pieces until the length in bytes 1 and 2 has
 * arrived, then records the answer, or records a problem when the link goes quiet partway through.
 */
#include "ObexClient.h"

#include "ObexPackets.h"
#include "Transcript.h"

namespace appliance {

CObexClient::CObexClient(IObexLink& link, CTranscript& transcript, std::vector<DWORD> acbBlocks)
    : m_link(link), m_transcript(transcript), m_acbBlocks(std::move(acbBlocks))
{
}

void CObexClient::Send(const Bytes& abyPacket, const std::string& strWhat)
{
    m_transcript.Sent(ELayer::Obex, strWhat, abyPacket);
    const std::span<const BYTE> aby(abyPacket);
    size_t iBlock = 0;
    for (size_t i = 0; i < aby.size(); ++iBlock) {
        size_t cbBlock = m_link.MaxBlock();
        // The chosen sizes cycle by block index and can only make a block smaller than the link's
        // largest: with sizes {1, 2} and a link taking 64, a 5-byte packet goes out as 1, 2, 1, 1.
        if (!m_acbBlocks.empty() && m_acbBlocks[iBlock % m_acbBlocks.size()] < cbBlock)
            cbBlock = m_acbBlocks[iBlock % m_acbBlocks.size()];
        if (cbBlock > aby.size() - i)
            cbBlock = aby.size() - i;
        m_link.SendBlock(aby.subspan(i, cbBlock));
        i += cbBlock;
    }
}

std::optional<Bytes> CObexClient::ReadAnswer(Deadline deadline)
{
    Bytes abyAnswer;
    while (abyAnswer.size() < 3 || abyAnswer.size() < ObexDeclaredLength(abyAnswer)) {
        const Bytes aby = m_link.Receive(deadline);
        if (aby.empty()) {
            if (!abyAnswer.empty())
                m_transcript.Problem("an answer cut short: " + Hex(abyAnswer));
            return std::nullopt;
        }
        AppendBytes(abyAnswer, aby);
        // A declared length under 3 could never be reached by the loop's test, so gathering stops
        // and the packet goes to the parser as it is.
        if (abyAnswer.size() >= 3 && ObexDeclaredLength(abyAnswer) < 3)
            break;   // a length that cannot be: the parser says so
    }
    m_transcript.Received(ELayer::Obex, "answer", abyAnswer);
    return abyAnswer;
}

} // namespace appliance
