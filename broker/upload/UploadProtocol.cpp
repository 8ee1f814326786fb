/*
 * Implements the upload protocol over raw object bytes. UploadClassifyObject sorts an object by
 * its OBEX Type and ID byte, and UploadCheckState matches that kind against the session state. The
 * three parsers read fields big-endian through a stream, each inside ParseWith, which turns a
 * thrown HRESULT into the return value recorded by LastHrSet. The response builders combine an
 * accepted or declined status with the answered ID and swap each word into wire order. The two
 * answer functions hand responses and CONNECT headers to the OBEX server object. No state is kept
 * between calls.
 */
#include "broker/upload/UploadProtocol.h"

#include "broker/obexclient/OrvObx1.h"
#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace {

// Each header's first word. Its low byte, the object's second byte, is the ID byte
// UploadClassifyObject looks at.
constexpr WORD OBJHDR_SESSION = 0x0001;
constexpr WORD OBJHDR_DOCUMENT = 0x0002;
constexpr WORD OBJHDR_PAGE = 0x0003;

// ORed with the ID answered: an accepted document header is 0x8002, and a declined session header
// is 0xC001.
constexpr WORD STATUS_ACCEPTED = 0x8000;
constexpr WORD STATUS_DECLINED = 0xC000;
constexpr WORD BROKER_VERSION = 2;
constexpr WORD SESSION_RESPONSE_CONSTANT = 5;

// The three field readers: each succeeds only when it read exactly its size.
bool ReadBytes(CKStream& stream, BYTE* pby, DWORD cb)
{
    // A Read that succeeds but returns fewer bytes, as at the end of a short object, also fails,
    // which is how truncated objects are caught.
    DWORD cbRead = 0;
    return SUCCEEDED(stream.Read(pby, cb, &cbRead)) && cbRead == cb;
}

bool ReadByte(CKStream& stream, BYTE* out_pby)
{
    return ReadBytes(stream, out_pby, 1);
}

bool ReadWord(CKStream& stream, WORD* out_pw)
{
    BYTE aby[2];
    // The first byte is the high one: 0x12 0x34 reads as 0x1234.
    if (!ReadBytes(stream, aby, sizeof aby))
        return false;
    *out_pw = static_cast<WORD>(aby[0] * 256 + aby[1]);
    return true;
}

bool ReadDword(CKStream& stream, DWORD* out_pdw)
{
    BYTE aby[4];
    // Big-endian: 00 00 01 00 reads as 256, and 01 02 03 04 reads as 0x01020304.
    if (!ReadBytes(stream, aby, sizeof aby))
        return false;
    *out_pdw = (DWORD{aby[0]} * 256 + aby[1]) * 65536 + (DWORD{aby[2]} * 256 + aby[3]);
    return true;
}

// A session header field that failed its check: the field's text, then 0x8007000D.
void FailSessionField(const char* pszText)
{
    LogErrorDev("CObxUpldSess::ParseSessionHeader - %s", pszText);
    // Throws, so the parser stops at the first bad field and never reaches the line that writes
    // the out record.
    ThrowHr(HR_INVALID_DATA);
}

template <class TParse>
HRESULT ParseWith(const char* pszFunction, BYTE* pbyObject, DWORD cbObject, const void* pOut, TParse fnParse) noexcept
{
    try {
        // pOut is only checked for null here; the lambda writes the typed record through its own
        // captured pointer.
        if (pbyObject == nullptr || pOut == nullptr)
            ThrowHr(E_INVALIDARG);
        CKStream stream(INVALID_HANDLE_VALUE, pbyObject, cbObject);
        fnParse(stream);
        // Reached only when fnParse threw nothing. Each lambda writes the out record as its last
        // step, so a failure leaves the record unchanged.
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        // An HRESULT thrown as CHrError is returned as it is, for example HR_INVALID_DATA from a
        // field check or E_INVALIDARG from the null check.
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CObxUpldSess::%s - Unexpected Exception - Failed", pszFunction);
        return LastHrSet(E_UNEXPECTED);
    }
}

// A check without a text of its own: the caller logs the parser's failure.
void Require(bool bValid)
{
    if (!bValid)
        ThrowHr(HR_INVALID_DATA);
}

// The module's name as its free functions write it: the module text without its padding.
std::string ModuleName()
{
    char szModule[LOG_MODULE_TEXT_SIZE];
    LogGetModuleText(szModule);
    std::string strName = szModule;
    // Trailing spaces are cut. A text of only spaces becomes empty, since npos + 1 wraps to 0.
    strName.erase(strName.find_last_not_of(' ') + 1);
    return strName;
}

const char* ObjectName(EUploadObject eObject)
{
    switch (eObject) {
    case EUploadObject::SessionHeader: return "UploadSessionHeader";
    case EUploadObject::DocumentHeader: return "UploadDocumentHeader";
    case EUploadObject::PageHeader: return "UploadPageHeader";
    case EUploadObject::Page: return "UploadPage";
    // The names appear only in UploadCheckState's log line, which returns before logging for any
    // other kind.
    default: return "";
    }
}

// The ID a response answers.
WORD ObjectId(EUploadObject eObject)
{
    switch (eObject) {
    case EUploadObject::SessionHeader: return OBJHDR_SESSION;
    case EUploadObject::DocumentHeader: return OBJHDR_DOCUMENT;
    // A page, like its header, is answered with ID 3, so an accepted page is 0x8003.
    default: return OBJHDR_PAGE;   // a page is answered like its header
    }
}

WORD Status(EUploadObject eObject, EUploadAnswer eAnswer)
{
    return static_cast<WORD>((eAnswer == EUploadAnswer::Accepted ? STATUS_ACCEPTED : STATUS_DECLINED) |
                             ObjectId(eObject));
}

} // namespace

HRESULT UploadClassifyObject(const char* in_pszType, const BYTE* in_pbyObject, DWORD in_cbObject,
                             EUploadObject* out_peObject) noexcept
{
    if (in_pszType == nullptr || in_pbyObject == nullptr || out_peObject == nullptr)
        return LastHrSet(E_INVALIDARG);
    // Checked before the Type, so a one-byte object of any Type, even a page, fails with
    // HR_INVALID_DATA instead of being classified.
    if (in_cbObject < 2)
        return LastHrSet(HR_INVALID_DATA);
    // Exact, case-sensitive comparisons: "IMAGE/TIFF" is UnknownType.
    if (std::strcmp(in_pszType, "image/tiff") == 0) {
        *out_peObject = EUploadObject::Page;
    } else if (std::strcmp(in_pszType, "Vellora") != 0) {
        *out_peObject = EUploadObject::UnknownType;
    } else {
        // The kind is chosen by the ID byte alone; each parser then requires the flags byte to be 0.
        switch (in_pbyObject[1]) {
        case OBJHDR_SESSION: *out_peObject = EUploadObject::SessionHeader; break;
        case OBJHDR_DOCUMENT: *out_peObject = EUploadObject::DocumentHeader; break;
        case OBJHDR_PAGE: *out_peObject = EUploadObject::PageHeader; break;
        // Any other byte, for example 0x04 in 00 04 00, gives UnknownId. The first byte is not
        // looked at here; the parsers check it.
        default: *out_peObject = EUploadObject::UnknownId; break;
        }
    }
    return LastHrSet(S_OK);
}

HRESULT UploadCheckState(EUploadObject in_eObject, UploadSessState in_eState) noexcept
{
    UploadSessState eAccepting;
    switch (in_eObject) {
    // Each object is accepted in exactly one state, following the protocol order Idle, InSession,
    // InDocument, PageExpected.
    case EUploadObject::SessionHeader: eAccepting = UploadSessState::Idle; break;
    case EUploadObject::DocumentHeader: eAccepting = UploadSessState::InSession; break;
    case EUploadObject::PageHeader: eAccepting = UploadSessState::InDocument; break;
    case EUploadObject::Page: eAccepting = UploadSessState::PageExpected; break;
    // The ignored kinds are refused without a log line.
    default: return LastHrSet(E_INVALIDARG);
    }
    if (in_eState == eAccepting)
        return LastHrSet(S_OK);
    // Writes, for example, "BROKERTESTS--UploadPageHeader - Invalid State = 2" for a page header
    // while a document header is expected. %-8s pads a shorter module name to eight columns.
    LogErrorDev("%-8s--%s - Invalid State = %X", ModuleName().c_str(), ObjectName(in_eObject),
                static_cast<unsigned>(in_eState));
    return LastHrSet(ORVERR1_HR_INVALID_STATE);
}

HRESULT ParseSessionHeader(BYTE* in_pbyObject, DWORD in_cbObject, UploadSessionHeader* out_pHeader) noexcept
{
    return ParseWith("ParseSessionHeader", in_pbyObject, in_cbObject, out_pHeader, [&](CKStream& stream) {
        // Filled in a local and copied out only after all seven fields pass.
        UploadSessionHeader header{};
        if (!ReadWord(stream, &header.ObjHdr) || header.ObjHdr != OBJHDR_SESSION)
            FailSessionField("Invalid ObjHdr ID");
        // Vers and the two flag words take any value; only the ID and the three counts are
        // checked.
        if (!ReadWord(stream, &header.Vers))
            FailSessionField("Invalid ObjHdr Vers");
        if (!ReadWord(stream, &header.CtrlFlags))
            FailSessionField("Invalid ObjHdr CtrlFlags");
        if (!ReadWord(stream, &header.FileFormatFlags))
            FailSessionField("Invalid ObjHdr FileFormatFlags");
        if (!ReadDword(stream, &header.DataSizeThisSess) || header.DataSizeThisSess == 0)
            FailSessionField("Invalid DataSizeThisSess");
        if (!ReadWord(stream, &header.NumDocumentsThisSess) || header.NumDocumentsThisSess == 0)
            FailSessionField("Invalid NumDocumentsThisSess");
        if (!ReadWord(stream, &header.NumPagesThisSess) || header.NumPagesThisSess == 0)
            FailSessionField("Invalid NumPagesThisSess");
        *out_pHeader = header;
    });
}

HRESULT ParseDocumentHeader(BYTE* in_pbyObject, DWORD in_cbObject, UploadDocumentHeader* out_pHeader) noexcept
{
    return ParseWith("ParseDocumentHeader", in_pbyObject, in_cbObject, out_pHeader, [&](CKStream& stream) {
        UploadDocumentHeader header{};
        // Bytes 00 02 00 pass the ID check and then fail on DocumentNumber, which has only one
        // byte left.
        Require(ReadWord(stream, &header.ObjHdr) && header.ObjHdr == OBJHDR_DOCUMENT);
        Require(ReadWord(stream, &header.DocumentNumber) && header.DocumentNumber != 0);
        Require(ReadDword(stream, &header.TotalBytes) && header.TotalBytes != 0);
        Require(ReadWord(stream, &header.TotalPages) && header.TotalPages != 0);
        *out_pHeader = header;
    });
}

HRESULT ParsePageHeader(BYTE* in_pbyObject, DWORD in_cbObject, UploadPageHeader* out_pHeader) noexcept
{
    return ParseWith("ParsePageHeader", in_pbyObject, in_cbObject, out_pHeader, [&](CKStream& stream) {
        UploadPageHeader header{};
        Require(ReadWord(stream, &header.ObjHdr) && header.ObjHdr == OBJHDR_PAGE);
        // The twelve bytes are read one at a time, so running out of bytes anywhere in them fails
        // like any other field.
        for (BYTE& by : header.abyValues)
            Require(ReadByte(stream, &by));
        // Any page number is accepted here; comparing it with the document's TotalPages is left to
        // the caller.
        Require(ReadWord(stream, &header.PageNumber));
        Require(ReadDword(stream, &header.dwValue1) && header.dwValue1 != 0);
        Require(ReadDword(stream, &header.dwValue2) && header.dwValue2 != 0);
        Require(ReadWord(stream, &header.wValue3) && header.wValue3 != 0);
        *out_pHeader = header;
    });
}

UploadSessionHeaderResponse UploadMakeSessionHeaderResponse(EUploadAnswer in_eAnswer, WORD in_wVers,
                                                            DWORD in_dwSessionOption) noexcept
{
    // Written in host order, then swapped into the big-endian order of the wire.
    UploadSessionHeaderResponse response;
    // Status gives the word in host order, and htons puts it into wire order.
    response.wStatus = htons(Status(EUploadObject::SessionHeader, in_eAnswer));
    // The smaller of the appliance's version and 2: Vers 7 is answered with 2, and Vers 1 with 1.
    response.wVers = htons(in_wVers < BROKER_VERSION ? in_wVers : BROKER_VERSION);
    // Any non-zero option becomes 1. Accepted, with Vers 1 and an option, the bytes are 80 01 00
    // 01 00 01 00 05.
    response.wSessionOption = htons(in_dwSessionOption != 0 ? 1 : 0);
    response.wConstant = htons(SESSION_RESPONSE_CONSTANT);
    return response;
}

UploadStatusResponse UploadMakeStatusResponse(EUploadObject in_eObject, EUploadAnswer in_eAnswer) noexcept
{
    // A single swapped word, for example 0x80 0x02 on the wire for an accepted document header.
    return UploadStatusResponse{htons(Status(in_eObject, in_eAnswer))};
}

HRESULT UploadAnswerObject(COrvObx1& in_obx, const std::vector<BYTE>& in_abyResponse) noexcept
{
    const DWORD cbResponse = static_cast<DWORD>(in_abyResponse.size());
    // An empty response is passed as a null buffer of length 0, which gives the Length 0, no-body
    // answer.
    return LastHrSet(in_obx.PutObjectBufferAndHeaders(in_abyResponse.empty() ? nullptr : in_abyResponse.data(),
                                                      cbResponse, nullptr, nullptr, &cbResponse));
}

HRESULT UploadAnswerConnect(COrvObx1& in_obx, const WCHAR* in_pwszName) noexcept
{
    // The Name the appliance sent is passed on as received.
    return LastHrSet(in_obx.PutConnectHeaders(in_pwszName, u"PC Vellora SW"));
}
