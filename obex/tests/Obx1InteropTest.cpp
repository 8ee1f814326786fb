// The server against an OBEX client of its own, libopenobex2's: the client talks over one end of a
// socket pair; the test device hands whatever arrives at the other end to the server as received
// blocks, cut wherever the socket cuts them, and sends the server's answers back through it.
#include "obex/IOrvObx1.h"

#include "ObexClientSupport.h"
#include "Obx1TestSupport.h"
#include "StiScript.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>
#include <openobex/obex.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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
    std::vector<ObexClientAnswer> aAnswers;
    std::thread client([&] {
        const int fdClient = dup(afd[1]);
        aAnswers = ObexClientPutObject(fdClient, {Utf16Be("page1.tif"), Cat({Text("image/tiff"), {0}}), abyObject});
        close(fdClient);
    });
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
