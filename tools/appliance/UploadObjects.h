// The upload protocol's objects as the appliance sends them, and the answers it expects.
//
// A session is: the session header, then per document a document header and, per page, a page
// header and the page (a TIFF file). Header objects travel with the OBEX Type "Vellora", pages with
// "image/tiff". Each object is answered in the answer to its final PUT by a response object whose
// first word is 0x8000 (accepted) or 0xC000 (declined) with the object's ID (a page: 3, as its
// header). Every field is big-endian.
//
//   session header, 16 bytes            document header, 10 bytes     page header, 26 bytes
//   0  2  ObjHdr 0x0001                 0  2  ObjHdr 0x0002           0  2  ObjHdr 0x0003
//   2  2  Vers                          2  2  DocumentNumber          2  12 twelve one-byte values
//   4  2  CtrlFlags                     4  4  TotalBytes              14 2  PageNumber
//   6  2  FileFormatFlags               8  2  TotalPages              16 4  (not 0)
//   8  4  DataSizeThisSess                                            20 4  (not 0)
//   12 2  NumDocumentsThisSess                                        24 2  (not 0)
//   14 2  NumPagesThisSess
//
//   session header response, 8 bytes: status, version spoken (the smaller of Vers and 2; 0 in a
//   session declined unread), an option word (0 or 1), 5. Other responses: the status word alone.
#pragma once

#include "Bytes.h"

namespace appliance {

constexpr char UPLOAD_HEADER_TYPE[] = "Vellora";
constexpr char UPLOAD_PAGE_TYPE[] = "image/tiff";

constexpr BYTE UPLOAD_SESSION_ID = 1;
constexpr BYTE UPLOAD_DOCUMENT_ID = 2;
constexpr BYTE UPLOAD_PAGE_ID = 3;          // page headers and pages

constexpr WORD UPLOAD_ACCEPTED = 0x8000;
constexpr WORD UPLOAD_DECLINED = 0xC000;

struct SessionHeader {
    WORD wVers = 1;
    WORD wCtrlFlags = 0;
    WORD wFileFormatFlags = 0;
    DWORD dwDataSizeThisSess = 0;
    WORD wNumDocumentsThisSess = 0;
    WORD wNumPagesThisSess = 0;
};

struct DocumentHeader {
    WORD wDocumentNumber = 0;
    DWORD dwTotalBytes = 0;
    WORD wTotalPages = 0;
};

// What the three values after PageNumber mean to the appliance is not known here: they carry the
// page's byte count, 1 and 1.
struct PageHeader {
    BYTE abyValues[12] = {};
    WORD wPageNumber = 0;
    DWORD dwValue1 = 0;
    DWORD dwValue2 = 1;
    WORD wValue3 = 1;
};

Bytes UploadSessionHeader(const SessionHeader& header);
Bytes UploadDocumentHeader(const DocumentHeader& header);
Bytes UploadPageHeader(const PageHeader& header);

enum class EUploadAnswer { Accepted, Declined, Malformed };

struct UploadAnswer {
    EUploadAnswer eAnswer = EUploadAnswer::Malformed;
    WORD wOption = 0;               // session header responses only
    std::string strProblem;         // Malformed only
};

// Checks a response object answering an object of this ID; wVers is the session header's.
UploadAnswer ReadUploadResponse(BYTE byId, std::span<const BYTE> abyResponse, WORD wVers);

} // namespace appliance
