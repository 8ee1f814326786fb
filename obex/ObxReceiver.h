// The OBEX layer of the server's worker thread: takes apart what the appliance sends (CONNECT,
// PUT, DISCONNECT, ABORT), assembles objects into client buffers or files, writes the server's own
// responses and posts the client events. The server object keeps one as its receive state; only
// the worker calls it, block by block as the transport delivers them, except where a method says
// it belongs to the client's thread.
//
// The peer is anyone in range or on the cable, so every byte is checked: packets are reassembled
// by their length field from whatever blocks arrive; a malformed packet, an unknown opcode, an
// oversize packet or object, or a PUT while the client has not set up an object is answered with
// an OBEX error response, its incomplete object discarded, and the layer stays in service.
//
// Object life: none -> open (first PUT packet; the client's setup is taken) -> handed over
// (final PUT complete: buffer or file belongs to the client, OBEXRead) or discarded (abort,
// cancel, link loss, refusal: buffer freed, partial file deleted). The client's buffer pointer is
// written only at the hand-over, so the server never frees what the client holds.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "obex/ObxEvent1Queue.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// Units a client's Name and Type text must hold: 32 characters and the terminator.
constexpr DWORD OBX_CLIENT_TEXT_UNITS = 33;

// Default of the object size limit, bytes.
constexpr DWORD OBX_DEFAULT_MAX_OBJECT_SIZE = 64 * 1024 * 1024;

// The largest packet OBEX can frame (16-bit length), the limit until the transport tells its own.
constexpr DWORD OBX_MAX_PACKET_SIZE = 0xFFFF;

// How long an incomplete packet waits for its next bytes before it is dropped, ms: IrLAP's
// shortest link disconnect time, after which a silent link counts as lost anyway.
constexpr DWORD OBX_PACKET_INACTIVITY_MS = 3000;

enum class EObxObjectMode { File = 1, Buffer = 2 };

// The client's variables for the next object, as SetupObjectBuffer or SetupObjectFile register
// them. The worker writes them while the object arrives; the client reads them after OBEXRead.
struct ObxObjectSetup {
    EObxObjectMode eMode = EObxObjectMode::Buffer;
    BYTE** ppbyClientBuffer = nullptr;   // buffer mode: the object's buffer (DeleteClientBuffer frees it)
    DWORD* pdwClientBuffer = nullptr;    // buffer mode: its byte count
    WCHAR* pwszHeaderName = nullptr;     // OBX_CLIENT_TEXT_UNITS: Name bytes as sent, zero-ended
    WCHAR* pwszHeaderType = nullptr;     // OBX_CLIENT_TEXT_UNITS: Type bytes widened, zero-ended
    DWORD* pdwHeaderLen = nullptr;       // the Length header, 0 when none came
    std::string strFileName;             // file mode: the object file, created anew
};

// The Name and Who of the last CONNECT, for GetConnectHeaders and the CONNECT response.
struct ObxConnectHeaders {
    WCHAR awszName[64] = {};   // the value bytes unchanged (at most 64), zero-ended
    DWORD cbName = 0;          // bytes placed, terminator not counted
    WCHAR awszWho[64] = {};    // each value byte widened (at most 32), zero-ended
    DWORD cbWho = 0;
};

class CObxReceiver {
public:
    // Writes one packet to the device; the worker binds the still-image client's raw data write.
    using WritePacketFn = std::function<HRESULT(const BYTE* in_pbyPacket, DWORD in_cbPacket)>;

    CObxReceiver(ObxEvent1Queue& in_queue, WritePacketFn in_fnWritePacket);
    ~CObxReceiver();
    CObxReceiver(const CObxReceiver&) = delete;
    CObxReceiver& operator=(const CObxReceiver&) = delete;

    // Set up before the worker runs (or by the worker itself).
    void SetLogName(const std::string& in_strLogName);   // the server object's, for "%s::" texts
    void SetMaxPacketSize(DWORD in_cbMaxPacket);         // what the CONNECT response advertises
    void SetMaxObjectSize(DWORD in_cbMaxObject);
    void SetPacketInactivity(DWORD in_dwMs);             // tests shorten it

    // Client's thread.
    void SetupObject(const ObxObjectSetup& in_setup);
    ObxConnectHeaders GetConnectHeaders() const;
    // Frees a buffer this layer handed over and that was not returned yet; E_INVALIDARG otherwise.
    HRESULT DeleteClientBuffer(BYTE* in_pbyClientBuffer);

    // Worker thread. A failure returned ends the worker: a device write, a file operation, an
    // allocation or an event post failed. Faults of the peer are answered and return S_OK.
    HRESULT ReceiveBlock(const BYTE* in_pbyBlock, DWORD in_cbBlock);
    HRESULT TransmitComplete();
    // Ends the session: its object, its incomplete packet, its answers not yet reported sent and
    // a cancel asked for in it are dropped.
    HRESULT LinkLost();
    HRESULT Cancel();
    // Drops an incomplete object and packet, e.g. when the transport stopped or was disabled.
    HRESULT DiscardObject();
    // Milliseconds until an incomplete packet is due to be dropped (0: now), INFINITE while none
    // is; and the drop itself, answered 0xC0, once the packet's bytes have stopped for that long.
    DWORD PacketTimeLeft() const;
    HRESULT DropStalePacket();
    bool InSession() const { return m_bInSession; }

private:
    // The object being received; all worker thread only.
    struct Object {
        bool bOpen = false;
        ObxObjectSetup setup;               // taken when the object began
        unsigned uSetupGeneration = 0;      // of m_setup, to disarm only that one
        DWORD dwLength = 0;                 // the Length header, 0 when none came
        DWORD dwLeft = 0;                   // bytes still expected
        DWORD cbReceived = 0;
        std::unique_ptr<BYTE[]> pbyBuffer;  // buffer mode: dwLength bytes, from the first body bytes
        CUniqueFd fdFile;                   // file mode, once the first bytes came
    };

    template <typename Fn>
    void AnswerRefusal(Fn fnTake);
    bool PacketIncomplete() const { return !m_abyPacket.empty() || m_cbSkip > 0; }
    void ResetStream();
    void DropIfStale();
    void HandlePacket(std::span<const BYTE> packet);
    void ReadConnect(std::span<const BYTE> packet);
    void ReadPut(std::span<const BYTE> packet);
    void ReadPutHeaders(std::span<const BYTE> packet);
    void ReadPutData(std::span<const BYTE> data);
    void ReadDisconnect(std::span<const BYTE> packet);
    void ReadAbort();
    void ReadPutResponse(BYTE in_byResponse, bool in_bCancelAnswer = false);
    void StoreName(std::span<const BYTE> value);
    void StoreType(std::span<const BYTE> value);
    void BeginObject();
    void CreateObjectFile();
    void HandOverObject();
    void DiscardOpenObject();
    void StoreLength(DWORD in_dwLength);
    void Post(ObxEvent1 in_eEvent);
    void TakePacketBytes(std::span<const BYTE>& inout_rest);
    void SkipOversizePacket(std::span<const BYTE>& inout_rest);
    void Refuse(BYTE in_byResponse);

    ObxEvent1Queue& m_queue;
    const WritePacketFn m_fnWritePacket;
    std::string m_strLogName = "Obx1    (0)";
    DWORD m_cbMaxPacket = OBX_MAX_PACKET_SIZE;
    DWORD m_cbMaxObject = OBX_DEFAULT_MAX_OBJECT_SIZE;
    DWORD m_dwPacketInactivityMs = OBX_PACKET_INACTIVITY_MS;

    // Receive state, worker thread only.
    bool m_bInSession = false;          // from CONNECT to DISCONNECT or link loss
    bool m_bCancelPending = false;      // a client cancel in a session, until the next CONNECT
    std::deque<bool> m_abOwnResponses;  // the server's own responses not yet reported sent, oldest
                                        // first; true for the cancel answer
    std::vector<BYTE> m_abyPacket;      // the packet being reassembled
    DWORD m_cbSkip = 0;                 // bytes of a refused oversize packet still to pass over
    ULONGLONG m_ullLastBytes = 0;       // tick of the incomplete packet's latest bytes
    Object m_object;
    BYTE m_abyOwnResponse[3] = {};      // the server's own responses, apart from the client's

    // Shared with the client's thread.
    mutable std::mutex m_mutexShared;            // guards the members below
    std::optional<ObxObjectSetup> m_setup;       // armed: the setup for the next object
    unsigned m_uSetupGeneration = 0;             // counts SetupObject calls
    ObxConnectHeaders m_connectHeaders;
    std::set<BYTE*> m_apbyHandedOver;            // client buffers not yet returned
};

// The object size limit: the server key's "MaxObjectSize" (bytes, through OrvReg1.so beside the
// module), else the default.
DWORD ObxReadMaxObjectSize();
