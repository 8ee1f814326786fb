// Fuzzes the OBEX layer: what the appliance's side sends, cut into blocks anywhere, mixed with the
// other things that reach the worker (transmit completions, link loss, the client's cancel,
// set-ups and returned buffers), and the client's CONNECT answer echoing the peer's Name and Who.
// Every byte of the input is the peer's or the timing's.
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
    Client client;
    receiver.SetupObject(Setup(client, false, g_strObjectFile));

    for (size_t i = 0; i + 2 <= cbData;) {
        const BYTE byOperation = pbyData[i];
        const size_t cbBlock = std::min<size_t>(pbyData[i + 1], cbData - i - 2);
        const BYTE* const pbyBlock = pbyData + i + 2;
        i += 2;
        HRESULT hr = S_OK;
        switch (byOperation % 8) {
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
            break;
        case 5:
            hr = receiver.Cancel();
            break;
        case 6:
            receiver.SetupObject(Setup(client, (byOperation & 0x80) != 0, g_strObjectFile));
            break;
        case 7:
            if (client.pbyBuffer != nullptr && receiver.DeleteClientBuffer(client.pbyBuffer) != S_OK)
                std::abort();   // a buffer handed over must go back exactly once
            client.pbyBuffer = nullptr;
            break;
        }
        if (FAILED(hr))
            std::abort();   // nothing the peer sends may stop the worker
        for (ObxEvent1 eEvent = ObxEvent1::Reserved; queue.Remove(&eEvent) == S_OK && eEvent != ObxEvent1::None;) {
            if (eEvent == ObxEvent1::OBEXConnect) {
                const ObxConnectHeaders headers = receiver.GetConnectHeaders();
                CObxClientResponse response(512);
                response.PutConnectHeaders(headers.awszName, headers.awszWho);
            }
            // The client reads what it was given, then takes the next object.
            if (eEvent == ObxEvent1::OBEXRead) {
                // An object handed over is exactly as long as its Length said.
                if (client.pbyBuffer != nullptr && client.cbBuffer != client.dwHeaderLen)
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
    }
    if (client.pbyBuffer != nullptr)
        receiver.DeleteClientBuffer(client.pbyBuffer);
    return 0;
}
