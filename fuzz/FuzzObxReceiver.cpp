// Fuzzes the OBEX layer: what the appliance's side sends, cut into blocks anywhere, mixed with the
// other things that reach the worker (transmit completions, link loss, the transport's stop, an
// incomplete packet's time running out, the client's cancel, set-ups and returned buffers), and
// the client's CONNECT answer echoing the peer's Name and Who. Every byte of the input is the
// peer's or the timing's.
//
// Besides the sanitizers, it checks that every object handed over is exactly as long as its
// Length said, and that it was announced by its own headers: once the object open at a session's
// end or a reset is gone, its Length variable is poisoned, and no object begun before may reach
// the client with it (an object begins by clearing it).
//
// Input: a sequence of [operation byte][length byte][length bytes of block data].
#include "FuzzSupport.h"
#include "common/LogClient.h"
#include "obex/ObxClientResponse.h"
#include "obex/ObxReceiver.h"

#include <cstdlib>
#include <string>

ORV_LOG_MODULE_TEXT("FUZZOBX");

namespace {

// The client's variables, set up again after each object, as the broker does.
struct Client {
    BYTE* pbyBuffer = nullptr;
    DWORD cbBuffer = 0;
    WCHAR awszName[OBX_CLIENT_TEXT_UNITS] = {};
    WCHAR awszType[OBX_CLIENT_TEXT_UNITS] = {};
    DWORD dwHeaderLen = 0;
};

ObxObjectSetup Setup(Client& client, bool bFile, const std::string& strFile)
{
    ObxObjectSetup setup;
    setup.eMode = bFile ? EObxObjectMode::File : EObxObjectMode::Buffer;
    setup.ppbyClientBuffer = &client.pbyBuffer;
    setup.pdwClientBuffer = &client.cbBuffer;
    setup.pwszHeaderName = client.awszName;
    setup.pwszHeaderType = client.awszType;
    setup.pdwHeaderLen = &client.dwHeaderLen;
    if (bFile)
        setup.strFileName = strFile;
    return setup;
}

std::string g_strObjectFile;

// Never a Length the receiver takes: above the object limit set below.
constexpr DWORD POISONED_LENGTH = 0xDEADBEEF;

// Events after which no object begun earlier may still be handed over.
bool EndsObjects(ObxEvent1 eEvent)
{
    return eEvent == ObxEvent1::OBEXConnect || eEvent == ObxEvent1::OBEXDisconnect ||
           eEvent == ObxEvent1::OBEXCanceled || eEvent == ObxEvent1::LinkDisconnected;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    char szFolder[] = "/tmp/obxfuzz-XXXXXX";
    if (mkdtemp(szFolder) == nullptr)
        std::abort();
    g_strObjectFile = std::string(szFolder) + "/object.bin";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    ObxEvent1Queue queue(0);
    queue.Initialize(1, nullptr, 0);
    CObxReceiver receiver(queue, [](const BYTE*, DWORD) { return S_OK; });
    receiver.SetMaxPacketSize(512);
    receiver.SetMaxObjectSize(64 * 1024);
    receiver.SetPacketInactivity(INFINITE);   // the run's own speed decides nothing
    Client client;
    receiver.SetupObject(Setup(client, false, g_strObjectFile));

    for (size_t i = 0; i + 2 <= cbData;) {
        const BYTE byOperation = pbyData[i];
        const size_t cbBlock = std::min<size_t>(pbyData[i + 1], cbData - i - 2);
        const BYTE* const pbyBlock = pbyData + i + 2;
        i += 2;
        HRESULT hr = S_OK;
        bool bEndsObjects = false;   // the operation itself ends any open object
        switch (byOperation % 10) {
        case 0:
        case 1:
        case 2:
            hr = receiver.ReceiveBlock(pbyBlock, static_cast<DWORD>(cbBlock));
            i += cbBlock;
            break;
        case 3:
            hr = receiver.TransmitComplete();
            break;
        case 4:
            hr = receiver.LinkLost();
            bEndsObjects = true;
            break;
        case 5:
            hr = receiver.Cancel();   // in a session, the object ends with the next PUT's answer
            bEndsObjects = true;
            break;
        case 6:
            receiver.SetupObject(Setup(client, (byOperation & 0x80) != 0, g_strObjectFile));
            break;
        case 7:
            if (client.pbyBuffer != nullptr && receiver.DeleteClientBuffer(client.pbyBuffer) != S_OK)
                std::abort();   // a buffer handed over must go back exactly once
            client.pbyBuffer = nullptr;
            break;
        case 8:
            hr = receiver.DiscardObject();
            bEndsObjects = true;
            break;
        case 9:
            // The time of an incomplete packet runs out now, or never; the next blocks see it too.
            receiver.SetPacketInactivity((byOperation & 0x80) != 0 ? 0 : INFINITE);
            hr = receiver.DropStalePacket();
            break;
        }
        if (FAILED(hr))
            std::abort();   // nothing the peer sends may stop the worker
        // A block of one byte completes at most one packet, so an event that ends objects is the
        // last thing it did; a longer block may have begun an object after it.
        const bool bOneByteBlock = byOperation % 10 <= 2 && cbBlock == 1;
        bool bPoison = bEndsObjects;
        for (ObxEvent1 eEvent = ObxEvent1::Reserved; queue.Remove(&eEvent) == S_OK && eEvent != ObxEvent1::None;) {
            bPoison = bPoison || (bOneByteBlock && EndsObjects(eEvent));
            if (eEvent == ObxEvent1::OBEXConnect) {
                const ObxConnectHeaders headers = receiver.GetConnectHeaders();
                CObxClientResponse response(512);
                response.PutConnectHeaders(headers.awszName, headers.awszWho);
            }
            // The client reads what it was given, then takes the next object.
            if (eEvent == ObxEvent1::OBEXRead) {
                // An object handed over is its own, exactly as long as its Length said.
                if (client.dwHeaderLen == POISONED_LENGTH ||
                    (client.pbyBuffer != nullptr && client.cbBuffer != client.dwHeaderLen))
                    std::abort();
                volatile BYTE bySum = 0;
                for (DWORD cb = 0; cb < client.cbBuffer; ++cb)
                    bySum = bySum + client.pbyBuffer[cb];
                if (client.pbyBuffer != nullptr && receiver.DeleteClientBuffer(client.pbyBuffer) != S_OK)
                    std::abort();
                client.pbyBuffer = nullptr;
                client.cbBuffer = 0;
                receiver.SetupObject(Setup(client, (byOperation & 0x40) != 0, g_strObjectFile));
            }
        }
        if (bPoison)
            client.dwHeaderLen = POISONED_LENGTH;
    }
    if (client.pbyBuffer != nullptr)
        receiver.DeleteClientBuffer(client.pbyBuffer);
    return 0;
}
