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
// Each set-up gives the server variables of their own. A set-up made while an object arrives
// serves the next object, and a peer that does not wait for the final PUT's answer may begin that
// one in the block that completed the first: variables given twice would then hold the next
// object's headers by the time the client reads them.
//
// Input: a sequence of [operation byte][length byte][length bytes of block data].
#include "FuzzSupport.h"
#include "common/LogClient.h"
#include "obex/ObxClientResponse.h"
#include "obex/ObxReceiver.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

ORV_LOG_MODULE_TEXT("FUZZOBX");

namespace {

// Never a byte count: the server writes the count only when it hands a buffer over.
constexpr DWORD NOT_HANDED_OVER = 0xFFFFFFFF;

// The client's variables of one set-up.
struct Variables {
    bool bFile = false;
    std::string strFile;   // file mode: a name of its own, so that a file found is this set-up's
    BYTE* pbyBuffer = nullptr;
    DWORD cbBuffer = NOT_HANDED_OVER;
    WCHAR awszName[OBX_CLIENT_TEXT_UNITS] = {};
    WCHAR awszType[OBX_CLIENT_TEXT_UNITS] = {};
    DWORD dwHeaderLen = 0;

    // A buffer's count is written, or a file left, only by the hand-over; a discarded object's
    // file is deleted.
    bool HandedOver() const { return bFile ? std::filesystem::exists(strFile) : cbBuffer != NOT_HANDED_OVER; }
};

// The set-ups not read yet, oldest first. The server holds the newest one's variables and those of
// the object arriving, which began after any object handed over; those up to the one read can go.
using Client = std::deque<Variables>;

std::string g_strFolder;
unsigned g_uFiles = 0;

void SetUp(CObxReceiver& receiver, Client& client, bool bFile)
{
    Variables& variables = client.emplace_back();
    variables.bFile = bFile;
    ObxObjectSetup setup;
    setup.eMode = bFile ? EObxObjectMode::File : EObxObjectMode::Buffer;
    setup.ppbyClientBuffer = &variables.pbyBuffer;
    setup.pdwClientBuffer = &variables.cbBuffer;
    setup.pwszHeaderName = variables.awszName;
    setup.pwszHeaderType = variables.awszType;
    setup.pdwHeaderLen = &variables.dwHeaderLen;
    if (bFile) {
        variables.strFile = g_strFolder + "/object-" + std::to_string(g_uFiles++) + ".bin";
        setup.strFileName = variables.strFile;
    }
    receiver.SetupObject(setup);
}

// Never a Length the receiver takes: above the object limit set below.
constexpr DWORD POISONED_LENGTH = 0xDEADBEEF;

// An object handed over is its own, exactly as long as its Length said. The client reads it and
// gives the buffer back, or removes the file.
void ReadObject(CObxReceiver& receiver, Variables& object)
{
    if (object.dwHeaderLen == POISONED_LENGTH)
        std::abort();
    if (object.bFile) {
        std::error_code error;
        if (std::filesystem::file_size(object.strFile, error) != object.dwHeaderLen || error ||
            !std::filesystem::remove(object.strFile, error))
            std::abort();
        return;
    }
    if (object.cbBuffer != object.dwHeaderLen)
        std::abort();
    volatile BYTE bySum = 0;
    for (DWORD cb = 0; cb < object.cbBuffer; ++cb)
        bySum = bySum + object.pbyBuffer[cb];
    if (object.pbyBuffer != nullptr && receiver.DeleteClientBuffer(object.pbyBuffer) != S_OK)
        std::abort();
    object.pbyBuffer = nullptr;
}

// A buffer handed over must go back exactly once.
void ReturnBuffers(CObxReceiver& receiver, Client& client)
{
    for (Variables& variables : client) {
        if (variables.pbyBuffer != nullptr && receiver.DeleteClientBuffer(variables.pbyBuffer) != S_OK)
            std::abort();
        variables.pbyBuffer = nullptr;
    }
}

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
    g_strFolder = FuzzTempFolder("obxfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    ObxEvent1Queue queue(0);
    queue.Initialize(1, nullptr, 0);
    Client client;   // outlives the receiver, which holds its variables
    CObxReceiver receiver(queue, [](const BYTE*, DWORD) { return S_OK; });
    receiver.SetMaxPacketSize(512);
    receiver.SetMaxObjectSize(64 * 1024);
    receiver.SetPacketInactivity(INFINITE);   // the run's own speed decides nothing
    SetUp(receiver, client, false);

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
            SetUp(receiver, client, (byOperation & 0x80) != 0);
            break;
        case 7:
            ReturnBuffers(receiver, client);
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
            // The client reads what it was given, then takes the next object. The object handed
            // over is that of the oldest set-up showing a hand-over; the set-ups before it were
            // replaced before any object of theirs was handed over.
            if (eEvent == ObxEvent1::OBEXRead) {
                const auto itObject = std::find_if(client.begin(), client.end(),
                                                   [](const Variables& variables) { return variables.HandedOver(); });
                if (itObject == client.end())
                    std::abort();   // announced, but nothing handed over
                ReadObject(receiver, *itObject);
                client.erase(client.begin(), itObject + 1);
                SetUp(receiver, client, (byOperation & 0x40) != 0);
            }
        }
        if (bPoison) {
            for (Variables& variables : client)
                variables.dwHeaderLen = POISONED_LENGTH;
        }
    }
    ReturnBuffers(receiver, client);
    return 0;
}
