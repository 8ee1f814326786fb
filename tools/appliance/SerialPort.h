// A serial line opened with termios: a device (a USB adapter, a pseudo-terminal's end), or a
// pseudo-terminal pair made here whose other end a symbolic link names, for the system to open as
// its port. Raw 8-bit bytes, no parity, no flow control; the rate and stop bits are set by the
// protocol in use.
//
// On the master side of a pseudo-terminal the line settings are the slave's, that is the
// system's port: there the rate is only kept for the timing, and the settings are left alone.
#pragma once

#include "Link.h"

#include <orv/platform/UniqueFd.h>

namespace appliance {

enum class EStopBits { One, Two };

class CSerialPort {
public:
    // Throws CLinkError when the path is no terminal or cannot be opened.
    static CSerialPort Open(const std::string& strPath);
    // Makes a pseudo-terminal pair and a symbolic link strLink to its far end; the port is the near
    // end. The far end stays open here too (raw), so the line never hangs up while the system
    // closes and opens its port again. The link is removed with the port.
    static CSerialPort CreatePty(const std::string& strLink);
    // Plays on a descriptor the caller keeps (for instance a test's pseudo-terminal master); the
    // port works on a duplicate of its own.
    static CSerialPort Adopt(int fd);

    CSerialPort(CSerialPort&& other) noexcept;
    CSerialPort& operator=(CSerialPort&&) = delete;
    CSerialPort(const CSerialPort&) = delete;
    ~CSerialPort();

    void SetLine(DWORD dwRate, EStopBits eStopBits = EStopBits::One);
    DWORD Rate() const { return m_dwRate; }

    // Milliseconds the line needs for cb bytes at the current rate (10 bits a byte).
    DWORD TransmitMs(size_t cb) const;

    void Write(std::span<const BYTE> aby);
    // What arrives before the deadline (as soon as anything does); empty at the deadline.
    Bytes Read(Deadline deadline);
    // Waits (up to 2 s) until what was written has left: on a pseudo-terminal pair made here,
    // until the far end has read it, since closing the near end throws away what it has not.
    void Drain();
    // On a pseudo-terminal pair made here: drops what was sent and not yet read at the far end, as
    // a cable loses what it carries while nobody listens.
    void DiscardUnheard();

private:
    explicit CSerialPort(CUniqueFd fd);

    CUniqueFd m_fd;
    bool m_bPtyMaster = false;   // the line settings belong to the far end
    CUniqueFd m_fdFarEnd;        // pseudo-terminal pairs only
    std::string m_strLink;       // pseudo-terminal pairs only
    DWORD m_dwRate = 0;
};

} // namespace appliance
