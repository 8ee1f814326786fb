/*
 * Exercises CObxReceiver by feeding it raw OBEX bytes through ReceiveBlock and checking three
 * outputs: the answers it writes through the write callback, the events it posts on the queue, and
 * the object handed to the client as a buffer or a file. The fixture plays both the transport and
 * the client. Feed cuts a stream into blocks, TransmitComplete reports each written answer as
 * sent, and SetupObject and DeleteClientBuffer arm and return objects. Most tests run a table of
 * cases through one receiver, so each case must leave it ready for the next. Many cases prove this
 * by receiving a clean object afterwards.
 */
#include "obex/ObxReceiver.h"

#include <orv/platform/Registry.h>

#include "ObxTestSupport.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// One receiver bound to an event queue and to a write callback that records every answer, plus the
// client's header variables that SetupObject points at.
class CObxReceiverTest : public CObxTest {
protected:
    void SetUp() override
    {
        CObxTest::SetUp();
        ASSERT_EQ(m_queue.Initialize(1, nullptr, 0), S_OK);
        // Every LogHas expectation in this file begins with this log name.
        m_receiver.SetLogName("Obx1    (1)");
        // 4096 is the limit the "a packet above the advertised maximum" case checks against: a
        // Body of 5000 makes a 5006-byte packet.
        m_receiver.SetMaxPacketSize(4096);
    }

    void TearDown() override
    {
        // Any buffer still held at the end goes back to the receiver before the base teardown
        // runs.
        ReturnBuffer();
        CObxTest::TearDown();
    }

    void ArmBuffer()
    {
        // On OBEXRead the receiver fills m_pbyClientBuffer and m_cbClientBuffer with the object
        // and writes the Name, Type and Length header into the client arrays this setup points at.
        ObxObjectSetup setup;
        setup.eMode = EObxObjectMode::Buffer;
        setup.ppbyClientBuffer = &m_pbyClientBuffer;
        setup.pdwClientBuffer = &m_cbClientBuffer;
        setup.pwszHeaderName = m_awszName;
        setup.pwszHeaderType = m_awszType;
        setup.pdwHeaderLen = &m_dwHeaderLen;
        m_receiver.SetupObject(setup);
    }

    void ArmFile() { m_receiver.SetupObject(FileSetup(m_awszName, m_awszType, &m_dwHeaderLen)); }

    // Takes the header pointers as arguments so ASetupMadeWhileAnObjectArrivesServesOnlyTheNext
    // can give the next object its own variables. The object goes to object.bin under the test
    // root.
    ObxObjectSetup FileSetup(WCHAR* pwszName, WCHAR* pwszType, DWORD* pdwHeaderLen) const
    {
        ObxObjectSetup setup;
        setup.eMode = EObxObjectMode::File;
        setup.pwszHeaderName = pwszName;
        setup.pwszHeaderType = pwszType;
        setup.pdwHeaderLen = pdwHeaderLen;
        setup.strFileName = ObjectFile();
        return setup;
    }

    std::string ObjectFile() const { return Root() + "object.bin"; }

    // What the client does with a buffer it received.
    void ReturnBuffer()
    {
        // Null means nothing was handed over or it was already returned. A second
        // DeleteClientBuffer of the same pointer is refused (see
        // OnlyBuffersHandedOverGoBackAndOnlyOnce).
        if (m_pbyClientBuffer != nullptr) {
            EXPECT_EQ(m_receiver.DeleteClientBuffer(m_pbyClientBuffer), S_OK);
        }
        m_pbyClientBuffer = nullptr;
        m_cbClientBuffer = 0;
    }

    // With a null pointer and zero size this yields an empty vector.
    Bytes Received() const { return Bytes(m_pbyClientBuffer, m_pbyClientBuffer + m_cbClientBuffer); }

    // Hands the stream over in blocks of the sizes given, cycling through them.
    void Feed(const Bytes& abyStream, const std::vector<size_t>& acbBlocks = {})
    {
        size_t i = 0;
        // With no sizes the whole stream goes in one call. With {7}, a 20-byte stream goes in as
        // 7, 7 and 6, the last block cut to what is left. The ASSERT stops the feed at the first
        // failing block.
        for (size_t iBlock = 0; i < abyStream.size(); ++iBlock) {
            const size_t cbLeft = abyStream.size() - i;
            const size_t cb = acbBlocks.empty() ? cbLeft : std::min(acbBlocks[iBlock % acbBlocks.size()], cbLeft);
            ASSERT_EQ(m_receiver.ReceiveBlock(abyStream.data() + i, static_cast<DWORD>(cb)), S_OK);
            i += cb;
        }
    }

    std::vector<ObxEvent1> Events()
    {
        std::vector<ObxEvent1> aeEvents;
        // Drains until Remove fails or yields None, so each call returns only the events posted
        // since the last call. Reserved just starts the variable at something other than None.
        for (ObxEvent1 eEvent = ObxEvent1::Reserved; m_queue.Remove(&eEvent) == S_OK && eEvent != ObxEvent1::None;)
            aeEvents.push_back(eEvent);
        return aeEvents;
    }

    // Returns and clears the recorded answers, so each check sees only the writes since the
    // previous one.
    std::vector<Bytes> Written() { return std::exchange(m_aWritten, {}); }

    // One whole object in one final PUT, received and handed over; the client re-arms after.
    void ExpectObjectReceived(const Bytes& abyData)
    {
        // Used after hostile cases to prove the receiver recovered. It returns any held buffer and
        // re-arms first, because a receiver without a setup refuses a PUT with UNAVAILABLE.
        ReturnBuffer();
        ArmBuffer();
        Feed(Packet(0x82, Cat({Header(0x42, Text("image/tiff")), Length(abyData.size()), EndOfBody(abyData)})));
        EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead});
        EXPECT_TRUE(Written().empty()) << "the client answers a final PUT";
        EXPECT_EQ(Received(), abyData);
        EXPECT_EQ(m_dwHeaderLen, abyData.size());
        EXPECT_EQ(TypeText(m_awszType), "image/tiff");
    }

    // Declared before m_receiver, which is built with a reference to it; members are initialised
    // in declaration order.
    ObxEvent1Queue m_queue{0};
    std::vector<Bytes> m_aWritten;
    HRESULT m_hrWrite = S_OK;
    // Returning m_hrWrite lets a test make the server's answer fail
    // (AFailedWriteOfTheServersAnswerFailsTheBlock).
    CObxReceiver m_receiver{m_queue, [this](const BYTE* pby, DWORD cb) {
                                m_aWritten.emplace_back(pby, pby + cb);
                                return m_hrWrite;
                            }};

    // The client's variables.
    BYTE* m_pbyClientBuffer = nullptr;
    DWORD m_cbClientBuffer = 0;
    WCHAR m_awszName[OBX_CLIENT_TEXT_UNITS] = {};
    WCHAR m_awszType[OBX_CLIENT_TEXT_UNITS] = {};
    DWORD m_dwHeaderLen = 0;
};

} // namespace

// The cases run in order on a receiver armed once. The non-final PUT of 4 bytes and the final PUT
// of 6 therefore join into one 10-byte object, as the last check expects. Only the DISCONNECT
// answer, once reported sent, yields OBEXWriteDone.
TEST_F(CObxReceiverTest, AnswersEachRequestWithTheExactBytes)
{
    struct Case {
        const char* pszName;
        Bytes abyRequest;
        std::vector<Bytes> aWritten;
        std::vector<ObxEvent1> aeEvents;
        std::vector<ObxEvent1> aeEventsWhenSent;   // after the transport reports the write done
    };
    const std::vector<Case> aCases = {
        {"CONNECT is the client's to answer", Connect(Header(0x01, Utf16Be("K"))), {}, {ObxEvent1::OBEXConnect}, {}},
        {"a non-final PUT is continued", Packet(0x02, Cat({Length(10), Body(Pattern(4))})), {CONTINUE},
         {ObxEvent1Progress(4)}, {}},
        {"the final PUT is the client's to answer", Packet(0x82, EndOfBody(Pattern(6))), {},
         {ObxEvent1::OBEXRead}, {}},
        {"DISCONNECT is answered by the server", Packet(0x81, {}), {SUCCESS}, {ObxEvent1::OBEXDisconnect},
         {ObxEvent1::OBEXWriteDone}},
        {"ABORT is answered by the server", Packet(0xFF, {}), {SUCCESS}, {ObxEvent1::OBEXCanceled}, {}},
        {"an unknown one- and four-byte header are skipped", Packet(0x81, {0x97, 0x01, 0xCB, 1, 2, 3, 4}), {SUCCESS},
         {ObxEvent1::OBEXDisconnect}, {ObxEvent1::OBEXWriteDone}},
    };
    ArmBuffer();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The receiver is never reset between cases, so any state a case leaves shows up in the
        // next one.
        Feed(c.abyRequest);
        EXPECT_EQ(Written(), c.aWritten);
        EXPECT_EQ(Events(), c.aeEvents);
        // One TransmitComplete per written answer, as the transport would report.
        for (size_t i = 0; i < c.aWritten.size(); ++i)
            ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        EXPECT_EQ(Events(), c.aeEventsWhenSent);
    }
    EXPECT_EQ(Received(), Cat({Pattern(4), Pattern(6)})) << "the two PUTs made one object";
}

TEST_F(CObxReceiverTest, KeepsTheConnectNameAndWhoWithinTheirLimits)
{
    // byNameFirst is compared as a raw byte because the Name is kept with the bytes as sent, while
    // Who is widened one unit per byte: "KESTA" gives cbWho 10.
    struct Case { const char* pszName; Bytes abyHeaders; DWORD cbName, cbWho; BYTE byNameFirst; WCHAR wchWhoFirst; };
    const Case aCases[] = {
        {"no headers: both empty", {}, 0, 0, 0, 0},
        {"a 64-byte Name is kept as sent", Header(0x01, Pattern(64, 0x41)), 64, 0, 0x41, 0},
        {"a 65-byte Name is not kept", Header(0x01, Pattern(65)), 0, 0, 0, 0},
        {"an odd Name keeps its bytes", Header(0x01, {0x00, 0x41, 0x00}), 3, 0, 0x00, 0},
        {"Who is widened", Header(0x4A, Text("KESTA")), 0, 10, 0, u'K'},
        {"a 33-byte Who is not kept", Header(0x4A, Pattern(33)), 0, 0, 0, 0},
        {"other headers are skipped", Cat({Header(0x46, Pattern(16)), Header(0x4A, Text("W"))}), 0, 2, 0, u'W'},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The connect headers are read from GetConnectHeaders after each CONNECT, so each case
        // also checks that the previous case's values were replaced.
        Feed(Connect(c.abyHeaders));
        EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXConnect});
        const ObxConnectHeaders headers = m_receiver.GetConnectHeaders();
        EXPECT_EQ(headers.cbName, c.cbName);
        EXPECT_EQ(headers.cbWho, c.cbWho);
        EXPECT_EQ(reinterpret_cast<const BYTE*>(headers.awszName)[0], c.byNameFirst);
        // For the 3-byte Name the terminator is unit (3 + 1) / 2 = 2, the one after the odd byte;
        // for 64 bytes it is unit 32.
        EXPECT_EQ(headers.awszName[(c.cbName + 1) / 2], 0) << "zero-ended";
        EXPECT_EQ(headers.awszWho[0], c.wchWhoFirst);
        EXPECT_EQ(headers.awszWho[c.cbWho / 2], 0);
    }
}

TEST_F(CObxReceiverTest, ABodyCutIntoOddBlocksArrivesWhole)
{
    // Packet sizes stay under 1000. The first packet is 3 + Name 23 + Type 13 + Length 5 + Body
    // 903 = 947. Each middle packet is 3 + 3 + 990 = 996.
    m_receiver.SetMaxPacketSize(1000);
    const Bytes abyObject = Pattern(5000, 3);
    // Three packets as a client that fills its packets sends them, with the next packet's first
    // bytes in the same block as the previous packet's last.
    Bytes abyStream = Packet(0x02, Cat({Header(0x01, Utf16Be("page1.tif")), Header(0x42, Text("image/tiff")),
                                        Length(5000), Body(Bytes(abyObject.begin(), abyObject.begin() + 900))}));
    size_t iSent = 900;
    // Adds four 990-byte packets (900 → 1890 → 2880 → 3870 → 4860 sent) and stops with 140 bytes
    // left for the final EndOfBody.
    while (abyObject.size() - iSent > 990) {
        const Bytes abyPart(abyObject.begin() + iSent, abyObject.begin() + iSent + 990);
        abyStream = Cat({abyStream, Packet(0x02, Body(abyPart))});
        iSent += 990;
    }
    abyStream = Cat({abyStream, Packet(0x82, EndOfBody(Bytes(abyObject.begin() + iSent, abyObject.end())))});

    struct Case { const char* pszName; bool bFile; std::vector<size_t> acbBlocks; };
    const Case aCases[] = {
        {"buffer, blocks of 1, 2, 3, 5, 7 and 11 bytes", false, {1, 2, 3, 5, 7, 11}},
        {"buffer, blocks of 997 bytes", false, {997}},
        {"file, blocks of 13 and 1021 bytes", true, {13, 1021}},
        {"file, the whole stream at once", true, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ReturnBuffer();
        // Each case re-arms after returning the last case's buffer, since a handed-over object
        // uses up the setup.
        c.bFile ? ArmFile() : ArmBuffer();
        Feed(abyStream, c.acbBlocks);
        // Five non-final packets but four progress events. 900, 1890, 2880 and 3870 of 5000 are
        // 1.8, 3.78, 5.76 and 7.74 tenths, matching 2, 4, 6 and 8 rounded up. The fifth packet
        // (4860 of 5000) posts none.
        const std::vector<ObxEvent1> aeExpected = {ObxEvent1Progress(2), ObxEvent1Progress(4), ObxEvent1Progress(6),
                                                   ObxEvent1Progress(8), ObxEvent1::OBEXRead};
        EXPECT_EQ(Events(), aeExpected);
        // One CONTINUE per non-final packet; the final PUT is left for the client to answer.
        EXPECT_EQ(Written(), std::vector<Bytes>(5, CONTINUE));
        if (c.bFile) {
            const std::string strFile = OrvReadFile(ObjectFile());
            EXPECT_EQ(Bytes(strFile.begin(), strFile.end()), abyObject);
            EXPECT_EQ(m_pbyClientBuffer, nullptr);
        } else {
            EXPECT_EQ(Received(), abyObject);
        }
        EXPECT_EQ(m_dwHeaderLen, 5000u);
        EXPECT_EQ(TypeText(m_awszType), "image/tiff");
        // 20 bytes is Utf16Be("page1.tif"): 9 characters of 2 bytes plus a 2-byte terminator.
        EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(m_awszName), reinterpret_cast<BYTE*>(m_awszName) + 20),
                  Utf16Be("page1.tif")) << "the Name's bytes as sent";
        // Reports the five CONTINUEs as sent.
        for (size_t i = 0; i < 5; ++i)
            ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        EXPECT_TRUE(Events().empty()) << "the server's own answers are not the client's";
    }
}

TEST_F(CObxReceiverTest, HostileInputIsAnsweredAndTheNextObjectArrivesWhole)
{
    m_receiver.SetMaxObjectSize(100000);
    struct Case {
        const char* pszName;
        bool bFile;
        Bytes abyStream;
        std::vector<Bytes> aWritten;
        std::vector<ObxEvent1> aeEvents;
        const char* pszLog;
        std::vector<ObxEvent1> aeEventsWhenSent = {};   // once the transport reports the answers sent
    };
    // A PUT announcing 50 bytes and carrying 20, which writes CONTINUE and posts Progress(4) (20 ×
    // 10 / 50). Cases append a second packet to it to strike mid-object. In the "later Length"
    // case that packet brings 500 more, and 520 exceeds the 50 fixed by the first packet.
    const Bytes abyStarted = Packet(0x02, Cat({Length(50), Body(Pattern(20))}));
    // Worked sizes: a "header shorter than itself" claims a 2-byte length, less than its own
    // 3-byte prefix. The oversize packet is 3 + 3 + 5000 = 5006 bytes. A body without a Length
    // carries 3 bytes against an object length of 0. The file-mode final PUT carries 8 bytes of a
    // Length of 9.
    const std::vector<Case> aCases = {
        {"a header shorter than itself", false, Packet(0x82, {0x01, 0x00, 0x02}), {BAD_REQUEST}, {},
         "Obx1    (1)::ReadPutHeaders - Invalid Name Packet Length - Failed"},
        {"a header running past the packet", false, Packet(0x82, {0x42, 0x00, 0x40, 'a'}), {BAD_REQUEST}, {},
         "Obx1    (1)::ReadPutHeaders - Invalid Type Packet Length - Failed"},
        {"a Length in a later packet does not grow the object", false,
         Cat({abyStarted, Packet(0x82, Cat({Length(1000), EndOfBody(Pattern(500))}))}), {CONTINUE, BAD_REQUEST},
         {ObxEvent1Progress(4)}, "Obx1    (1)::ReadPutData - Put Body  - Actual Data Too Large - Failed"},
        {"an object above the limit", false, Packet(0x02, Length(100001)), {TOO_LARGE}, {},
         "Obx1    (1)::ReadPutHeaders - Length = 100001 > Maximum = 100000 - Failed"},
        {"a packet above the advertised maximum", false, Packet(0x02, Body(Pattern(5000))), {TOO_LARGE}, {},
         "Obx1    (1)::ReadData - Packet Length = 5006 > Maximum = 4096 - Failed"},
        {"a body without a Length", false, Packet(0x82, EndOfBody(Pattern(3))), {BAD_REQUEST}, {},
         "Obx1    (1)::ReadPutData - Put Body  - Actual Data Too Large - Failed"},
        {"a final PUT short of its Length", true, Packet(0x82, Cat({Length(9), EndOfBody(Pattern(8))})),
         {BAD_REQUEST}, {}, "Obx1    (1)::ReadPutData - Put Body  - Actual Data Too Small - Failed"},
        {"a packet length below 3", false, {0x82, 0x00, 0x02, 0x49, 0x00}, {BAD_REQUEST}, {},
         "Obx1    (1)::ReadData - Invalid Packet Length = 2 - Failed"},
        {"GET is not implemented", false, Packet(0x83, Header(0x01, Utf16Be("x"))), {NOT_IMPLEMENTED}, {},
         "Obx1    (1)::ReadData - Unrecognized Opcode = 131"},
        {"SETPATH mid-object", true, Cat({abyStarted, Packet(0x85, {0x00, 0x00})}), {CONTINUE, NOT_IMPLEMENTED},
         {ObxEvent1Progress(4)}, "Obx1    (1)::ReadData - Unrecognized Opcode = 133"},
        {"a CONNECT too short", false, Packet(0x80, {0x10}), {BAD_REQUEST}, {},
         "Obx1    (1)::ReadConnect - Invalid Packet Length - Failed"},
        {"a CONNECT Name past the packet", false, Connect({0x01, 0x00, 0x09, 0x00}), {BAD_REQUEST}, {},
         "Obx1    (1)::ReadConnect - Invalid Name Packet Length - Failed"},
        {"a DISCONNECT header past the packet", false, Packet(0x81, {0xC3, 0x00}), {BAD_REQUEST}, {},
         "Obx1    (1)::ReadDisconnect - Invalid Default Packet Length - Failed"},
        {"ABORT mid-object in buffer mode", false, Cat({abyStarted, Packet(0xFF, {})}), {CONTINUE, SUCCESS},
         {ObxEvent1Progress(4), ObxEvent1::OBEXCanceled}, nullptr},
        {"ABORT mid-object in file mode", true, Cat({abyStarted, Packet(0xFF, {})}), {CONTINUE, SUCCESS},
         {ObxEvent1Progress(4), ObxEvent1::OBEXCanceled}, nullptr},
        {"DISCONNECT mid-object", true, Cat({abyStarted, Packet(0x81, {})}), {CONTINUE, SUCCESS},
         {ObxEvent1Progress(4), ObxEvent1::OBEXDisconnect}, nullptr, {ObxEvent1::OBEXWriteDone}},
        // A second CONNECT used to leave the object open, so the new session's body joined it.
        {"CONNECT mid-object", true, Cat({abyStarted, Connect()}), {CONTINUE},
         {ObxEvent1Progress(4), ObxEvent1::OBEXConnect}, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ReturnBuffer();
        c.bFile ? ArmFile() : ArmBuffer();
        // Seeds a different value so the check below proves the receiver recorded
        // ERROR_INVALID_DATA itself.
        LastHrSet(E_FAIL);
        // Seven-byte blocks make headers and length fields straddle block boundaries.
        Feed(c.abyStream, {7});
        EXPECT_EQ(Written(), c.aWritten);
        EXPECT_EQ(Events(), c.aeEvents);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog));
            EXPECT_EQ(LastHrGet(), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << "kept as the last failure";
        }
        EXPECT_EQ(m_pbyClientBuffer, nullptr) << "nothing handed over";
        // Holds for the file-mode cases too: an object refused, aborted or cut off by a new
        // session leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(ObjectFile())) << "no partial file left";
        for (size_t i = 0; i < c.aWritten.size(); ++i)
            ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        // Only DISCONNECT's answer is reported (OBEXWriteDone); the other answers the server wrote
        // itself post nothing when sent.
        EXPECT_EQ(Events(), c.aeEventsWhenSent) << "the server's own answers are not reported";
        // Proves the case left the receiver able to take a whole object.
        ExpectObjectReceived(Pattern(300, 9));
    }
}

TEST_F(CObxReceiverTest, APutBeforeTheClientSetsUpIsRefusedAndTheGivenObjectStaysAlone)
{
    ArmBuffer();
    // The setup is used up by this object, and no new SetupObject follows before the next PUT.
    Feed(Packet(0x82, Cat({Length(4), EndOfBody({1, 2, 3, 4})})));
    ASSERT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead});
    BYTE* const pbyGiven = m_pbyClientBuffer;

    // A peer that does not wait for the answer: nothing goes into the buffer the client holds.
    Feed(Packet(0x82, Cat({Length(3), EndOfBody({7, 7, 7})})));
    // The PUT is refused with UNAVAILABLE instead of writing into the buffer the client holds.
    EXPECT_EQ(Written(), std::vector<Bytes>{UNAVAILABLE});
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(LogHas("Obx1    (1)::ReadPutHeaders - Object Not Set Up - Failed"));
    EXPECT_EQ(m_pbyClientBuffer, pbyGiven);
    EXPECT_EQ(Received(), (Bytes{1, 2, 3, 4}));

    // ExpectObjectReceived returns the buffer and re-arms, after which objects arrive again.
    ExpectObjectReceived({5, 6});
}

TEST_F(CObxReceiverTest, ASetupMadeWhileAnObjectArrivesServesOnlyTheNext)
{
    ArmBuffer();
    Feed(Packet(0x02, Cat({Header(0x42, Text("image/tiff")), Length(6), Body({1, 2, 3})})));
    // 3 of 6 bytes is 5 tenths.
    EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1Progress(5)});
    ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
    EXPECT_EQ(Written(), std::vector<Bytes>{CONTINUE});

    WCHAR awszNextName[OBX_CLIENT_TEXT_UNITS] = {};
    WCHAR awszNextType[OBX_CLIENT_TEXT_UNITS] = {};
    DWORD dwNextLen = 0;
    // Made while the buffer-mode object is half received. The running object must keep its buffer
    // setup and header variables, and this file setup must serve only the next object.
    m_receiver.SetupObject(FileSetup(awszNextName, awszNextType, &dwNextLen));

    // A peer that does not wait for the final PUT's answer begins the next object in its block.
    Feed(Cat({Packet(0x82, EndOfBody({4, 5, 6})),
              Packet(0x02, Cat({Header(0x42, Text("text/plain")), Length(2), Body({7})}))}));
    EXPECT_EQ(Events(), (std::vector<ObxEvent1>{ObxEvent1::OBEXRead, ObxEvent1Progress(5)}));
    EXPECT_EQ(Received(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m_dwHeaderLen, 6u);
    EXPECT_EQ(TypeText(m_awszType), "image/tiff");
    EXPECT_EQ(dwNextLen, 2u);
    EXPECT_EQ(TypeText(awszNextType), "text/plain");

    Feed(Packet(0x82, EndOfBody({8})));
    EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead});
    // 7 from the non-final PUT and 8 from the final one make up the file.
    EXPECT_EQ(OrvReadFile(ObjectFile()), std::string({7, 8}));
    EXPECT_EQ(Received(), (Bytes{1, 2, 3, 4, 5, 6})) << "the buffer handed over is not touched";
}

TEST_F(CObxReceiverTest, ADiscardedObjectKeepsTheClientsSetupForTheNext)
{
    struct Case {
        const char* pszName;
        bool bFile;
        // fnCut is a plain function pointer; the capture-less lambdas below convert to it.
        Bytes abyTail;   // bytes of a packet cut off, which must not stick to the next packet
        HRESULT (*fnCut)(CObxReceiver&);
        std::vector<ObxEvent1> aeEvents;
    };
    const auto fnLinkLost = [](CObxReceiver& r) { return r.LinkLost(); };
    const auto fnCancel = [](CObxReceiver& r) { return r.Cancel(); };
    // The partly received packet used to survive all but link loss and swallow the next one.
    const Case aCases[] = {
        {"link loss, buffer mode", false, {0x02, 0x00}, fnLinkLost, {ObxEvent1::LinkDisconnected}},
        {"link loss, file mode", true, {0x02}, fnLinkLost, {ObxEvent1::LinkDisconnected}},
        {"a cancel outside a session", true, {}, fnCancel, {ObxEvent1::OBEXCanceled}},
        {"a cancel outside a session, a packet begun", false, {0x82, 0x00, 0x40, 0x49}, fnCancel,
         {ObxEvent1::OBEXCanceled}},
        {"the transport stopped, a packet begun", true, {0x02, 0x01}, [](CObxReceiver& r) { return r.DiscardObject(); },
         {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        c.bFile ? ArmFile() : ArmBuffer();
        // The 40-byte PUT is complete, while abyTail leaves a packet begun. Each cut must drop
        // both the object and that partial packet, or the CONNECT fed afterwards would be read as
        // its remainder.
        Feed(Cat({Packet(0x02, Cat({Length(100), Body(Pattern(40))})), c.abyTail}));
        EXPECT_EQ(Written(), std::vector<Bytes>{CONTINUE});
        ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1Progress(4)});
        ASSERT_EQ(c.fnCut(m_receiver), S_OK);
        EXPECT_EQ(Events(), c.aeEvents);
        // No file and no buffer after any cut: the object begun is discarded in both modes.
        EXPECT_FALSE(std::filesystem::exists(ObjectFile()));
        EXPECT_EQ(m_pbyClientBuffer, nullptr);

        ArmBuffer();   // re-arming is allowed too
        // A CONNECT after the cut must be parsed as a new packet.
        Feed(Connect());
        EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXConnect});
        Feed(Packet(0x82, Cat({Length(2), EndOfBody({8, 9})})));
        EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead});
        EXPECT_EQ(Received(), (Bytes{8, 9}));
        EXPECT_TRUE(Written().empty());
        ReturnBuffer();
        // Ends the session so the next case starts outside one; the Events call drops its
        // LinkDisconnected.
        ASSERT_EQ(m_receiver.LinkLost(), S_OK);
        Events();
    }
}

// Each case opens a session, leaves something pending in it, ends it and then sends abyNext
// without a CONNECT. The client's answer, reported sent, must come out as OBEXWriteDone, so no
// answer left from the old session may be matched to it. A pending cancel must also not refuse
// abyObject.
TEST_F(CObxReceiverTest, NothingOfASessionOutlivesItsEnd)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnInSession;   // after the CONNECT
        HRESULT (*fnEnd)(CObxReceiver&);
        Bytes abyNext;                        // what the peer sends next, without a CONNECT
        std::vector<ObxEvent1> aeNext;        // and the client's write after it, reported sent
    };
    const auto fnLinkLost = [](CObxReceiver& r) { return r.LinkLost(); };
    // Feeds DISCONNECT and reports its SUCCESS answer sent in one step, failing if either fails.
    const auto fnDisconnect = [](CObxReceiver& r) {   // and its answer, the client's to hear of, sent
        const Bytes abyDisconnect = Packet(0x81, {});
        const HRESULT hr = r.ReceiveBlock(abyDisconnect.data(), static_cast<DWORD>(abyDisconnect.size()));
        return SUCCEEDED(hr) ? r.TransmitComplete() : hr;
    };
    const Bytes abyPut = Packet(0x02, Cat({Length(100), Body(Pattern(40))}));
    const Bytes abyObject = Packet(0x82, Cat({Length(2), EndOfBody({8, 9})}));
    // Unsent answers of the old session were matched against the new session's writes, and a
    // cancel asked for in it refused the next session's objects.
    const std::vector<Case> aCases = {
        {"an answer unsent at link loss", [&] { Feed(abyPut); }, fnLinkLost, {}, {ObxEvent1::OBEXWriteDone}},
        {"a cancel answer unsent at link loss",
         [&] {
             ASSERT_EQ(m_receiver.Cancel(), S_OK);
             Feed(abyPut);
         },
         fnLinkLost, {}, {ObxEvent1::OBEXWriteDone}},
        {"a cancel pending at link loss", [&] { ASSERT_EQ(m_receiver.Cancel(), S_OK); }, fnLinkLost, abyObject,
         {ObxEvent1::OBEXRead, ObxEvent1::OBEXWriteDone}},
        {"a cancel pending at DISCONNECT", [&] { ASSERT_EQ(m_receiver.Cancel(), S_OK); }, fnDisconnect, abyObject,
         {ObxEvent1::OBEXRead, ObxEvent1::OBEXWriteDone}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ReturnBuffer();
        ArmBuffer();
        Feed(Connect());
        c.fnInSession();
        ASSERT_EQ(c.fnEnd(m_receiver), S_OK);
        // Clears what the old session wrote and posted, so the checks below see only the new
        // traffic.
        Written();
        Events();

        Feed(c.abyNext);
        EXPECT_TRUE(Written().empty()) << "no answer of the server's own";
        // Reports a write made after the session ended; with an empty abyNext it is the only
        // write.
        ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);   // the client's answer
        EXPECT_EQ(Events(), c.aeNext);
        ASSERT_EQ(m_receiver.LinkLost(), S_OK);
        Events();
    }
}

TEST_F(CObxReceiverTest, APacketNotCompletedWithinTheInactivityTimeIsDropped)
{
    struct Case { const char* pszName; Bytes abyBegun; bool bByTimer; };
    // A length field larger than what came held the receiver until the length filled: an ABORT
    // meanwhile was taken as data.
    const Case aCases[] = {
        {"a PUT short of its length, dropped by the timer", Cat({{0x02}, Be16(200), Length(50)}), true},
        {"a PUT short of its length, dropped when the next block comes", Cat({{0x02}, Be16(200), Length(50)}), false},
        {"only the first two bytes", {0x81, 0x10}, true},
        {"an oversize packet being passed over", Cat({{0x02}, Be16(5000), Pattern(100)}), true},
    };
    const Bytes abyAbort = Packet(0xFF, {});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ReturnBuffer();
        ArmBuffer();
        m_receiver.SetPacketInactivity(60000);
        // No deadline runs while no packet is begun.
        EXPECT_EQ(m_receiver.PacketTimeLeft(), INFINITE) << "no packet begun";
        Feed(Cat({Packet(0x02, Cat({Length(100), Body(Pattern(40))})), c.abyBegun}));
        EXPECT_EQ(Written(), std::vector<Bytes>{CONTINUE});
        ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        // A packet is begun, so some of the 60000 ms is left and DropStalePacket keeps it.
        const DWORD dwLeft = m_receiver.PacketTimeLeft();
        EXPECT_GT(dwLeft, 0u);
        EXPECT_LE(dwLeft, 60000u);
        ASSERT_EQ(m_receiver.DropStalePacket(), S_OK);
        EXPECT_TRUE(Written().empty()) << "kept within its time";

        // With no inactivity allowed the begun packet is overdue at once, which is why the log
        // reads "After 0 ms".
        m_receiver.SetPacketInactivity(0);
        EXPECT_EQ(m_receiver.PacketTimeLeft(), 0u);
        if (c.bByTimer) {
            ASSERT_EQ(m_receiver.DropStalePacket(), S_OK);
            EXPECT_EQ(Written(), std::vector<Bytes>{BAD_REQUEST});
            EXPECT_EQ(m_receiver.PacketTimeLeft(), INFINITE);
        }
        Feed(abyAbort);
        // Without the timer the drop happens when the ABORT's block arrives, so its BAD_REQUEST is
        // written ahead of the ABORT's SUCCESS in the same Feed.
        EXPECT_EQ(Written(), c.bByTimer ? std::vector<Bytes>{SUCCESS} : (std::vector<Bytes>{BAD_REQUEST, SUCCESS}));
        EXPECT_EQ(Events(), (std::vector<ObxEvent1>{ObxEvent1Progress(4), ObxEvent1::OBEXCanceled}));
        EXPECT_TRUE(LogHas("Obx1    (1)::ReadData - Incomplete Packet Dropped After 0 ms - Failed"));
        EXPECT_EQ(m_pbyClientBuffer, nullptr) << "the object it belonged to is discarded";
        // Two answers were written in either branch, so both are reported sent.
        ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        m_receiver.SetPacketInactivity(60000);
        ExpectObjectReceived(Pattern(30, 2));
    }
}

TEST_F(CObxReceiverTest, ACancelInASessionAnswersEveryPutOnceAndReportsItWhenSent)
{
    ArmBuffer();
    Feed(Connect());
    Feed(Packet(0x02, Cat({Length(30), Body(Pattern(10))})));
    ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
    EXPECT_EQ(Events(), (std::vector<ObxEvent1>{ObxEvent1::OBEXConnect, ObxEvent1Progress(4)}));
    Written();

    // Asked inside a session: nothing is posted now; each later PUT is answered CANCELLED instead.
    ASSERT_EQ(m_receiver.Cancel(), S_OK);
    EXPECT_TRUE(Events().empty()) << "in a session the cancel waits for the next PUT";
    for (const Bytes& abyPut : {Packet(0x02, Body(Pattern(10))), Packet(0x82, EndOfBody(Pattern(10))),
                                Packet(0x82, Cat({Length(1), EndOfBody({1})}))}) {
        Feed(abyPut);
        // A non-final PUT, a final PUT and a final PUT carrying a Length each get exactly one
        // CANCELLED. No OBEXRead is posted, so the client never writes a second answer.
        EXPECT_EQ(Written(), std::vector<Bytes>{CANCELLED}) << "one answer, the server's";
        EXPECT_TRUE(Events().empty()) << "no OBEXRead asks the client for a second answer";
        ASSERT_EQ(m_receiver.TransmitComplete(), S_OK);
        // OBEXCanceled is posted only once the CANCELLED answer is reported sent.
        EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXCanceled});
    }
    EXPECT_EQ(m_pbyClientBuffer, nullptr);

    // The cancel belongs to the old session; after a new CONNECT objects are taken again.
    Feed(Connect());   // a new session takes objects again
    EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXConnect});
    ExpectObjectReceived({4, 4, 4});
}

TEST_F(CObxReceiverTest, AFinalPutWithoutABodyIsHandedOverEmpty)
{
    ArmBuffer();
    // A final PUT with only a Name still posts OBEXRead, with nothing handed over.
    Feed(Packet(0x82, Header(0x01, Utf16Be("ping"))));
    EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead}) << "the client answers it";
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(m_pbyClientBuffer, nullptr);
    EXPECT_EQ(m_cbClientBuffer, 0u);

    ArmFile();
    // In file mode an empty object still creates its file, with size 0.
    Feed(Packet(0x82, Length(0)));
    EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead});
    EXPECT_TRUE(std::filesystem::exists(ObjectFile()));
    EXPECT_EQ(std::filesystem::file_size(ObjectFile()), 0u);
}

// The expected values match tenths rounded up. 250, 500 and 750 of 1000 give 2.5, 5 and 7.5, so 3,
// 5 and 8. 50 and 100 of 1000 give 0.5 and 1, so 1 twice. A 10-byte object sent whole in a
// non-final packet posts no progress.
TEST_F(CObxReceiverTest, ProgressCountsTenthsOfTheLengthOncePerPacket)
{
    struct Case {
        const char* pszName;
        DWORD dwLength;
        std::vector<size_t> acbPackets;
        std::vector<ObxEvent1> aeEvents;
    };
    const std::vector<Case> aCases = {
        {"250 of 1000 per packet", 1000, {250, 250, 250, 250},
         {ObxEvent1Progress(3), ObxEvent1Progress(5), ObxEvent1Progress(8), ObxEvent1::OBEXRead}},
        {"the same tenths twice are posted twice", 1000, {50, 50, 900},
         {ObxEvent1Progress(1), ObxEvent1Progress(1), ObxEvent1::OBEXRead}},
        {"a whole object in a non-final packet is not 10 tenths", 10, {10, 0}, {ObxEvent1::OBEXRead}},
        // 32-bit arithmetic would wrap at 499999999 x 10 and report 9 tenths.
        {"a large Length", 500000000, {1}, {ObxEvent1Progress(1)}},
    };
    // Raised to the DWORD maximum so the 500000000-byte Length is accepted.
    m_receiver.SetMaxObjectSize(0xFFFFFFFF);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ReturnBuffer();
        ArmBuffer();
        size_t iSent = 0;
        for (size_t i = 0; i < c.acbPackets.size(); ++i) {
            // A packet is final only if it is the last and completes the Length. {10, 0} therefore
            // sends all 10 bytes non-final, then an empty final packet. The large-Length case
            // stays non-final.
            const bool bFinal = i + 1 == c.acbPackets.size() && iSent + c.acbPackets[i] == c.dwLength;
            const Bytes abyData = Pattern(c.acbPackets[i]);
            // The Length goes only in the first packet. Every packet, even the final one, uses the
            // Body header.
            Feed(Packet(bFinal ? 0x82 : 0x02, Cat({i == 0 ? Length(c.dwLength) : Bytes{}, Body(abyData)})));
            iSent += c.acbPackets[i];
        }
        EXPECT_EQ(Events(), c.aeEvents);
        Written();
    }
    // The large-Length object is left unfinished; link loss discards it.
    ASSERT_EQ(m_receiver.LinkLost(), S_OK);
}

TEST_F(CObxReceiverTest, ANewObjectStartsFromEmptyNameTypeAndLength)
{
    ArmBuffer();
    Feed(Packet(0x82, Cat({Header(0x01, Utf16Be("a")), Header(0x42, Text("image/tiff")), Length(1), EndOfBody({1})})));
    ASSERT_EQ(TypeText(m_awszType), "image/tiff");
    ReturnBuffer();
    Events();

    ArmBuffer();
    // The Type here is 33 bytes and is not kept; there is no Name and no Length. All three client
    // variables must read empty rather than keep the first object's values.
    Feed(Packet(0x82, Cat({Header(0x42, Pattern(33)), EndOfBody({})})));
    EXPECT_EQ(Events(), std::vector<ObxEvent1>{ObxEvent1::OBEXRead});
    EXPECT_EQ(m_awszName[0], 0) << "no Name came";
    EXPECT_EQ(m_awszType[0], 0) << "a Type too long is not kept, nor the previous one";
    EXPECT_EQ(m_dwHeaderLen, 0u);
}

TEST_F(CObxReceiverTest, OnlyBuffersHandedOverGoBackAndOnlyOnce)
{
    ArmBuffer();
    Feed(Packet(0x82, Cat({Length(2), EndOfBody({1, 2})})));
    BYTE* const pbyGiven = m_pbyClientBuffer;
    BYTE abyOwn[2];
    // A pointer the receiver never handed out is refused with E_INVALIDARG.
    EXPECT_EQ(m_receiver.DeleteClientBuffer(abyOwn), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Obx1    (1)::DeleteClientBuffer - Invalid inout_pbyClientBuffer"));
    EXPECT_EQ(m_receiver.DeleteClientBuffer(pbyGiven), S_OK);
    EXPECT_EQ(m_receiver.DeleteClientBuffer(pbyGiven), E_INVALIDARG) << "a second return";
    // Cleared so TearDown's ReturnBuffer does not return the pointer a third time.
    m_pbyClientBuffer = nullptr;
}

TEST_F(CObxReceiverTest, AFailedWriteOfTheServersAnswerFailsTheBlock)
{
    ArmBuffer();
    // The callback now fails, so the SUCCESS answer to DISCONNECT cannot be written.
    m_hrWrite = E_ACCESSDENIED;
    const Bytes abyDisconnect = Packet(0x81, {});
    // ReceiveBlock passes the write's failure out. The log shows its value in hex, 80070005h for
    // E_ACCESSDENIED.
    EXPECT_EQ(m_receiver.ReceiveBlock(abyDisconnect.data(), static_cast<DWORD>(abyDisconnect.size())),
              E_ACCESSDENIED);
    EXPECT_TRUE(LogHas("Obx1    (1)::ReadDisconnect - Write Response Failed = 80070005h"));
}

TEST_F(CObxReceiverTest, TheObjectLimitComesFromTheServersKey)
{
    // With no value under the key, the default limit applies.
    EXPECT_EQ(ObxReadMaxObjectSize(), OBX_DEFAULT_MAX_OBJECT_SIZE);
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvObx1.dll", 0, nullptr, 0,
                             KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const DWORD dwLimit = 4096;
    ASSERT_EQ(RegSetValueEx(hKey, "maxobjectsize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLimit),
                            sizeof dwLimit),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
    // The DWORD "maxobjectsize" value written under the key replaces the default.
    EXPECT_EQ(ObxReadMaxObjectSize(), 4096u);
}
