/*
 * Checks the IrLAP frame functions against fixed byte strings. It covers classifying received
 * frames by address and control byte, refusing frames too short for the fields their kind reads,
 * and building each outgoing frame byte for byte into a buffer that held other bytes. It also
 * covers negotiating rate, information size and disconnect time from an SNRM's parameters, and
 * mapping a maximum baud rate to own rate bits and back. Snrm and Parameters build the received
 * SNRMs, so each negotiation row varies only the values it names.
 */
#include "transport/irlap/IrlapFrame.h"

#include "IrlapTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// Passed to the builders as the station's own address; the expected frames put the APPLIANCE bytes
// where it goes, so the two must name the same address.
constexpr DWORD APPLIANCE_ADDRESS = 0x12345678;

// An SNRM from the appliance to connection address 0x35 with the parameter bytes given.
Bytes Snrm(const Bytes& parameters)
{
    // The trailing 0x6A is the last fixed byte classification needs; the too-short SNRM case below
    // is this prefix without it.
    return Cat({{0xFF, 0x93}, APPLIANCE, {0x00, 0x00, 0x00, 0x01, 0x6A}, parameters});
}

// The parameters a typical appliance sends: rate, turnaround, data size, window, BOFs, minimum
// turnaround, disconnect time.
Bytes Parameters(BYTE byRate, BYTE byTurnaround, BYTE byDataSize, BYTE byDisconnect)
{
    // Each parameter is identifier, length 1, value; window, BOFs and minimum turnaround stay
    // fixed so only the four arguments move the negotiation.
    return {0x01, 0x01, byRate, 0x82, 0x01, byTurnaround, 0x83, 0x01, byDataSize, 0x84, 0x01, 0x01,
            0x85, 0x01, 0x80, 0x86, 0x01, 0x01, 0x08, 0x01, byDisconnect};
}

TEST(IrlapFrame, ClassifiesCommandsAndResponses)
{
    // Rows with address byte 0x6B expect command events and rows with 0x6A expect response events.
    struct Case { BYTE byAddress, byControl; EIrlapEvent eEvent; };
    const Case aCases[] = {
        {0xFF, 0x00, EIrlapEvent::ICommand},   {0x6B, 0xFE, EIrlapEvent::ICommand},
        {0x6B, 0x10, EIrlapEvent::ICommand},   {0x6B, 0x11, EIrlapEvent::RrCommand},
        {0x6B, 0xE1, EIrlapEvent::RrCommand},  {0x6B, 0x15, EIrlapEvent::RnrCommand},
        {0x6B, 0x09, EIrlapEvent::RejCommand}, {0x6B, 0x1D, EIrlapEvent::SrejCommand},
        {0x6B, 0x03, EIrlapEvent::UiCommand},  {0x6B, 0x13, EIrlapEvent::UiCommand},
        {0x6B, 0x43, EIrlapEvent::Disc},       {0x6B, 0x53, EIrlapEvent::Disc},
        {0x6B, 0xE3, EIrlapEvent::Test},       {0x6B, 0xF3, EIrlapEvent::Test},
        {0x6B, 0x63, EIrlapEvent::UnknownCommand},   // UA is a response
        {0x6B, 0x87, EIrlapEvent::UnknownCommand},   // so is FRMR
        {0x6B, 0x0F, EIrlapEvent::UnknownCommand},   // and DM
        {0x6A, 0x00, EIrlapEvent::IResponse},  {0x6A, 0x1E, EIrlapEvent::IResponse},
        {0x6A, 0x01, EIrlapEvent::SResponse},  {0x6A, 0xA5, EIrlapEvent::SResponse},
        {0x6A, 0x0F, EIrlapEvent::DmResponse}, {0x6A, 0x1F, EIrlapEvent::DmResponse},
        {0x6A, 0x63, EIrlapEvent::None},       {0x6A, 0x87, EIrlapEvent::None},
        {0x6A, 0xAF, EIrlapEvent::None},       {0x6A, 0x93, EIrlapEvent::None},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::to_string(c.byAddress) + " " + std::to_string(c.byControl));
        // Two bytes suffice because no row is a command XID or SNRM, the kinds that need further
        // fields.
        EXPECT_EQ(IrlapFrameClassify(Bytes{c.byAddress, c.byControl}), c.eEvent);
    }

    // Over every control byte: half are I-frames, a quarter S-frames (16 of each kind), and of the
    // 64 U-frame bytes five commands with and without the poll bit; for responses only DM.
    std::map<EIrlapEvent, int> aCommands, aResponses;
    // Every control byte under each address, so reclassifying any single byte shifts a count.
    for (int i = 0; i < 256; ++i) {
        ++aCommands[IrlapFrameClassify(Bytes{0x6B, static_cast<BYTE>(i)})];
        ++aResponses[IrlapFrameClassify(Bytes{0x6A, static_cast<BYTE>(i)})];
    }
    // The counts sum to 256 (128 + 4 × 16 + 3 × 2 + 54 + 4), and the U-frame share is 2 + 2 + 2 +
    // 54 + 4 = 64.
    const std::map<EIrlapEvent, int> aExpectedCommands = {
        {EIrlapEvent::ICommand, 128}, {EIrlapEvent::RrCommand, 16},  {EIrlapEvent::RnrCommand, 16},
        {EIrlapEvent::RejCommand, 16}, {EIrlapEvent::SrejCommand, 16}, {EIrlapEvent::UiCommand, 2},
        {EIrlapEvent::Disc, 2},         {EIrlapEvent::Test, 2},          {EIrlapEvent::UnknownCommand, 54},
        // XID and SNRM without their fields: too short
        {EIrlapEvent::None, 4},
    };
    // 128 + 64 + 2 + 62 = 256: every S-frame control byte is one SResponse, and the other 62
    // U-frame bytes give no event.
    const std::map<EIrlapEvent, int> aExpectedResponses = {
        {EIrlapEvent::IResponse, 128}, {EIrlapEvent::SResponse, 64}, {EIrlapEvent::DmResponse, 2},
        {EIrlapEvent::None, 62},
    };
    EXPECT_EQ(aCommands, aExpectedCommands);
    EXPECT_EQ(aResponses, aExpectedResponses);
}

TEST(IrlapFrame, DropsFramesTooShortForTheFieldsRead)
{
    const Bytes discoveryXid = Cat({{0xFF, 0x3F, 0x01}, APPLIANCE, BROADCAST, {0x01, 0x00}});
    const Bytes broadcastTest = Cat({{0xFF, 0xF3}, APPLIANCE, BROADCAST});
    struct Case { const char* pszName; Bytes frame; EIrlapEvent eEvent; };
    // Classification reads only what the kind needs. An XID needs its format byte, and only format
    // 0x01 also needs the discovery fields through the slot. A broadcast TEST (address 0xFF) needs
    // both station addresses, and an addressed TEST needs none.
    const Case aCases[] = {
        {"empty", {}, EIrlapEvent::None},
        {"address only", {0xFF}, EIrlapEvent::None},
        {"XID without a format", {0xFF, 0x3F}, EIrlapEvent::None},
        {"XID of another format needs no more", {0xFF, 0x3F, 0x02}, EIrlapEvent::Xid},
        {"discovery XID up to its slot", discoveryXid, EIrlapEvent::Xid},
        {"discovery XID without its slot", Bytes(discoveryXid.begin(), discoveryXid.end() - 1), EIrlapEvent::None},
        {"SNRM up to its connection address", Snrm({}), EIrlapEvent::Snrm},
        {"SNRM without it", Bytes{0xFF, 0x93, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x01}, EIrlapEvent::None},
        {"broadcast TEST with both addresses", broadcastTest, EIrlapEvent::Test},
        {"broadcast TEST without them", Bytes(broadcastTest.begin(), broadcastTest.end() - 1), EIrlapEvent::None},
        {"addressed TEST needs no addresses", {0x6B, 0xF3}, EIrlapEvent::Test},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(IrlapFrameClassify(c.frame), c.eEvent);
    }
}

TEST(IrlapFrame, BuildsTheStationsFramesByteExact)
{
    const Bytes broadcastTest = Cat({{0xFF, 0xF3}, APPLIANCE, BROADCAST, Text("hi")});
    const Bytes addressedTest = {0x6B, 0xF3, 'p', 'i', 'n', 'g'};
    struct Case { const char* pszName; std::function<void(Bytes&)> fnBuild; Bytes expected; };
    // V(R) sits in bits 5 to 7 and V(S) in bits 1 to 3. So RR 5 gives 5 << 5 | 0x01 = 0xA1, RNR 3
    // gives 0x60 | 0x05 = 0x65, the I-header with 3 and 6 gives 0x60 | 0x0C = 0x6C, and FRMR's
    // second field is 5 << 5 | 2 << 1 = 0xA4. TEST data is echoed whole or not at all: a limit of
    // 3 against "ping" drops all four bytes.
    const Case aCases[] = {
        {"XID response in slot 2 of 6", [](Bytes& v) { IrlapBuildXidResponse(v, APPLIANCE_ADDRESS, 0x01, 0x02); },
         Cat({{0xFE, 0xAF, 0x01, 0x00, 0x00, 0x00, 0x01}, APPLIANCE, {0x01, 0x02, 0x00, 0x09}})},
        {"UA to SNRM with the negotiated rates and the disconnect time echoed",
         [](Bytes& v) { IrlapBuildUaToSnrm(v, 0x35, APPLIANCE_ADDRESS, 0x0E, 0x07); },
         Cat({{0x6A, 0x63, 0x00, 0x00, 0x00, 0x01}, APPLIANCE,
              {0x01, 0x01, 0x0E, 0x82, 0x01, 0x01, 0x83, 0x01, 0x3F, 0x84, 0x01, 0x01, 0x85, 0x01, 0x20, 0x86, 0x01,
               0x01, 0x08, 0x01, 0x07}})},
        {"UA to DISC", [](Bytes& v) { IrlapBuildUaToDisc(v, 0x35, APPLIANCE_ADDRESS); },
         Cat({{0x6A, 0x63, 0x00, 0x00, 0x00, 0x01}, APPLIANCE})},
        {"DM while disconnected", [](Bytes& v) { IrlapBuildDm(v, 0x7F); }, {0xFE, 0x0F}},
        {"RR with V(R) 5", [](Bytes& v) { IrlapBuildRr(v, 0x35, 5); }, {0x6A, 0xA1}},
        {"RNR with V(R) 3", [](Bytes& v) { IrlapBuildRnr(v, 0x35, 3); }, {0x6A, 0x65}},
        {"FRMR of control 0x73 with V(S) 2, V(R) 5", [](Bytes& v) { IrlapBuildFrmr(v, 0x35, 0x73, 2, 5); },
         {0x6A, 0x87, 0x73, 0xA4, 0x00}},
        {"I-frame header with V(R) 3, V(S) 6",
         [](Bytes& v) { v = {0, 0, 'd'}; IrlapSetIHeader(v, 0x35, 3, 6); }, {0x6A, 0x6C, 'd'}},
        {"TEST to a broadcast TEST echoes its data",
         [&](Bytes& v) { IrlapBuildTestToBroadcast(v, broadcastTest, 1028); },
         Cat({{0xFE, 0xE3, 0x00, 0x00, 0x00, 0x01}, APPLIANCE, Text("hi")})},
        {"... but not data beyond the packet",
         [&](Bytes& v) { IrlapBuildTestToBroadcast(v, broadcastTest, 13); },
         Cat({{0xFE, 0xE3, 0x00, 0x00, 0x00, 0x01}, APPLIANCE})},
        {"TEST to an addressed TEST echoes its data",
         [&](Bytes& v) { IrlapBuildTestToAddressed(v, 0x35, addressedTest, 4); }, {0x6A, 0xE3, 'p', 'i', 'n', 'g'}},
        {"... but not data beyond the maximum information size",
         [&](Bytes& v) { IrlapBuildTestToAddressed(v, 0x35, addressedTest, 3); }, {0x6A, 0xE3}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Builders must replace this content rather than append to it. The I-header case fills its
        // own buffer instead, since IrlapSetIHeader overwrites only the first two bytes and keeps
        // the payload.
        Bytes frame = {0xEE, 0xEE, 0xEE};   // what a reused packet held before
        c.fnBuild(frame);
        EXPECT_EQ(frame, c.expected);
    }
}

TEST(IrlapFrame, NegotiatesTheConnectionFromTheSnrm)
{
    // Inputs are the station's own rate bits and four SNRM values; the rest is the expected
    // negotiation.
    struct Case {
        const char* pszName;
        BYTE byOwn, byRate, byTurnaround, byDataSize, byDisconnect;
        BYTE byRateBits; DWORD dwBaud, cbMaxInfo; UINT uN2;
    };
    // Rate bits are own AND offered: 0x0E & 0x3E = 0x0E gives 38400, 0x3E & 0xFE = 0x3E stops at
    // 115200, and 0x0E & 0x20 = 0 falls back to 0x02. The information size is bounded both by the
    // offered frame size (0x01 gives 64) and by the turnaround at the chosen rate. The highest
    // disconnect bit picks the seconds, and uN2 equals them: 0x07 gives 12, 0xFF gives 40, and
    // 0x00 is taken like 0x01, 3.
    const Case aCases[] = {
        {"own rates up to 38400 against all: 38400", 0x0E, 0x3E, 0x01, 0x3F, 0x01, 0x0E, 38400, 1024, 3},
        {"500 ms at 9600 with 2048-byte frames: 256", 0x3E, 0x02, 0x01, 0x3F, 0x01, 0x02, 9600, 256, 3},
        {"all rates: 115200", 0x3E, 0x3E, 0x01, 0x3F, 0x01, 0x3E, 115200, 1024, 3},
        {"rates above 115200 offered: 115200", 0x3E, 0xFE, 0x01, 0x3F, 0x01, 0x3E, 115200, 1024, 3},
        {"the appliance's 64-byte frames bound the size", 0x3E, 0x3E, 0x01, 0x01, 0x01, 0x3E, 115200, 64, 3},
        {"4096-byte frames, 100 ms at 57600: 512", 0x3E, 0x1E, 0x04, 0x7F, 0x01, 0x1E, 57600, 512, 3},
        {"50 ms at 115200: 512", 0x3E, 0x3E, 0x08, 0x3F, 0x01, 0x3E, 115200, 512, 3},
        {"the shortest turnaround: 64", 0x3E, 0x3E, 0x80, 0x3F, 0x01, 0x3E, 115200, 64, 3},
        {"250 ms at 19200: 256", 0x3E, 0x06, 0x03, 0x3F, 0x01, 0x06, 19200, 256, 3},
        // Mended: no rate in common answered no rate at all; 9600 is always there.
        {"no rate in common: 9600", 0x0E, 0x20, 0x01, 0x3F, 0x01, 0x02, 9600, 256, 3},
        {"disconnect 8 s", 0x3E, 0x3E, 0x01, 0x3F, 0x03, 0x3E, 115200, 1024, 8},
        {"disconnect 12 s", 0x3E, 0x3E, 0x01, 0x3F, 0x07, 0x3E, 115200, 1024, 12},
        {"disconnect 16 s", 0x3E, 0x3E, 0x01, 0x3F, 0x08, 0x3E, 115200, 1024, 16},
        {"disconnect 20 s", 0x3E, 0x3E, 0x01, 0x3F, 0x1F, 0x3E, 115200, 1024, 20},
        {"disconnect 25 s", 0x3E, 0x3E, 0x01, 0x3F, 0x20, 0x3E, 115200, 1024, 25},
        {"disconnect 30 s", 0x3E, 0x3E, 0x01, 0x3F, 0x40, 0x3E, 115200, 1024, 30},
        {"disconnect 40 s", 0x3E, 0x3E, 0x01, 0x3F, 0xFF, 0x3E, 115200, 1024, 40},
        {"no disconnect bit: 3", 0x3E, 0x3E, 0x01, 0x3F, 0x00, 0x3E, 115200, 1024, 3},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const IrlapNegotiation result =
            IrlapNegotiate(Snrm(Parameters(c.byRate, c.byTurnaround, c.byDataSize, c.byDisconnect)), c.byOwn);
        EXPECT_EQ(result.byRateBits, c.byRateBits);
        EXPECT_EQ(result.dwBaud, c.dwBaud);
        EXPECT_EQ(result.cbMaxInfo, c.cbMaxInfo);
        EXPECT_EQ(result.uN2, c.uN2);
        // The disconnect bits come back as offered, so the UA can echo them.
        EXPECT_EQ(result.byDisconnectBits, c.byDisconnect);
    }
}

TEST(IrlapFrame, WalksTheParametersOnlyInsideTheSnrm)
{
    struct Case { const char* pszName; Bytes parameters; BYTE byRateBits; DWORD cbMaxInfo; BYTE byDisconnect; };
    // Missing parameters keep their defaults. Because a length 0 reads no value, 0x83 0x3F still
    // counts, held to 256 by the default 9600 rate and 500 ms. A length running past the end stops
    // the walk, leaving 64. Unknown identifier 0x20 is skipped by its length 2, which swallows
    // 0x83 0x3F. Of a longer value only the first byte counts, and a repeated identifier keeps its
    // last value.
    const Case aCases[] = {
        // Missing: 9600, 500 ms, 64 bytes, 3 s.
        {"none: the IrLAP defaults", {}, 0x02, 64, 0x01},
        {"a length 0 takes no value from the next parameter", {0x01, 0x00, 0x83, 0x01, 0x3F}, 0x02, 256, 0x01},
        {"a value past the end ends the walk", {0x01, 0x01, 0x3E, 0x83, 0x05, 0x3F}, 0x3E, 64, 0x01},
        {"a lone identifier at the end", {0x01, 0x01, 0x3E, 0x83}, 0x3E, 64, 0x01},
        {"unknown identifiers are passed over", {0x20, 0x02, 0x83, 0x3F, 0x01, 0x01, 0x3E}, 0x3E, 64, 0x01},
        {"a longer value: its first byte", {0x01, 0x02, 0x3E, 0x01, 0x83, 0x02, 0x3F, 0x00}, 0x3E, 1024, 0x01},
        {"a parameter given twice: the last", {0x08, 0x01, 0x10, 0x08, 0x01, 0x02}, 0x02, 64, 0x02},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // All own rate bits, so the rate result reflects only the appliance's offer.
        const IrlapNegotiation result = IrlapNegotiate(Snrm(c.parameters), IRLAP_RATE_BITS_ALL);
        EXPECT_EQ(result.byRateBits, c.byRateBits);
        EXPECT_EQ(result.cbMaxInfo, c.cbMaxInfo);
        EXPECT_EQ(result.byDisconnectBits, c.byDisconnect);
    }
}

TEST(IrlapFrame, OwnRateBitsOfTheHighestRate)
{
    struct Case { DWORD dwBaud; bool bValid; BYTE byBits; };
    // Only these five rates have bits, and each rate's bits include every slower rate's, so 38400
    // is 0x08 | 0x04 | 0x02 = 0x0E.
    const Case aCases[] = {
        {115200, true, 0x3E}, {57600, true, 0x1E}, {38400, true, 0x0E}, {19200, true, 0x06}, {9600, true, 0x02},
        {4800, false, 0}, {0, false, 0}, {230400, false, 0}, {115201, false, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwBaud);
        // A sentinel no expected value equals, so a success that leaves the bits unwritten fails.
        BYTE byBits = 0xAA;
        EXPECT_EQ(IrlapOwnRateBits(c.dwBaud, &byBits), c.bValid);
        if (c.bValid) {
            EXPECT_EQ(byBits, c.byBits);
            EXPECT_EQ(IrlapRateOfOwnBits(byBits), c.dwBaud);
        }
    }
    // Bits that no SetMaxBaudRate gives: the highest rate among them.
    EXPECT_EQ(IrlapRateOfOwnBits(0x20), 115200u);
    EXPECT_EQ(IrlapRateOfOwnBits(0x12), 57600u);
    EXPECT_EQ(IrlapRateOfOwnBits(0x00), 9600u);
}

} // namespace
