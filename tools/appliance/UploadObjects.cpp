/*
 * Writes the upload headers field by field and checks the broker's response objects against the ID
 * of the object they answer. ReadUploadResponse fills an UploadAnswer and marks it Malformed with
 * a reason at the first check that fails, so wOption is set only when a session response passes
 * every check.
 */
#include "UploadObjects.h"

namespace appliance {

Bytes UploadSessionHeader(const SessionHeader& header)
{
    Bytes aby;
    Append16(aby, UPLOAD_SESSION_ID);
    Append16(aby, header.wVers);
    Append16(aby, header.wCtrlFlags);
    Append16(aby, header.wFileFormatFlags);
    Append32(aby, header.dwDataSizeThisSess);
    Append16(aby, header.wNumDocumentsThisSess);
    Append16(aby, header.wNumPagesThisSess);
    return aby;
}

Bytes UploadDocumentHeader(const DocumentHeader& header)
{
    Bytes aby;
    Append16(aby, UPLOAD_DOCUMENT_ID);
    Append16(aby, header.wDocumentNumber);
    Append32(aby, header.dwTotalBytes);
    Append16(aby, header.wTotalPages);
    return aby;
}

Bytes UploadPageHeader(const PageHeader& header)
{
    Bytes aby;
    // Twelve values, then 2 + 4 + 4 + 2 bytes after the 2-byte ID, 26 bytes in all.
    Append16(aby, UPLOAD_PAGE_ID);
    AppendBytes(aby, header.abyValues);
    Append16(aby, header.wPageNumber);
    Append32(aby, header.dwValue1);
    Append32(aby, header.dwValue2);
    Append16(aby, header.wValue3);
    return aby;
}

UploadAnswer ReadUploadResponse(BYTE byId, std::span<const BYTE> abyResponse, WORD wVers)
{
    UploadAnswer answer;
    auto fail = [&](const std::string& str) {
        answer.eAnswer = EUploadAnswer::Malformed;
        answer.strProblem = "response object " + Hex(abyResponse) + ": " + str;
        return answer;
    };
    const size_t cbExpected = byId == UPLOAD_SESSION_ID ? 8 : 2;
    if (abyResponse.size() != cbExpected)
        return fail(std::to_string(cbExpected) + " bytes expected");
    const WORD wStatus = Read16(abyResponse, 0);
    // The status carries the object's ID in its low bits: a page accepted is 0x8003, declined
    // 0xC003.
    if (wStatus == (UPLOAD_ACCEPTED | byId))
        answer.eAnswer = EUploadAnswer::Accepted;
    else if (wStatus == (UPLOAD_DECLINED | byId))
        answer.eAnswer = EUploadAnswer::Declined;
    else
        return fail("the status word answers no object of ID " + std::to_string(byId));
    if (byId == UPLOAD_SESSION_ID) {
        // A session declined before its header was read (while the broker shows a dialog) is
        // answered with version 0: the broker never learnt the appliance's.
        const WORD wSpoken = wVers < 2 ? wVers : 2;
        const WORD wVersion = Read16(abyResponse, 2);
        // Only a declined answer may carry 0 in place of that version.
        const bool bUnread = answer.eAnswer == EUploadAnswer::Declined && wVersion == 0;
        if (wVersion != wSpoken && !bUnread)
            return fail("the version should be " + std::to_string(wSpoken));
        if (Read16(abyResponse, 4) > 1)
            return fail("the option word is neither 0 nor 1");
        if (Read16(abyResponse, 6) != 5)
            return fail("the last word should be 5");
        answer.wOption = Read16(abyResponse, 4);
    }
    return answer;
}

} // namespace appliance
