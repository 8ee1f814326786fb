// The appliance's side of the IrDA stand-in: a Unix stream socket in the runtime folder's irda/,
// named by the service ("OBEX:KESTA") where the layer publishes it (OrvIrdaServicePath), played as
// the appliance reaches the service over the air. Each block is one write; the answer is read as
// it comes.
#pragma once

#include "Link.h"

#include <orv/platform/UniqueFd.h>

namespace appliance {

class CTranscript;

struct IrdaOptions {
    std::string strService = "OBEX:KESTA";
    DWORD msReach = 10000;          // how long connecting is tried while nobody listens yet
    LinkFaults faults;
};

class CIrdaLink final : public IObexLink {
public:
    static constexpr DWORD CB_MAX_BLOCK = 4096;   // the largest receive of the other side

    CIrdaLink(const IrdaOptions& options, CTranscript& transcript);

    void Open() override;
    DWORD MaxBlock() const override { return CB_MAX_BLOCK; }
    void SendBlock(std::span<const BYTE> abyBlock) override;
    Bytes Receive(Deadline deadline) override;
    void Close() override;
    const LinkStats& Stats() const override { return m_stats; }

private:
    const IrdaOptions m_options;
    CTranscript& m_transcript;
    CUniqueFd m_fd;
    LinkStats m_stats;
};

} // namespace appliance
