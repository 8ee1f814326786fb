// A pseudo-terminal in the place of a serial port, for tests that need the far side of a line.
// The port's name leads to the slave side through the test's device folder ($ORV_ROOT/dev/, so a
// COrvTest must have set up the root); the test plays the far side on the master. A slave
// descriptor of its own (raw) stays open, so that the far side sees no hang-up while the port is
// closed and opened again.
//
// Pseudo-terminals keep the rate and the stop bits a port sets, but always read 8 data bits and no
// parity enable (the driver clears PARENB); odd, mark and space parity and the parity check
// survive as PARODD, CMSPAR and INPCK. They have no line timing and no error counters.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <termios.h>

#include <span>
#include <string>
#include <vector>

class COrvPty {
public:
    explicit COrvPty(const std::string& strPortName);

    int Master() const { return m_fdMaster.Get(); }
    // The line settings as the far side reads them (tcgetattr on the master).
    termios LineSettings() const;
    // The far side hangs up.
    void CloseMaster() { m_fdMaster.Reset(); }

    // Writes every byte, waiting while the line is full; fails the test after 10 s.
    void Send(std::span<const BYTE> abyData) const;
    // The next cb bytes from the port, or fewer when they do not come within iTimeoutMs.
    std::vector<BYTE> Receive(size_t cb, int iTimeoutMs = 10000) const;
    // Whether a byte from the port arrives within iTimeoutMs.
    bool Readable(int iTimeoutMs) const;

private:
    CUniqueFd m_fdMaster;   // non-blocking
    CUniqueFd m_fdSlave;
};
