/*
 * Tests the SIR framing code: the FCS, wrapping a frame into line bytes, and the byte-at-a-time
 * unwrapper with its abort count and log lines. Wrap sizes a buffer for the worst case and trims
 * it to what SirWrap wrote. Unwrap feeds the line one byte at a time and keeps each frame that
 * Feed reports. The round-trip test reuses one unwrapper across every round, so it also shows that
 * the unwrapper starts fresh after each completed frame.
 */
#include "transport/irlap/SirFrame.h"

#include "IrlapTestSupport.h"
#include "LoggedTest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every unwrapper here is made with this name, and each expected log line in the cases begins with
// it.
constexpr const char* LOG_NAME = "Hdlc_ser_tlap1(1)";

Bytes Wrap(const Bytes& frame, ESirFinal eFinal)
{
    // The buffer is sized for the worst case so SirWrap has room, then cut down to the count it
    // returns.
    Bytes line(SirMaxWrappedSize(frame.size()));
    line.resize(SirWrap(frame, eFinal, line));
    return line;
}

// The frames an unwrapper of the capacity makes of the bytes, in order.
std::vector<Bytes> Unwrap(CSirUnwrapper& unwrapper, const Bytes& line)
{
    std::vector<Bytes> frames;
    for (const BYTE by : line) {
        // Frame() is read only when Feed reports a finished frame, and it is copied into the list
        // right away.
        if (unwrapper.Feed(by))
            frames.emplace_back(unwrapper.Frame().begin(), unwrapper.Frame().end());
    }
    return frames;
}

} // namespace

class SirFrame : public CLoggedTest {};

// The oracles are the published CRC-16/X-25 check value and the HDLC good-FCS residue.
TEST_F(SirFrame, FcsIsTheHdlcOneWithItsPublishedCheckValue)
{
    const Bytes digits = Text("123456789");
    // The register is complemented before the compare, because the check value is taken of the
    // complemented CRC.
    EXPECT_EQ(static_cast<WORD>(~SirFcsUpdate(SIR_FCS_INIT, digits)), 0x906E);
    // The FCS goes low byte first, so 0x906E is appended as 6E 90, and the whole must give the
    // good residue.
    const Bytes withFcs = Cat({digits, {0x6E, 0x90}});
    EXPECT_TRUE(SirFcsGood(withFcs));
    for (size_t i = 0; i < withFcs.size(); ++i) {
        Bytes changed = withFcs;
        // One bit is flipped in each byte in turn, including both FCS bytes, and every such change
        // must be caught.
        changed[i] ^= 0x04;
        EXPECT_FALSE(SirFcsGood(changed)) << "byte " << i << " changed";
    }
    // A single byte is shorter than the two FCS bytes, and it must be reported as bad.
    EXPECT_FALSE(SirFcsGood(Bytes{0xB8})) << "shorter than an FCS";
}

// Line bytes worked out by hand with a bitwise CRC, not with the table the code uses.
TEST_F(SirFrame, WrapEscapesAndSetsTheFinalBitOnlyWhenAsked)
{
    struct Case { const char* pszName; Bytes frame; ESirFinal eFinal; Bytes line; };
    // The final bit is 0x10 of the second byte, so 01 becomes 11 when it is set and 10 becomes 00
    // when it is cleared. Each escape is 7D followed by the byte XOR 0x20: C0 gives 7D E0, C1
    // gives 7D E1, and 7D gives 7D 5D.
    const Case aCases[] = {
        {"RR, final", {0x6A, 0x01}, ESirFinal::Yes, {0xC0, 0xC0, 0x6A, 0x11, 0x6A, 0x96, 0xC1}},
        {"XID response, final", {0xFE, 0xAF, 0x01, 0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78, 0x01, 0x00, 0x00, 0x09},
         ESirFinal::Yes,
         {0xC0, 0xC0, 0xFE, 0xBF, 0x01, 0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78, 0x01, 0x00, 0x00, 0x09, 0xF3,
          0xC3, 0xC1}},
        {"BOF, EOF and escape in the data; final bit cleared", {0x6A, 0x10, 0xC0, 0xC1, 0x7D, 0x41}, ESirFinal::No,
         {0xC0, 0xC0, 0x6A, 0x00, 0x7D, 0xE0, 0x7D, 0xE1, 0x7D, 0x5D, 0x41, 0x9E, 0x21, 0xC1}},
        {"an FCS byte that needs escaping", {0x6A, 0x20, 0x04}, ESirFinal::Yes,
         {0xC0, 0xC0, 0x6A, 0x30, 0x04, 0x7D, 0x5D, 0x40, 0xC1}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Wrap(c.frame, c.eFinal), c.line);
    }
}

TEST_F(SirFrame, UnwrapperTakesFramesAndDropsBrokenOnes)
{
    struct Case {
        const char* pszName;
        Bytes line;
        std::vector<Bytes> frames;
        DWORD dwAborted;
        const char* pszLog;   // nullptr: none
        // The default of 16 is larger than every frame in the cases that leave it unset; only the
        // last three cases set a capacity.
        size_t cbCapacity = 16;
    };
    // With capacity 4, the fifth byte 65 overflows and the frame is dropped. With capacity 2, the
    // escaped 7D would be the third stored byte. A frame of 61 62 exactly fills capacity 2.
    const Case aCases[] = {
        {"extra BOFs before a frame are passed over", {0xC0, 0xC0, 0xC0, 0x61, 0x62, 0xC1}, {{0x61, 0x62}}, 0, nullptr},
        {"7D E0 stores C0; an escape may follow the BOF", {0xC0, 0x7D, 0x5D, 0x7D, 0xE0, 0xC1}, {{0x7D, 0xC0}}, 0,
         nullptr},
        {"bytes outside frames are ignored", {0x61, 0xC1, 0x62, 0xC0, 0x63, 0xC1, 0x64}, {{0x63}}, 0, nullptr},
        {"an empty frame is no frame", {0xC0, 0xC1, 0xC0, 0x61, 0xC1}, {{0x61}}, 0, nullptr},
        {"two frames back to back", {0xC0, 0x61, 0xC1, 0xC0, 0x62, 0xC1}, {{0x61}, {0x62}}, 0, nullptr},
        {"7D C1 drops the frame", {0xC0, 0x61, 0x7D, 0xC1, 0x62, 0xC1}, {}, 1,
         "Hdlc_ser_tlap1(1)--ESCAPING - EOF After Escape - Aborting"},
        {"a BOF inside a frame starts the next one", {0xC0, 0x61, 0x62, 0xC0, 0x63, 0xC1}, {{0x63}}, 1,
         "Hdlc_ser_tlap1(1)--INSIDE - BOF Inside Frame - Aborting"},
        {"so does a BOF after an escape", {0xC0, 0x61, 0x7D, 0xC0, 0x63, 0xC1}, {{0x63}}, 1,
         "Hdlc_ser_tlap1(1)--ESCAPING - BOF After Escape - Aborting"},
        {"a frame over the capacity is dropped, the next one taken",
         {0xC0, 0x61, 0x62, 0x63, 0x64, 0x65, 0xC1, 0xC0, 0x66, 0xC1}, {{0x66}}, 1,
         "Hdlc_ser_tlap1(1)--INSIDE - Exceeded Buffer Length - Aborting", 4},
        {"also when the byte over it was escaped", {0xC0, 0x61, 0x62, 0x7D, 0x5D, 0xC1}, {}, 1,
         "Hdlc_ser_tlap1(1)--ESCAPING - Exceeded Buffer Length - Aborting", 2},
        {"a frame of exactly the capacity is taken", {0xC0, 0x61, 0x62, 0xC1}, {{0x61, 0x62}}, 0, nullptr, 2},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case gets a new unwrapper so that its state and abort count do not carry over.
        CSirUnwrapper unwrapper(LOG_NAME, c.cbCapacity);
        EXPECT_EQ(Unwrap(unwrapper, c.line), c.frames);
        // Bytes outside frames and empty frames do not count as aborts; those cases expect 0.
        EXPECT_EQ(unwrapper.AbortedFrames(), c.dwAborted);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
        }
    }
}

// Frames full of the bytes that need escaping come back whole, the FCS good, within the worst-case
// size, with the final bit as asked.
TEST_F(SirFrame, WrappedFramesUnwrapToThemselves)
{
    // The fixed seed makes every run draw the same frames.
    std::mt19937 random(7);
    // These are the three framing bytes plus the final bit 0x10.
    const BYTE abySpecial[] = {0xC0, 0xC1, 0x7D, 0x10};
    // The largest frame has 2 + 1024 = 1026 bytes, and its two FCS bytes make 1028, which exactly
    // fills the capacity.
    CSirUnwrapper unwrapper(LOG_NAME, 1028);
    for (int iRound = 0; iRound < 200; ++iRound) {
        // Frames are at least 2 bytes long so that byte 1, which holds the final bit, exists.
        Bytes frame(2 + random() % 1025);
        for (BYTE& by : frame)
            by = random() % 3 == 0 ? abySpecial[random() % 4] : static_cast<BYTE>(random());
        const ESirFinal eFinal = iRound % 2 == 0 ? ESirFinal::Yes : ESirFinal::No;
        const Bytes line = Wrap(frame, eFinal);
        ASSERT_LE(line.size(), SirMaxWrappedSize(frame.size()));
        const std::vector<Bytes> frames = Unwrap(unwrapper, line);
        // Each round must give exactly one frame from the shared unwrapper.
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_TRUE(SirFcsGood(frames[0]));
        Bytes expected = frame;
        // Wrap sets or clears 0x10 in byte 1, so the expected frame is changed the same way.
        expected[1] = eFinal == ESirFinal::Yes ? expected[1] | 0x10 : expected[1] & ~0x10;
        // The last two bytes are the FCS, so they are left out of the compare.
        ASSERT_EQ(Bytes(frames[0].begin(), frames[0].end() - 2), expected) << "round " << iRound;
    }
}
