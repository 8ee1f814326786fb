// The appliance's side of the serial line for the tests, written apart from the system's SIR code
// (its own bitwise CRC, escaping and frame reader), so that a fault both would share shows: the
// primary station that the tests play over a pseudo-terminal.
#pragma once

#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include "IrlapTestSupport.h"

#include <optional>

// The FCS as sent after a frame: the one's complement of the CRC-16/X-25, low byte first.
Bytes SirLineFcs(const Bytes& frame);
// BOF 0xC0 (after one extra BOF), the frame and its FCS escaped, EOF 0xC1.
Bytes SirLineWrap(const Bytes& frame);

// The primary station on the far side of the pseudo-terminal.
class CSirPrimary {
public:
    explicit CSirPrimary(const COrvPty& pty) : m_pty(pty) {}

    void Send(const Bytes& frame) const { m_pty.Send(SirLineWrap(frame)); }
    void SendLine(const Bytes& line) const { m_pty.Send(line); }
    // The next frame from the station, its FCS checked (a bad one fails the test) and removed;
    // nothing when none comes within iTimeoutMs.
    std::optional<Bytes> Receive(int iTimeoutMs = ORV_TEST_WAIT_MS);
    // Sends a command and expects exactly these frames as its answer, in order.
    void Exchange(const Bytes& command, const std::vector<Bytes>& answers);

private:
    const COrvPty& m_pty;
    Bytes m_line;   // received, not yet taken
};
