// The server against an OBEX client of its own, libopenobex2's: the client talks over one end of a
// socket pair; the test device hands whatever arrives at the other end to the server as received
// blocks, cut wherever the socket cuts them, and sends the server's answers back through it.
#include "obex/IOrvObx1.h"

#include "Obx1TestSupport.h"
#include "StiScript.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>
#include <openobex/obex.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

// libopenobex2 1.7 does not free the 16-byte record it makes for the body of an answer it
// receives; that leak is the library's, not the server's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libopenobex.so";
}

namespace {

// The header ids, as OBEX numbers them (the library's own macros mix two enumerations).
constexpr uint8_t HI_NAME = 0x01;
constexpr uint8_t HI_TYPE = 0x42;
constexpr uint8_t HI_LENGTH = 0xC3;
constexpr uint8_t HI_BODY = 0x48;
constexpr uint8_t HI_END_OF_BODY = 0x49;
constexpr uint8_t HI_WHO = 0x4A;

// What the client got back for one request.
struct ClientAnswer {
    bool bDone = false;
    int iResponse = -1;   // the response code without the final bit; -1 for none
    std::string strWho;
    std::optional<uint32_t> ulLength;
    Bytes abyBody;
};

void OnObexEvent(obex_t* pObex, obex_object_t* pObject, int, int iEvent, int, int iResponse)
{
    auto* const pAnswer = static_cast<ClientAnswer*>(OBEX_GetUserData(pObex));
    if (pAnswer == nullptr)
        return;
    if (iEvent == OBEX_EV_LINKERR || iEvent == OBEX_EV_PARSEERR) {
        pAnswer->bDone = true;
        return;
    }
    if (iEvent != OBEX_EV_REQDONE)
        return;
    pAnswer->iResponse = iResponse;
    uint8_t byId = 0;
    obex_headerdata_t value;
    uint32_t cbValue = 0;
    while (OBEX_ObjectGetNextHeader(pObex, pObject, &byId, &value, &cbValue) > 0) {
        if (byId == HI_WHO)
            pAnswer->strWho.assign(value.bs, value.bs + cbValue);
        else if (byId == HI_LENGTH)
            pAnswer->ulLength = value.bq4;
        else if (byId == HI_BODY || byId == HI_END_OF_BODY)
            pAnswer->abyBody.insert(pAnswer->abyBody.end(), value.bs, value.bs + cbValue);
    }
    pAnswer->bDone = true;
}

// One request of the client, carried out until its answer came.
ClientAnswer Request(obex_t* pObex, obex_object_t* pObject)
{
    ClientAnswer answer;
    OBEX_SetUserData(pObex, &answer);
    EXPECT_GE(OBEX_Request(pObex, pObject), 0);
    while (!answer.bDone) {
        if (OBEX_Work(pObex) <= 0) {
            ADD_FAILURE() << "no answer";
            break;
        }
    }
    OBEX_SetUserData(pObex, nullptr);
    return answer;
}

void AddHeader(obex_t* pObex, obex_object_t* pObject, uint8_t byId, const Bytes& abyValue)
{
    obex_headerdata_t value;
    value.bs = abyValue.data();
    EXPECT_GE(OBEX_ObjectAddHeader(pObex, pObject, byId, value, static_cast<uint32_t>(abyValue.size()), 0), 0);
}

// The appliance's part played by the library: CONNECT, one PUT of the object, DISCONNECT.
std::vector<ClientAnswer> RunClient(int fd, const Bytes& abyObject)
{
    std::vector<ClientAnswer> aAnswers;
    obex_t* const pObex = OBEX_Init(OBEX_TRANS_FD, OnObexEvent, 0);
    if (pObex == nullptr) {
        ADD_FAILURE() << "OBEX_Init";
        return aAnswers;
    }
    OBEX_SetTransportMTU(pObex, 4096, 1024);   // packets of the PUT: at most 1024 bytes
    EXPECT_GE(FdOBEX_TransportSetup(pObex, fd, fd, 0), 0);
    OBEX_SetTimeout(pObex, 5000);

    aAnswers.push_back(Request(pObex, OBEX_ObjectNew(pObex, OBEX_CMD_CONNECT)));

    obex_object_t* const pPut = OBEX_ObjectNew(pObex, OBEX_CMD_PUT);
    AddHeader(pObex, pPut, HI_NAME, Utf16Be("page1.tif"));
    AddHeader(pObex, pPut, HI_TYPE, Cat({Text("image/tiff"), {0}}));
    obex_headerdata_t length;
    length.bq4 = static_cast<uint32_t>(abyObject.size());
    EXPECT_GE(OBEX_ObjectAddHeader(pObex, pPut, HI_LENGTH, length, 4, 0), 0);
    AddHeader(pObex, pPut, HI_BODY, abyObject);
    aAnswers.push_back(Request(pObex, pPut));

    aAnswers.push_back(Request(pObex, OBEX_ObjectNew(pObex, OBEX_CMD_DISCONNECT)));
    OBEX_Cleanup(pObex);
    return aAnswers;
}

} // namespace

TEST_F(CObx1Test, AnIndependentObexClientConnectsPutsAnObjectAndDisconnects)
{
    int afd[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, afd), 0);
    StiScript::SetRelayFd(afd[0]);
    std::atomic<bool> bStopRelay{false};
    // Whatever the client sent, as the transport would hand it over: in cuts of up to 1500 bytes.
    std::thread relay([&] {
        BYTE abyCut[1500];
        while (!bStopRelay) {
            pollfd pfd = {afd[0], POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0)
                continue;
            const ssize_t cbRead = read(afd[0], abyCut, sizeof abyCut);
            if (cbRead <= 0)
                return;
            StiScript::QueueBlock(Bytes(abyCut, abyCut + cbRead));
        }
    });

    CUniqueComPtr<IOrvObx1> pObx = Create();
    CBroker broker(*pObx.Get());
    ASSERT_EQ(pObx->Initialize(1, TEST_DEVICE, nullptr, broker.Message(), 0), S_OK);
    ASSERT_EQ(pObx->Enable(), S_OK);
    broker.Run([](ObxEvent1 eEvent) { return eEvent == ObxEvent1::OBEXEnabled; });

    const Bytes abyObject = Pattern(200 * 1024, 11);
    std::vector<ClientAnswer> aAnswers;
    std::thread client([&] { aAnswers = RunClient(dup(afd[1]), abyObject); });
    bool bDisconnected = false;
    broker.Run([&](ObxEvent1 eEvent) {
        bDisconnected = bDisconnected || eEvent == ObxEvent1::OBEXDisconnect;
        return bDisconnected && eEvent == ObxEvent1::OBEXWriteDone;
    });
    client.join();
    ASSERT_EQ(pObx->Disable(), S_OK);
    pObx.Reset();
    bStopRelay = true;
    relay.join();
    close(afd[0]);
    close(afd[1]);

    ASSERT_EQ(aAnswers.size(), 3u);
    EXPECT_EQ(aAnswers[0].iResponse, OBEX_RSP_SUCCESS) << "CONNECT";
    EXPECT_EQ(aAnswers[0].strWho, "PC Vellora SW");
    EXPECT_EQ(aAnswers[1].iResponse, OBEX_RSP_SUCCESS) << "PUT";
    EXPECT_EQ(aAnswers[1].ulLength, broker.m_abyAnswer.size());
    EXPECT_EQ(aAnswers[1].abyBody, broker.m_abyAnswer);
    EXPECT_EQ(aAnswers[2].iResponse, OBEX_RSP_SUCCESS) << "DISCONNECT";

    ASSERT_EQ(broker.m_aObjects.size(), 1u);
    EXPECT_EQ(broker.m_aObjects[0].strName, "page1.tif");
    EXPECT_EQ(broker.m_aObjects[0].strType, "image/tiff");
    EXPECT_TRUE(broker.m_aObjects[0].abyData == abyObject) << "the object byte for byte";
    size_t nContinues = 0;
    for (const Bytes& abyWritten : StiScript::Written())
        nContinues += abyWritten == CONTINUE;
    EXPECT_GE(nContinues, 150u) << "the object came in many packets";
    EXPECT_EQ(broker.m_nMessages, broker.m_aeEvents.size());
}
