#include "obex/ObxReceiver.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Time.h>

#include "common/DynOrvReg1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxByte1.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char* THREAD_LOG_NAME = "Obx_Thread";

// Opcodes.
constexpr BYTE OBX_CONNECT = 0x80;
constexpr BYTE OBX_PUT = 0x02;
constexpr BYTE OBX_PUT_FINAL = 0x82;
constexpr BYTE OBX_DISCONNECT = 0x81;
constexpr BYTE OBX_ABORT = 0xFF;

// Response codes. 0xFF, the answer to a PUT while a cancel is pending, is the system's own.
constexpr BYTE OBX_CONTINUE = 0x90;
constexpr BYTE OBX_SUCCESS = 0xA0;
constexpr BYTE OBX_CANCELLED = 0xFF;
constexpr BYTE OBX_BAD_REQUEST = 0xC0;
constexpr BYTE OBX_ENTITY_TOO_LARGE = 0xCD;
constexpr BYTE OBX_NOT_IMPLEMENTED = 0xD1;
constexpr BYTE OBX_SERVICE_UNAVAILABLE = 0xD3;

// Header ids.
constexpr BYTE OBX_HI_NAME = 0x01;
constexpr BYTE OBX_HI_TYPE = 0x42;
constexpr BYTE OBX_HI_WHO = 0x4A;
constexpr BYTE OBX_HI_LENGTH = 0xC3;
constexpr BYTE OBX_HI_BODY = 0x48;
constexpr BYTE OBX_HI_END_OF_BODY = 0x49;

// Value bytes a kept text takes at most; a longer value is not kept.
constexpr size_t OBX_NAME_MAX = 64;
constexpr size_t OBX_NARROW_TEXT_MAX = 32;   // Who and Type

constexpr size_t OBX_PACKET_PREFIX = 3;   // opcode and 16-bit length
constexpr size_t OBX_CONNECT_FIXED = 7;   // also version, flags and maximum packet length

// A packet answered with an OBEX error response instead of being taken.
struct CObxRefusal {
    BYTE byResponse;
};

// Logs nothing: the caller has logged why.
[[noreturn]] void Refusal(BYTE byResponse, HRESULT hr = HR_INVALID_DATA)
{
    LastHrSet(hr);
    throw CObxRefusal{byResponse};
}

struct ObxHeader {
    BYTE byId;
    std::span<const BYTE> value;
};

// Takes the next header off inout_rest, by the encoding its id's two high bits give. False when
// it does not lie whole in what is left, or its 16-bit length is shorter than the header itself
// (a walk that could not advance).
bool NextHeader(std::span<const BYTE>& inout_rest, ObxHeader& out_header)
{
    const BYTE byId = inout_rest[0];
    UINT cbHeader = 0;
    size_t cbPrefix = 1;
    switch (byId & 0xC0) {
    case 0x80:
        cbHeader = 2;
        break;
    case 0xC0:
        cbHeader = 5;
        break;
    default:   // text or bytes: a 16-bit length that counts its own 3 bytes
        if (inout_rest.size() < 3)
            return false;
        ThrowIfFailed(ObxByte1Read16(&inout_rest[1], &cbHeader));
        if (cbHeader < 3)
            return false;
        cbPrefix = 3;
    }
    if (cbHeader > inout_rest.size())
        return false;
    out_header = {byId, inout_rest.subspan(cbPrefix, cbHeader - cbPrefix)};
    inout_rest = inout_rest.subspan(cbHeader);
    return true;
}

// The texts of a header walk's failures: by the header that failed.
struct HeaderTexts {
    const char* pszName;
    const char* pszWho;
    const char* pszType;
    const char* pszBody;
    const char* pszDefault;
};

const char* HeaderText(const HeaderTexts& texts, BYTE byId)
{
    switch (byId) {
    case OBX_HI_NAME:
        return texts.pszName;
    case OBX_HI_WHO:
        return texts.pszWho;
    case OBX_HI_TYPE:
        return texts.pszType;
    case OBX_HI_BODY:
    case OBX_HI_END_OF_BODY:
        return texts.pszBody;
    default:
        return texts.pszDefault;
    }
}

// Walks the headers of a packet from in_cbFixed on, handing each to fnHeader; a header that does
// not lie in the packet is logged with its text and answered Bad Request.
template <typename FnHeader>
void WalkHeaders(const std::string& strLogName, std::span<const BYTE> packet, size_t in_cbFixed,
                 const HeaderTexts& texts, FnHeader fnHeader)
{
    std::span<const BYTE> rest = packet.subspan(in_cbFixed);
    while (!rest.empty()) {
        const BYTE byId = rest[0];
        ObxHeader header;
        if (!NextHeader(rest, header)) {
            LogErrorDev("%s::%s", strLogName.c_str(), HeaderText(texts, byId));
            Refusal(OBX_BAD_REQUEST);
        }
        fnHeader(header);
    }
}

constexpr HeaderTexts CONNECT_TEXTS = {
    "ReadConnect - Invalid Name Packet Length - Failed", "ReadConnect - Invalid Who Packet Length - Failed",
    "ReadConnect - Invalid Default Packet Length - Failed", "ReadConnect - Invalid Default Packet Length - Failed",
    "ReadConnect - Invalid Default Packet Length - Failed"};
constexpr HeaderTexts DISCONNECT_TEXTS = {
    "ReadDisconnect - Invalid Name Packet Length - Failed", "ReadDisconnect - Invalid Who Packet Length - Failed",
    "ReadDisconnect - Invalid Default Packet Length - Failed",
    "ReadDisconnect - Invalid Default Packet Length - Failed",
    "ReadDisconnect - Invalid Default Packet Length - Failed"};
constexpr HeaderTexts PUT_TEXTS = {
    "ReadPutHeaders - Invalid Name Packet Length - Failed", "ReadPutHeaders - Invalid Default Packet Length - Failed",
    "ReadPutHeaders - Invalid Type Packet Length - Failed", "ReadPutHeaders - Invalid Body Packet Length - Failed",
    "ReadPutHeaders - Invalid Default Packet Length - Failed"};

// Each value byte widened into a zero-ended wide text; nothing kept (an empty text) when the
// value is longer than its limit. Returns the bytes placed.
DWORD WidenText(std::span<const BYTE> value, WCHAR* out_pwszText)
{
    int cbPlaced = 0;
    if (value.size() <= OBX_NARROW_TEXT_MAX) {
        cbPlaced = static_cast<int>(2 * OBX_NARROW_TEXT_MAX);
        ThrowIfFailed(ObxByte1MbToWc(value.data(), static_cast<int>(value.size()),
                                     reinterpret_cast<BYTE*>(out_pwszText), &cbPlaced));
    }
    out_pwszText[cbPlaced / 2] = 0;
    return static_cast<DWORD>(cbPlaced);
}

// The Name's value bytes unchanged (no byte-order change), zero-filled to the next whole unit and
// then ended by a zero unit; empty when longer than its limit. out_pwszText holds 33 units.
DWORD CopyName(std::span<const BYTE> value, WCHAR* out_pwszText)
{
    WCHAR awszText[OBX_CLIENT_TEXT_UNITS] = {};
    int cbPlaced = 0;
    if (value.size() <= OBX_NAME_MAX) {
        cbPlaced = static_cast<int>(OBX_NAME_MAX);
        ThrowIfFailed(ObxByte1WcToWc(value.data(), static_cast<int>(value.size()),
                                     reinterpret_cast<BYTE*>(awszText), &cbPlaced));
    }
    std::memcpy(out_pwszText, awszText, ((cbPlaced + 1) / 2 + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(cbPlaced);
}

} // namespace

CObxReceiver::CObxReceiver(ObxEvent1Queue& in_queue, WritePacketFn in_fnWritePacket)
    : m_queue(in_queue), m_fnWritePacket(std::move(in_fnWritePacket))
{
}

CObxReceiver::~CObxReceiver()
{
    // A partial object file must not outlive the server; buffers handed over are the client's.
    try {
        DiscardOpenObject();
    } catch (...) {
    }
}

void CObxReceiver::SetLogName(const std::string& in_strLogName)
{
    m_strLogName = in_strLogName;
}

void CObxReceiver::SetMaxPacketSize(DWORD in_cbMaxPacket)
{
    m_cbMaxPacket = std::min(in_cbMaxPacket, OBX_MAX_PACKET_SIZE);
}

void CObxReceiver::SetMaxObjectSize(DWORD in_cbMaxObject)
{
    m_cbMaxObject = in_cbMaxObject;
}

void CObxReceiver::SetPacketInactivity(DWORD in_dwMs)
{
    m_dwPacketInactivityMs = in_dwMs;
}

void CObxReceiver::SetupObject(const ObxObjectSetup& in_setup)
{
    const std::lock_guard lock(m_mutexShared);
    m_setup = in_setup;
    ++m_uSetupGeneration;
}

ObxConnectHeaders CObxReceiver::GetConnectHeaders() const
{
    const std::lock_guard lock(m_mutexShared);
    return m_connectHeaders;
}

HRESULT CObxReceiver::DeleteClientBuffer(BYTE* in_pbyClientBuffer)
{
    const std::lock_guard lock(m_mutexShared);
    const auto it = m_apbyHandedOver.find(in_pbyClientBuffer);
    if (it == m_apbyHandedOver.end()) {
        LogErrorDev("%s::DeleteClientBuffer - Invalid inout_pbyClientBuffer", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    m_apbyHandedOver.erase(it);
    delete[] in_pbyClientBuffer;
    return LastHrSet(S_OK);
}

HRESULT CObxReceiver::ReceiveBlock(const BYTE* in_pbyBlock, DWORD in_cbBlock)
{
    try {
        if (in_pbyBlock == nullptr && in_cbBlock != 0) {
            LogErrorDev("%s::ReadData - Invalid in_pbyBlock", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        // A packet whose time ran out is dropped before these bytes could pass for its rest.
        AnswerRefusal([this] { DropIfStale(); });
        std::span<const BYTE> rest(in_pbyBlock, in_cbBlock);
        while (!rest.empty()) {
            AnswerRefusal([&] {
                if (m_cbSkip > 0)
                    SkipOversizePacket(rest);
                else
                    TakePacketBytes(rest);
            });
        }
        if (in_cbBlock > 0 && PacketIncomplete())
            m_ullLastBytes = GetTickCount64();   // the block's last bytes went into it
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s::ReadData - Unexpected Exception - Failed", m_strLogName.c_str());
        return LastHrSet(E_UNEXPECTED);
    }
}

// A packet refused is answered, its object discarded, and the layer stays in service.
template <typename Fn>
void CObxReceiver::AnswerRefusal(Fn fnTake)
{
    try {
        fnTake();
    } catch (const CObxRefusal& refusal) {
        Refuse(refusal.byResponse);
    }
}

void CObxReceiver::ResetStream()
{
    m_abyPacket.clear();
    m_cbSkip = 0;
}

// A length field that promises more than the peer sends would hold the receiver until the length
// filled, taking whatever came meanwhile (an ABORT, the next session) as the packet's rest.
void CObxReceiver::DropIfStale()
{
    if (PacketTimeLeft() != 0)
        return;
    LogErrorDev("%s::ReadData - Incomplete Packet Dropped After %lu ms - Failed", m_strLogName.c_str(),
                static_cast<unsigned long>(m_dwPacketInactivityMs));
    ResetStream();
    Refusal(OBX_BAD_REQUEST);
}

DWORD CObxReceiver::PacketTimeLeft() const
{
    if (!PacketIncomplete())
        return INFINITE;
    const ULONGLONG ullSilent = GetTickCount64() - m_ullLastBytes;
    return ullSilent >= m_dwPacketInactivityMs ? 0 : static_cast<DWORD>(m_dwPacketInactivityMs - ullSilent);
}

HRESULT CObxReceiver::DropStalePacket()
{
    try {
        AnswerRefusal([this] { DropIfStale(); });
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

// A stream transport cuts anywhere: bytes gather until the packet's length field is known and
// then until the whole packet is there; whatever follows belongs to the next packet.
void CObxReceiver::TakePacketBytes(std::span<const BYTE>& inout_rest)
{
    if (m_abyPacket.size() < OBX_PACKET_PREFIX) {
        const size_t cbTake = std::min(OBX_PACKET_PREFIX - m_abyPacket.size(), inout_rest.size());
        m_abyPacket.insert(m_abyPacket.end(), inout_rest.begin(), inout_rest.begin() + cbTake);
        inout_rest = inout_rest.subspan(cbTake);
        if (m_abyPacket.size() < OBX_PACKET_PREFIX)
            return;
    }
    UINT cbPacket = 0;
    ThrowIfFailed(ObxByte1Read16(&m_abyPacket[1], &cbPacket));
    if (cbPacket < OBX_PACKET_PREFIX) {
        // No length to stay in step by: what is left of the block is dropped with it.
        LogErrorDev("%s::ReadData - Invalid Packet Length = %u - Failed", m_strLogName.c_str(), cbPacket);
        m_abyPacket.clear();
        inout_rest = {};
        Refusal(OBX_BAD_REQUEST);
    }
    if (cbPacket > m_cbMaxPacket) {
        LogErrorDev("%s::ReadData - Packet Length = %u > Maximum = %lu - Failed", m_strLogName.c_str(), cbPacket,
                    static_cast<unsigned long>(m_cbMaxPacket));
        m_cbSkip = cbPacket - static_cast<DWORD>(m_abyPacket.size());
        m_abyPacket.clear();
        return;
    }
    const size_t cbTake = std::min(cbPacket - m_abyPacket.size(), inout_rest.size());
    m_abyPacket.insert(m_abyPacket.end(), inout_rest.begin(), inout_rest.begin() + cbTake);
    inout_rest = inout_rest.subspan(cbTake);
    if (m_abyPacket.size() == cbPacket) {
        const std::vector<BYTE> abyPacket = std::exchange(m_abyPacket, {});
        HandlePacket(abyPacket);
    }
}

// The packet is answered once it has passed whole, as the peer waits for the answer only then.
void CObxReceiver::SkipOversizePacket(std::span<const BYTE>& inout_rest)
{
    const size_t cbTake = std::min<size_t>(m_cbSkip, inout_rest.size());
    m_cbSkip -= static_cast<DWORD>(cbTake);
    inout_rest = inout_rest.subspan(cbTake);
    if (m_cbSkip == 0)
        Refusal(OBX_ENTITY_TOO_LARGE);
}

void CObxReceiver::HandlePacket(std::span<const BYTE> packet)
{
    switch (packet[0]) {
    case OBX_PUT:
    case OBX_PUT_FINAL:
        ReadPut(packet);
        break;
    case OBX_CONNECT:
        ReadConnect(packet);
        m_bInSession = true;
        m_bCancelPending = false;
        break;
    case OBX_DISCONNECT:
        ReadDisconnect(packet);
        m_bInSession = false;
        m_bCancelPending = false;
        break;
    case OBX_ABORT:
        ReadAbort();
        break;
    default:   // GET, SETPATH ...: answered, and the server stays in service
        LogErrorDev("%s::ReadData - Unrecognized Opcode = %i", m_strLogName.c_str(), static_cast<int>(packet[0]));
        Refusal(OBX_NOT_IMPLEMENTED);
    }
}

void CObxReceiver::ReadConnect(std::span<const BYTE> packet)
{
    DiscardOpenObject();   // nothing of an earlier session joins the new one's objects
    {
        const std::lock_guard lock(m_mutexShared);
        m_connectHeaders = {};
    }
    if (packet.size() < OBX_CONNECT_FIXED) {
        LogErrorDev("%s::ReadConnect - Invalid Packet Length - Failed", m_strLogName.c_str());
        Refusal(OBX_BAD_REQUEST);
    }
    ObxConnectHeaders headers;
    WalkHeaders(m_strLogName, packet, OBX_CONNECT_FIXED, CONNECT_TEXTS, [&](const ObxHeader& header) {
        if (header.byId == OBX_HI_NAME)
            headers.cbName = CopyName(header.value, headers.awszName);
        else if (header.byId == OBX_HI_WHO)
            headers.cbWho = WidenText(header.value, headers.awszWho);
    });
    {
        const std::lock_guard lock(m_mutexShared);
        m_connectHeaders = headers;
    }
    Post(ObxEvent1::OBEXConnect);
}

void CObxReceiver::ReadPut(std::span<const BYTE> packet)
{
    if (m_bCancelPending) {
        // Nothing more of the session's objects is taken, and no OBEXRead asks the client for a
        // second answer.
        DiscardOpenObject();
        ReadPutResponse(OBX_CANCELLED, true);
        return;
    }
    if (!m_object.bOpen)
        BeginObject();
    ReadPutHeaders(packet);
    if (packet[0] == OBX_PUT_FINAL) {
        if (m_object.dwLeft > 0) {
            LogErrorDev("%s::ReadPutData - Put Body  - Actual Data Too Small - Failed", m_strLogName.c_str());
            Refusal(OBX_BAD_REQUEST);
        }
        HandOverObject();   // the client answers, also an object without a body
        return;
    }
    ReadPutResponse(OBX_CONTINUE);
    if (m_object.dwLength != 0) {
        const ULONGLONG ullTenths = 10 - ULONGLONG{m_object.dwLeft} * 10 / m_object.dwLength;
        if (ullTenths >= 1 && ullTenths <= 9)
            Post(ObxEvent1Progress(static_cast<DWORD>(ullTenths)));
    }
}

void CObxReceiver::ReadPutHeaders(std::span<const BYTE> packet)
{
    WalkHeaders(m_strLogName, packet, OBX_PACKET_PREFIX, PUT_TEXTS, [&](const ObxHeader& header) {
        switch (header.byId) {
        case OBX_HI_NAME:
            StoreName(header.value);
            break;
        case OBX_HI_TYPE:
            StoreType(header.value);
            break;
        case OBX_HI_LENGTH: {
            ULONG ulLength = 0;
            ThrowIfFailed(ObxByte1Read32(header.value.data(), &ulLength));
            StoreLength(ulLength);
            break;
        }
        case OBX_HI_BODY:
        case OBX_HI_END_OF_BODY:
            ReadPutData(header.value);
            break;
        default:
            break;
        }
    });
}

void CObxReceiver::StoreName(std::span<const BYTE> value)
{
    if (m_object.setup.pwszHeaderName != nullptr)
        CopyName(value, m_object.setup.pwszHeaderName);
}

void CObxReceiver::StoreType(std::span<const BYTE> value)
{
    if (m_object.setup.pwszHeaderType != nullptr)
        WidenText(value, m_object.setup.pwszHeaderType);
}

// The Length counts only before the object's first body byte: the buffer and the count of bytes
// still expected are sized by it.
void CObxReceiver::StoreLength(DWORD in_dwLength)
{
    if (m_object.cbReceived > 0) {
        LogWarningDev("%s::ReadPutHeaders - Length After Body = %lu Ignored", m_strLogName.c_str(),
                      static_cast<unsigned long>(in_dwLength));
        return;
    }
    if (in_dwLength > m_cbMaxObject) {
        LogErrorDev("%s::ReadPutHeaders - Length = %lu > Maximum = %lu - Failed", m_strLogName.c_str(),
                    static_cast<unsigned long>(in_dwLength), static_cast<unsigned long>(m_cbMaxObject));
        Refusal(OBX_ENTITY_TOO_LARGE);
    }
    m_object.dwLength = in_dwLength;
    m_object.dwLeft = in_dwLength;
    if (m_object.setup.pdwHeaderLen != nullptr)
        *m_object.setup.pdwHeaderLen = in_dwLength;
}

void CObxReceiver::ReadPutData(std::span<const BYTE> data)
{
    if (data.empty())
        return;
    if (data.size() > m_object.dwLeft) {   // also a body without a Length before it
        LogErrorDev("%s::ReadPutData - Put Body  - Actual Data Too Large - Failed", m_strLogName.c_str());
        Refusal(OBX_BAD_REQUEST);
    }
    const DWORD cbData = static_cast<DWORD>(data.size());
    if (m_object.setup.eMode == EObxObjectMode::Buffer) {
        // One buffer of the Length (bounded by the size limit), never grown and copied: an object
        // costs its own size once, and what the body has not reached yet is not even touched.
        if (!m_object.pbyBuffer) {
            m_object.pbyBuffer.reset(new (std::nothrow) BYTE[m_object.dwLength]);
            if (!m_object.pbyBuffer) {
                LogErrorApi("%s--ReadPutData - new Size = %lu Failed", THREAD_LOG_NAME,
                            static_cast<unsigned long>(m_object.dwLength));
                ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
            }
        }
        int cbRoom = static_cast<int>(std::min<DWORD>(m_object.dwLength - m_object.cbReceived, INT_MAX));
        ThrowIfFailed(ObxByte1MbToMb(data.data(), static_cast<int>(cbData),
                                     m_object.pbyBuffer.get() + m_object.cbReceived, &cbRoom));
    } else {
        if (!m_object.fdFile)
            CreateObjectFile();
        for (size_t cbDone = 0; cbDone < data.size();) {
            const ssize_t cbWritten = ::write(m_object.fdFile.Get(), data.data() + cbDone, data.size() - cbDone);
            if (cbWritten < 0 && errno == EINTR)
                continue;
            if (cbWritten <= 0) {
                LogErrorApi("%s--ReadPutData - WriteFile Failed = %lu", THREAD_LOG_NAME,
                            static_cast<unsigned long>(cbWritten < 0 ? OrvSetLastErrorFromErrno() : ERROR_DISK_FULL));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            cbDone += static_cast<size_t>(cbWritten);
        }
    }
    m_object.dwLeft -= cbData;
    m_object.cbReceived += cbData;
}

// Always created anew, as the client named it; the client's own file, so no hardening of the path.
void CObxReceiver::CreateObjectFile()
{
    m_object.fdFile.Reset(::open(m_object.setup.strFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!m_object.fdFile) {
        LogErrorApi("%s--ReadPutData - CreateFile Failed = %lu", THREAD_LOG_NAME,
                    static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
}

void CObxReceiver::ReadDisconnect(std::span<const BYTE> packet)
{
    WalkHeaders(m_strLogName, packet, OBX_PACKET_PREFIX, DISCONNECT_TEXTS, [](const ObxHeader&) {});
    DiscardOpenObject();
    ThrowIfFailed(ObxByte1Write8(OBX_SUCCESS, m_abyOwnResponse));
    ThrowIfFailed(ObxByte1Write16(sizeof m_abyOwnResponse, m_abyOwnResponse + 1));
    const HRESULT hr = m_fnWritePacket(m_abyOwnResponse, sizeof m_abyOwnResponse);
    if (FAILED(hr)) {
        LogErrorApi("%s::ReadDisconnect - Write Response Failed = %lXh", m_strLogName.c_str(),
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        ThrowHr(hr);
    }
    Post(ObxEvent1::OBEXDisconnect);   // its answer's completion comes as OBEXWriteDone
}

void CObxReceiver::ReadAbort()
{
    DiscardOpenObject();
    ReadPutResponse(OBX_SUCCESS);
    Post(ObxEvent1::OBEXCanceled);
}

// A response of the server's own, whose completion is not the client's to hear of; counted, so
// that a peer that does not wait for answers cannot make one pass for the client's.
void CObxReceiver::ReadPutResponse(BYTE in_byResponse, bool in_bCancelAnswer)
{
    ThrowIfFailed(ObxByte1Write8(in_byResponse, m_abyOwnResponse));
    ThrowIfFailed(ObxByte1Write16(sizeof m_abyOwnResponse, m_abyOwnResponse + 1));
    ThrowIfFailed(m_fnWritePacket(m_abyOwnResponse, sizeof m_abyOwnResponse));
    m_abOwnResponses.push_back(in_bCancelAnswer);
}

void CObxReceiver::Refuse(BYTE in_byResponse)
{
    DiscardOpenObject();
    ReadPutResponse(in_byResponse);
}

// A new object takes the client's setup and starts from empty texts and no Length, so that
// nothing of the previous object passes for this one's.
void CObxReceiver::BeginObject()
{
    Object object;
    {
        const std::lock_guard lock(m_mutexShared);
        if (m_setup) {
            object.setup = *m_setup;
            object.uSetupGeneration = m_uSetupGeneration;
        }
    }
    if (object.uSetupGeneration == 0) {
        LogErrorDev("%s::ReadPutHeaders - Object Not Set Up - Failed", m_strLogName.c_str());
        Refusal(OBX_SERVICE_UNAVAILABLE);
    }
    object.bOpen = true;
    m_object = std::move(object);
    const ObxObjectSetup& setup = m_object.setup;
    if (setup.pwszHeaderName != nullptr)
        setup.pwszHeaderName[0] = 0;
    if (setup.pwszHeaderType != nullptr)
        setup.pwszHeaderType[0] = 0;
    if (setup.pdwHeaderLen != nullptr)
        *setup.pdwHeaderLen = 0;
}

void CObxReceiver::HandOverObject()
{
    const ObxObjectSetup& setup = m_object.setup;
    if (setup.eMode == EObxObjectMode::Buffer) {
        BYTE* const pbyBuffer = m_object.pbyBuffer.get();
        if (pbyBuffer != nullptr) {
            const std::lock_guard lock(m_mutexShared);
            m_apbyHandedOver.insert(pbyBuffer);
        }
        m_object.pbyBuffer.release();   // the client's from here on
        if (setup.ppbyClientBuffer != nullptr)
            *setup.ppbyClientBuffer = pbyBuffer;
        if (setup.pdwClientBuffer != nullptr)
            *setup.pdwClientBuffer = m_object.cbReceived;
    } else {
        if (!m_object.fdFile)
            CreateObjectFile();   // an object without a body still leaves a file, empty
        if (::fsync(m_object.fdFile.Get()) != 0) {
            LogErrorApi("%s--ReadPutData - FlushFileBuffers Failed = %lu", THREAD_LOG_NAME,
                        static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        if (::close(m_object.fdFile.Release()) != 0) {
            LogErrorApi("%s--ReadPutData - CloseHandle Failed = %lu", THREAD_LOG_NAME,
                        static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
    }
    {
        // The setup served this object; one made since then stands for the next.
        const std::lock_guard lock(m_mutexShared);
        if (m_uSetupGeneration == m_object.uSetupGeneration)
            m_setup.reset();
    }
    m_object = Object{};
    Post(ObxEvent1::OBEXRead);
}

HRESULT CObxReceiver::DiscardObject()
{
    try {
        ResetStream();
        DiscardOpenObject();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

// Frees the buffer or closes and deletes the partial file. The state is reset before a failure
// is raised, so that nothing of the object survives it.
void CObxReceiver::DiscardOpenObject()
{
    if (!m_object.bOpen)
        return;
    Object discarded = std::exchange(m_object, Object{});
    if (!discarded.fdFile)
        return;
    if (::close(discarded.fdFile.Release()) != 0) {
        LogErrorApi("%s--ReadData - CloseHandle Failed = %lu", THREAD_LOG_NAME,
                    static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    if (::unlink(discarded.setup.strFileName.c_str()) != 0) {
        LogErrorApi("%s--ReadData - DeleteFile Failed = %lu", THREAD_LOG_NAME,
                    static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
}

HRESULT CObxReceiver::TransmitComplete()
{
    try {
        if (m_abOwnResponses.empty()) {
            Post(ObxEvent1::OBEXWriteDone);   // the client's packet
        } else {
            const bool bCancelAnswer = m_abOwnResponses.front();
            m_abOwnResponses.pop_front();
            if (bCancelAnswer)
                Post(ObxEvent1::OBEXCanceled);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CObxReceiver::LinkLost()
{
    try {
        ResetStream();
        m_bInSession = false;
        m_bCancelPending = false;
        m_abOwnResponses.clear();   // their completions will never come
        Post(ObxEvent1::LinkDisconnected);
        DiscardOpenObject();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CObxReceiver::Cancel()
{
    try {
        if (m_bInSession) {
            m_bCancelPending = true;   // takes effect with the next PUT's answer
        } else {
            Post(ObxEvent1::OBEXCanceled);
            ResetStream();
            DiscardOpenObject();
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

void CObxReceiver::Post(ObxEvent1 in_eEvent)
{
    ThrowIfFailed(m_queue.Add(in_eEvent));
}

DWORD ObxReadMaxObjectSize()
{
    // Read quietly over the preset default, as every optional setting is.
    DWORD dwMaxObjectSize = OBX_DEFAULT_MAX_OBJECT_SIZE;
    PFNHELPREGGETDWORD pfnHelpRegGetDword = nullptr;
    if (SUCCEEDED(DynOrvReg1Load(&pfnHelpRegGetDword, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr))) {
        pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvObx1.dll", "MaxObjectSize",
                           &dwMaxObjectSize, FALSE);
        DynOrvReg1Unload();
    }
    return dwMaxObjectSize != 0 ? dwMaxObjectSize : OBX_DEFAULT_MAX_OBJECT_SIZE;
}
