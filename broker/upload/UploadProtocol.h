// The upload protocol: the objects the appliance sends in its OBEX PUTs and the broker's answers.
//
// A session is a session header, then per document a document header and, per page, a page header
// followed by the page (a TIFF file). Header objects have the OBEX Type "Vellora" and are told
// apart by their ID byte; pages have the Type "image/tiff". Every multi-byte field travels
// big-endian. Each accepted or declined object is answered by a small response object.
//
// These functions parse and check the objects, build the responses and answer the appliance; the
// upload session (CObxUpldSess) calls them, talks to the action plug-in and keeps the state.
//
// What the appliance receives for each object: the response with the accepted status word; the
// declined one (only a session header is declined without failing); for any failure no response
// (Length 0, no body), after which the broker cancels the transfer; for an ignored object (unknown
// Type or ID) no response, and the session goes on.
#pragma once

#include <orv/platform/Types.h>

#include <vector>

class COrvObx1;

// The session's place in the protocol.
enum class UploadSessState : DWORD {
    Idle = 1,           // a session header is expected
    InSession = 2,      // a document header is expected
    InDocument = 3,     // a page header is expected
    PageExpected = 4,   // the page announced by the page header is expected
};

enum class EUploadObject {
    SessionHeader,     // "Vellora", ID 1
    DocumentHeader,    // "Vellora", ID 2
    PageHeader,        // "Vellora", ID 3
    Page,              // "image/tiff"
    UnknownType,       // ignored: no response
    UnknownId,         // a header object of another ID: ignored, no response
};

// Wire offsets in the comments; fields in host order once parsed.
struct UploadSessionHeader {
    WORD ObjHdr;                  // 0: 0x0001
    WORD Vers;                    // 2: the appliance's protocol version
    WORD CtrlFlags;               // 4
    WORD FileFormatFlags;         // 6
    DWORD DataSizeThisSess;       // 8: not 0
    WORD NumDocumentsThisSess;    // 12: not 0
    WORD NumPagesThisSess;        // 14: not 0
};

struct UploadDocumentHeader {
    WORD ObjHdr;                  // 0: 0x0002
    WORD DocumentNumber;          // 2: not 0
    DWORD TotalBytes;             // 4: bytes of all pages, not 0
    WORD TotalPages;              // 8: not 0; the page numbered so ends the document
};

struct UploadPageHeader {
    WORD ObjHdr;                  // 0: 0x0003
    BYTE abyValues[12];           // 2: not used by the broker
    WORD PageNumber;              // 14: any value
    DWORD dwValue1;               // 16: not 0
    DWORD dwValue2;               // 20: not 0
    WORD wValue3;                 // 24: not 0
};

constexpr DWORD UPLOAD_SESSION_HEADER_SIZE = 16;
constexpr DWORD UPLOAD_DOCUMENT_HEADER_SIZE = 10;
constexpr DWORD UPLOAD_PAGE_HEADER_SIZE = 26;

// Response objects as they travel: every word big-endian, so their bytes are the wire bytes.
struct UploadSessionHeaderResponse {
    WORD wStatus;          // 0: 0x8001 accepted, 0xC001 declined
    WORD wVers;            // 2: the version the broker speaks, the smaller of Vers and 2
    WORD wSessionOption;   // 4: 1 when the action plug-in asked for its session option, else 0
    WORD wConstant;        // 6: always 5
};
static_assert(sizeof(UploadSessionHeaderResponse) == 8);
static_assert(offsetof(UploadSessionHeaderResponse, wVers) == 2);
static_assert(offsetof(UploadSessionHeaderResponse, wSessionOption) == 4);
static_assert(offsetof(UploadSessionHeaderResponse, wConstant) == 6);

// The two-byte answers to document headers, page headers and pages.
struct UploadStatusResponse {
    WORD wStatus;          // 0: 0x8000 (accepted) or 0xC000 (declined) with the ID answered
};
static_assert(sizeof(UploadStatusResponse) == 2);
using UploadDocumentHeaderResponse = UploadStatusResponse;
using UploadPageHeaderResponse = UploadStatusResponse;
using UploadPageResponse = UploadStatusResponse;

enum class EUploadAnswer { Accepted, Declined };

// The kind of a received object by its OBEX Type (exact, case-sensitive) and ID byte.
// 0x8007000D for an object shorter than 2 bytes.
HRESULT UploadClassifyObject(const char* in_pszType, const BYTE* in_pbyObject, DWORD in_cbObject,
                             EUploadObject* out_peObject) noexcept;

// The state in which an object is accepted; S_OK when in_eState is it, else 0x80041003 and the
// line "<module>--<object> - Invalid State = <state>". Only for the four protocol objects.
HRESULT UploadCheckState(EUploadObject in_eObject, UploadSessState in_eState) noexcept;

// Parse and check a header object, field by field from its start; bytes after the last field
// are ignored. 0x8007000D for a short or malformed object; the out record changes only on success.
HRESULT ParseSessionHeader(BYTE* in_pbyObject, DWORD in_cbObject, UploadSessionHeader* out_pHeader) noexcept;
HRESULT ParseDocumentHeader(BYTE* in_pbyObject, DWORD in_cbObject, UploadDocumentHeader* out_pHeader) noexcept;
HRESULT ParsePageHeader(BYTE* in_pbyObject, DWORD in_cbObject, UploadPageHeader* out_pHeader) noexcept;

UploadSessionHeaderResponse UploadMakeSessionHeaderResponse(EUploadAnswer in_eAnswer, WORD in_wVers,
                                                            DWORD in_dwSessionOption) noexcept;
// The answer to a document header, page header or page (a page is answered with ID 3).
UploadStatusResponse UploadMakeStatusResponse(EUploadObject in_eObject, EUploadAnswer in_eAnswer) noexcept;

// Answers the final PUT of a received object: a Length header with the response's size and the
// response as End-of-Body, or Length 0 and no body when there is none (an ignored or failed object).
// No Name and no Type header. The server object logs its own failure.
HRESULT UploadAnswerObject(COrvObx1& in_obx, const std::vector<BYTE>& in_abyResponse) noexcept;

// Answers the appliance's CONNECT: the Name it sent, unchanged, and the Who text "PC Vellora SW".
HRESULT UploadAnswerConnect(COrvObx1& in_obx, const WCHAR* in_pwszName) noexcept;
