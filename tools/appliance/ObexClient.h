// The OBEX client's conversation over a link: each request is cut into blocks (the link's largest,
// or chosen sizes in turn), and the answer is gathered until its declared length has arrived.
#pragma once

#include "Link.h"

#include <optional>

namespace appliance {

class CTranscript;

class CObexClient {
public:
    // acbBlocks: cut every packet into blocks of these sizes, in turn, none larger than the link
    // takes; empty: blocks as large as the link takes.
    CObexClient(IObexLink& link, CTranscript& transcript, std::vector<DWORD> acbBlocks);

    void Send(const Bytes& abyPacket, const std::string& strWhat);
    // The whole answer; none when it did not come before the deadline.
    std::optional<Bytes> ReadAnswer(Deadline deadline);

private:
    IObexLink& m_link;
    CTranscript& m_transcript;
    const std::vector<DWORD> m_acbBlocks;
};

} // namespace appliance
