/*
 * Builds the client's OBEX answers in a single owned vector. Each public builder clears the
 * vector, checks its inputs and adds up the exact packet size from the header texts and the body.
 * It refuses any size above the clamped maximum; otherwise CPacketWriter sizes the vector once and
 * appends the fields in order through the ObxByte1 helpers. The file builder first reads the file
 * into a stack buffer and then uses BuildObjectAnswer, just as the buffer builder does. Every
 * failure path leaves the vector empty, so Packet() is empty after any failure.
 */
#include "obex/ObxClientResponse.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Unicode.h>
#include <orv/platform/UniqueFd.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxByte1.h"
#include "obex/ObxReceiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <string>

namespace {

constexpr BYTE OBX_SUCCESS = 0xA0;
constexpr BYTE OBX_VERSION = 0x10;   // 1.0
constexpr BYTE OBX_HI_NAME = 0x01;
constexpr BYTE OBX_HI_TYPE = 0x42;
constexpr BYTE OBX_HI_WHO = 0x4A;
constexpr BYTE OBX_HI_LENGTH = 0xC3;
constexpr BYTE OBX_HI_END_OF_BODY = 0x49;

// Counts UTF-16 units up to the first zero unit; that zero is neither counted nor written.
size_t TextUnits(const WCHAR* pwsz)
{
    return std::u16string_view(pwsz).size();
}

// Appends fields to a packet whose size was checked beforehand.
class CPacketWriter {
public:
    // The vector is resized and zeroed to the checked size once, so the callers' size sums must
    // match exactly the bytes they go on to write.
    explicit CPacketWriter(std::vector<BYTE>& out_abyPacket, size_t cbPacket) : m_abyPacket(out_abyPacket)
    {
        m_abyPacket.assign(cbPacket, 0);
    }
    void Put8(BYTE by) { ThrowIfFailed(ObxByte1Write8(by, Next(1))); }
    void Put16(size_t u) { ThrowIfFailed(ObxByte1Write16(static_cast<int>(u), Next(2))); }
    void Put32(DWORD dw) { ThrowIfFailed(ObxByte1Write32(static_cast<LONG>(dw), Next(4))); }
    // A text header: id, 16-bit length, value.
    void PutHeaderPrefix(BYTE byId, size_t cbValue)
    {
        // The length written includes the id and the length field themselves: a 4-byte value gives
        // a length of 7.
        Put8(byId);
        Put16(3 + cbValue);
    }
    void PutWide(const WCHAR* pwsz, size_t nUnits)   // the UTF-16 bytes as stored
    {
        int cb = static_cast<int>(2 * nUnits);
        // Source and capacity are both 2 × nUnits bytes, so the capacity check in ObxByte1WcToWc
        // passes and the units are copied in memory order.
        ThrowIfFailed(ObxByte1WcToWc(reinterpret_cast<const BYTE*>(pwsz), cb, Next(2 * nUnits), &cb));
    }
    void PutLowBytes(const WCHAR* pwsz, size_t nUnits)   // one byte per character
    {
        int cb = static_cast<int>(nUnits);
        // The source is 2 × nUnits wide bytes and the capacity is nUnits, so ObxByte1WcToMb takes
        // exactly nUnits bytes: for 3 units, (6 + 1) / 2 = 3.
        ThrowIfFailed(ObxByte1WcToMb(reinterpret_cast<const BYTE*>(pwsz), static_cast<int>(2 * nUnits),
                                     Next(nUnits), &cb));
    }
    void PutBytes(const BYTE* pby, size_t cb)
    {
        int cbCopied = static_cast<int>(cb);
        ThrowIfFailed(ObxByte1MbToMb(pby, static_cast<int>(cb), Next(cb), &cbCopied));
    }

private:
    BYTE* Next(size_t cb)
    {
        assert(m_iNext + cb <= m_abyPacket.size());
        BYTE* const pby = m_abyPacket.data() + m_iNext;
        m_iNext += cb;
        return pby;
    }

    std::vector<BYTE>& m_abyPacket;
    size_t m_iNext = 0;
};

} // namespace

// Clamping here makes both the size checks and the maximum advertised in the CONNECT answer use
// the smaller of the transport's value and OBX_MAX_PACKET_SIZE.
CObxClientResponse::CObxClientResponse(DWORD in_cbMaxPacket)
    : m_cbMaxPacket(std::min(in_cbMaxPacket, OBX_MAX_PACKET_SIZE))
{
}

void CObxClientResponse::SetLogName(const std::string& in_strLogName)
{
    m_strLogName = in_strLogName;
}

HRESULT CObxClientResponse::PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho)
{
    try {
        // Clearing first means a rejected argument leaves Packet() empty rather than holding the
        // previous answer.
        m_abyPacket.clear();
        if (in_pcwszHeaderName == nullptr) {
            LogErrorDev("%s::PutConnectHeaders - Invalid in_pcwszHeaderName", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        if (in_pcwszHeaderWho == nullptr) {
            LogErrorDev("%s::PutConnectHeaders - Invalid in_pcwszHeaderWho", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        const size_t nName = TextUnits(in_pcwszHeaderName);
        const size_t nWho = TextUnits(in_pcwszHeaderWho);
        // The 7 bytes cover the fixed fields (code, length, version, flags and maximum); each
        // header then adds a 3-byte prefix plus its value. A Name of "AB" and a Who of "XYZ" give
        // 7 + 7 + 6 = 20.
        const size_t cbPacket = 7 + (3 + 2 * nName) + (3 + nWho);
        if (cbPacket > m_cbMaxPacket) {
            LogErrorDev("%s::PutConnectHeaders - Packet Length = %zu > Maximum = %lu - Failed", m_strLogName.c_str(),
                        cbPacket, static_cast<unsigned long>(m_cbMaxPacket));
            ThrowHr(E_INVALIDARG);
        }
        CPacketWriter writer(m_abyPacket, cbPacket);
        writer.Put8(OBX_SUCCESS);
        writer.Put16(cbPacket);
        writer.Put8(OBX_VERSION);
        writer.Put8(0);   // flags
        writer.Put16(m_cbMaxPacket);
        writer.PutHeaderPrefix(OBX_HI_NAME, 2 * nName);
        writer.PutWide(in_pcwszHeaderName, nName);
        writer.PutHeaderPrefix(OBX_HI_WHO, nWho);
        writer.PutLowBytes(in_pcwszHeaderWho, nWho);
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        m_abyPacket.clear();
        return LastHrSet(e.hr);
    } catch (...) {
        m_abyPacket.clear();
        LogErrorDev("%s::PutConnectHeaders - Unexpected Exception - Failed", m_strLogName.c_str());
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT CObxClientResponse::PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                                      const WCHAR* in_pcwszHeaderName,
                                                      const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen)
{
    m_abyPacket.clear();
    // A null buffer with a zero count is allowed and gives an answer with no End-of-Body header. A
    // non-null buffer with a zero count gives an End-of-Body header with no bytes.
    if ((in_pbyClientBuffer == nullptr && in_dwClientBuffer != 0) || in_dwClientBuffer > OBX_MAX_RESPONSE_BODY) {
        LogErrorDev("%s::PutObjectBufferAndHeaders - Invalid in_dwClientBuffer", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    return BuildObjectAnswer("PutObjectBufferAndHeaders - Packet Too Large - Failed", in_pbyClientBuffer,
                             in_dwClientBuffer, in_pcwszHeaderName, in_pcwszHeaderType, in_pdwHeaderLen);
}

HRESULT CObxClientResponse::PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                                    const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen)
{
    m_abyPacket.clear();
    // Without a file name, the answer carries only the headers given, as with a null buffer.
    if (in_pcwszFileName == nullptr)
        return BuildObjectAnswer("PutObjectFileAndHeaders - Packet Too Large - Failed", nullptr, 0,
                                 in_pcwszHeaderName, in_pcwszHeaderType, in_pdwHeaderLen);
    std::string strFileName;
    if (OrvUtf16ToUtf8(in_pcwszFileName, strFileName) != ERROR_SUCCESS) {
        LogErrorDev("%s::PutObjectFileAndHeaders - Invalid in_pcwszFileName", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    const CUniqueFd fdFile(::open(strFileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fdFile) {
        LogErrorApi("%s::PutObjectFileAndHeaders - CreateFile Failed = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    // The buffer holds one byte more than the limit, so a file that fills it is known to be too
    // long. A 256-byte file reads 256 bytes and then reaches end of file; a 300-byte file stops at
    // 257 and fails.
    BYTE abyBody[OBX_MAX_RESPONSE_BODY + 1];   // one more, to tell a file that is too long
    size_t cbBody = 0;
    while (cbBody < sizeof abyBody) {
        const ssize_t cbRead = ::read(fdFile.Get(), abyBody + cbBody, sizeof abyBody - cbBody);
        // Interrupted reads are retried, and short reads keep the loop going until the buffer is
        // full or read returns 0.
        if (cbRead < 0 && errno == EINTR)
            continue;
        if (cbRead < 0) {
            LogErrorApi("%s::PutObjectFileAndHeaders - ReadFile Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(OrvSetLastErrorFromErrno()));
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        if (cbRead == 0)
            break;
        cbBody += static_cast<size_t>(cbRead);
    }
    if (cbBody > OBX_MAX_RESPONSE_BODY) {
        LogErrorDev("%s::PutObjectFileAndHeaders - Invalid File Size - Failed", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    return BuildObjectAnswer("PutObjectFileAndHeaders - Packet Too Large - Failed", abyBody,
                             static_cast<DWORD>(cbBody), in_pcwszHeaderName, in_pcwszHeaderType, in_pdwHeaderLen);
}

HRESULT CObxClientResponse::BuildObjectAnswer(const char* in_pszTooLarge, const BYTE* in_pbyBody, DWORD in_cbBody,
                                              const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                              const DWORD* in_pdwHeaderLen)
{
    try {
        const size_t nName = in_pcwszHeaderName != nullptr ? TextUnits(in_pcwszHeaderName) : 0;
        const size_t nType = in_pcwszHeaderType != nullptr ? TextUnits(in_pcwszHeaderType) : 0;
        // Each optional part is counted only when its pointer is given: 3 for code and length, 3 +
        // 2 × the name's units, 3 + the type's units, 5 for the Length header (an id and four
        // bytes, with no length field) and 3 + the body bytes. For example, Name "A", a 3-unit
        // Type, a Length and 10 body bytes give 3 + 5 + 6 + 5 + 13 = 32.
        const size_t cbPacket = 3 + (in_pcwszHeaderName != nullptr ? 3 + 2 * nName : 0) +
                                (in_pcwszHeaderType != nullptr ? 3 + nType : 0) + (in_pdwHeaderLen != nullptr ? 5 : 0) +
                                (in_pbyBody != nullptr ? 3 + in_cbBody : 0);
        if (cbPacket > m_cbMaxPacket) {
            LogErrorDev("%s::%s", m_strLogName.c_str(), in_pszTooLarge);
            ThrowHr(E_INVALIDARG);
        }
        CPacketWriter writer(m_abyPacket, cbPacket);
        writer.Put8(OBX_SUCCESS);
        writer.Put16(cbPacket);
        if (in_pcwszHeaderName != nullptr) {
            writer.PutHeaderPrefix(OBX_HI_NAME, 2 * nName);
            writer.PutWide(in_pcwszHeaderName, nName);
        }
        if (in_pcwszHeaderType != nullptr) {
            writer.PutHeaderPrefix(OBX_HI_TYPE, nType);
            writer.PutLowBytes(in_pcwszHeaderType, nType);
        }
        if (in_pdwHeaderLen != nullptr) {
            writer.Put8(OBX_HI_LENGTH);
            writer.Put32(*in_pdwHeaderLen);
        }
        if (in_pbyBody != nullptr) {
            writer.PutHeaderPrefix(OBX_HI_END_OF_BODY, in_cbBody);
            // An empty body writes only the 3-byte End-of-Body prefix, whose length field reads 3.
            if (in_cbBody > 0)
                writer.PutBytes(in_pbyBody, in_cbBody);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        m_abyPacket.clear();
        return LastHrSet(e.hr);
    } catch (...) {
        m_abyPacket.clear();
        LogErrorDev("%s::BuildObjectAnswer - Unexpected Exception - Failed", m_strLogName.c_str());
        return LastHrSet(E_UNEXPECTED);
    }
}
