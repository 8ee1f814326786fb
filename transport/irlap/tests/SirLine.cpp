/*
 * Implements the test's own side of the line: a bitwise CRC, the wrapping, and CSirPrimary's frame
 * reader. Receive collects pseudo-terminal bytes in m_line and cuts one frame at a time from it.
 * Bytes after that frame stay in m_line for the next Receive or Exchange.
 */
#include "SirLine.h"

#include <orv/platform/Time.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

WORD Crc(const Bytes& data)
{
    // This is the reflected CRC-16 with polynomial 0x8408 and start value 0xFFFF, computed one bit
    // at a time with a right shift.
    WORD w = 0xFFFF;
    for (const BYTE by : data) {
        w ^= by;
        for (int iBit = 0; iBit < 8; ++iBit)
            w = (w & 1) != 0 ? static_cast<WORD>((w >> 1) ^ 0x8408) : static_cast<WORD>(w >> 1);
    }
    return w;
}

} // namespace

Bytes SirLineFcs(const Bytes& frame)
{
    // The CRC is complemented, then split low byte first.
    const WORD w = static_cast<WORD>(~Crc(frame));
    return {static_cast<BYTE>(w & 0xFF), static_cast<BYTE>(w >> 8)};
}

Bytes SirLineWrap(const Bytes& frame)
{
    Bytes line = {0xC0, 0xC0};
    for (const BYTE by : Cat({frame, SirLineFcs(frame)})) {
        // Only these three bytes are escaped; 0x10 goes out as it is.
        if (by == 0xC0 || by == 0xC1 || by == 0x7D)
            line.insert(line.end(), {0x7D, static_cast<BYTE>(by ^ 0x20)});
        else
            line.push_back(by);
    }
    line.push_back(0xC1);
    return line;
}

std::optional<Bytes> CSirPrimary::Receive(int iTimeoutMs)
{
    const ULONGLONG ullEnd = GetTickCount64() + static_cast<ULONGLONG>(iTimeoutMs);
    for (;;) {
        // A frame: a BOF, bytes, an EOF. What comes before the last BOF ahead of it is dropped.
        const auto itEof = std::find(m_line.begin(), m_line.end(), BYTE{0xC1});
        if (itEof != m_line.end()) {
            // Searching backwards from the EOF finds the nearest BOF before it. base() points just
            // past that BOF.
            const auto itBof = std::find(std::make_reverse_iterator(itEof), m_line.rend(), BYTE{0xC0});
            Bytes frame;
            bool bEscaped = false;
            for (auto it = itBof.base(); it != itEof; ++it) {
                // The escape byte itself is dropped, and the byte after it is XORed with 0x20, so
                // 7D E0 gives C0.
                if (*it == 0x7D) {
                    bEscaped = true;
                    continue;
                }
                frame.push_back(bEscaped ? static_cast<BYTE>(*it ^ 0x20) : *it);
                bEscaped = false;
            }
            // When no BOF was found, itBof is rend(), base() is begin(), and the loop above ran
            // over the whole buffer.
            const bool bFramed = itBof != m_line.rend();
            // Everything through the EOF is erased even when the frame is rejected, so the same
            // EOF is not found again.
            m_line.erase(m_line.begin(), itEof + 1);
            // The frame needs two FCS bytes and at least two more bytes.
            if (!bFramed || frame.size() < 4) {
                ADD_FAILURE() << "an EOF without a frame before it";
                return std::nullopt;
            }
            const Bytes fcs(frame.end() - 2, frame.end());
            frame.resize(frame.size() - 2);
            // This is EXPECT, not ASSERT, so a bad FCS fails the test but the frame is still
            // returned.
            EXPECT_EQ(SirLineFcs(frame), fcs) << "the station's FCS";
            return frame;
        }
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullEnd)
            return std::nullopt;
        // The wait is bounded by the time left. If nothing becomes readable, the loop goes back to
        // the deadline check.
        if (!m_pty.Readable(static_cast<int>(ullEnd - ullNow)))
            continue;
        BYTE aby[4096];
        const ssize_t cb = read(m_pty.Master(), aby, sizeof aby);
        // A read that returns zero or an error adds nothing, and the loop waits again until the
        // deadline.
        if (cb > 0)
            m_line.insert(m_line.end(), aby, aby + cb);
    }
}

void CSirPrimary::Exchange(const Bytes& command, const std::vector<Bytes>& answers)
{
    Send(command);
    for (const Bytes& answer : answers) {
        // The ASSERT leaves Exchange at the first missing answer, so the later answers are not
        // waited for.
        const std::optional<Bytes> frame = Receive();
        ASSERT_TRUE(frame.has_value()) << "no answer";
        EXPECT_EQ(*frame, answer);
    }
}
