/*
 * Tests the upload protocol's wire helpers: the three header parsers, the big-endian response
 * builders, the classifier that maps a content type and leading bytes to an object kind, and the
 * check of which object each session state accepts. The three byte tables are well-formed objects.
 * Each case derives a broken, shortened or lengthened variant from one of them with With, Cut or
 * Grown, then checks the HRESULT, the logged reason and whether the out record was written. Cases
 * copy their bytes into a vector of exactly that length before the call.
 */
#include "broker/upload/UploadProtocol.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "LoggedTest.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The worked example: version 1, 4096 data bytes, 2 documents, 3 pages.
const Bytes SESSION = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x03};
// Document 1 of 70000 bytes and 2 pages.
const Bytes DOCUMENT = {0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x11, 0x70, 0x00, 0x02};
// Twelve values 1..12, page 2, then 0x01020304, 0x0A0B0C0D and 0x0506.
const Bytes PAGE = {0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00, 0x02,
                    0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D, 0x05, 0x06};

// Takes the table by value and overwrites bytes in place starting at iOffset, leaving the original
// untouched; std::copy never grows the vector, so iOffset plus the new bytes must fit.
// With(SESSION, 13, {0x00}) returns 16 bytes that differ only at index 13.
Bytes With(Bytes aby, size_t iOffset, std::initializer_list<BYTE> abyNew)
{
    std::copy(abyNew.begin(), abyNew.end(), aby.begin() + static_cast<std::ptrdiff_t>(iOffset));
    return aby;
}

// Keeps the first cb bytes; Cut(SESSION, 3) gives a 3-byte vector. cb must not exceed the size.
Bytes Cut(const Bytes& aby, size_t cb)
{
    return Bytes(aby.begin(), aby.begin() + static_cast<std::ptrdiff_t>(cb));
}

// Appends cbMore filler bytes of 0xEE; Grown(SESSION, 4) gives 20 bytes, used to show that parsers
// ignore anything after the object.
Bytes Grown(Bytes aby, size_t cbMore)
{
    aby.insert(aby.end(), cbMore, 0xEE);
    return aby;
}

// Copies the struct's in-memory bytes, so the comparison checks its exact size and layout. Vector
// equality needs equal lengths, so a session response must be 8 bytes and a status response 2.
template <class T>
Bytes WireBytes(const T& response)
{
    Bytes aby(sizeof response);
    std::memcpy(aby.data(), &response, sizeof response);
    return aby;
}

} // namespace

// CLoggedTest supplies LogHas, which the failure cases use to check the logged reason.
class UploadProtocol : public CLoggedTest {};

TEST_F(UploadProtocol, SessionHeaderIsParsedAndChecked)
{
    UploadSessionHeader header{};
    // The temporary copy lives until the end of the full expression, so the pointer stays valid
    // for the whole call.
    ASSERT_EQ(ParseSessionHeader(Bytes(SESSION).data(), 16, &header), S_OK);
    EXPECT_EQ(header.ObjHdr, 1);
    EXPECT_EQ(header.Vers, 1);
    EXPECT_EQ(header.DataSizeThisSess, 4096u);
    EXPECT_EQ(header.NumDocumentsThisSess, 2);
    EXPECT_EQ(header.NumPagesThisSess, 3);

    struct Case { const char* pszName; Bytes aby; const char* pszText; };
    // The Cut cases show the fields are checked in order and the first one that runs out is named:
    // 1 byte fails on the ID, 3 on Vers, 5 on CtrlFlags, 7 on FileFormatFlags, 11 on the data size
    // and 15 on the page count.
    const Case aCases[] = {
        {"20 bytes: the last 4 are ignored", Grown(SESSION, 4), nullptr},
        {"control flag set in the first byte", With(SESSION, 0, {0x80}), "Invalid ObjHdr ID"},
        {"another ID", With(SESSION, 1, {0x02}), "Invalid ObjHdr ID"},
        {"1 byte", Cut(SESSION, 1), "Invalid ObjHdr ID"},
        {"3 bytes", Cut(SESSION, 3), "Invalid ObjHdr Vers"},
        {"5 bytes", Cut(SESSION, 5), "Invalid ObjHdr CtrlFlags"},
        {"7 bytes", Cut(SESSION, 7), "Invalid ObjHdr FileFormatFlags"},
        {"11 bytes: the data size cut", Cut(SESSION, 11), "Invalid DataSizeThisSess"},
        {"no data", With(SESSION, 10, {0x00}), "Invalid DataSizeThisSess"},
        {"no documents", With(SESSION, 13, {0x00}), "Invalid NumDocumentsThisSess"},
        {"no pages", With(SESSION, 15, {0x00}), "Invalid NumPagesThisSess"},
        {"15 bytes", Cut(SESSION, 15), "Invalid NumPagesThisSess"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby = c.aby;   // exactly the object's bytes: the sanitizers catch a read past them
        UploadSessionHeader parsed{};
        // A marker value: if it survives a failed parse, the parser did not write the out record.
        parsed.Vers = 77;
        const HRESULT hr = ParseSessionHeader(aby.data(), static_cast<DWORD>(aby.size()), &parsed);
        // The only success case here is the 20-byte buffer, which must still yield the 3 pages of
        // the first 16 bytes.
        if (c.pszText == nullptr) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(parsed.NumPagesThisSess, 3);
        } else {
            EXPECT_EQ(hr, HR_INVALID_DATA);
            EXPECT_EQ(parsed.Vers, 77) << "the out record changes only on success";
            EXPECT_TRUE(LogHas(std::string("CObxUpldSess::ParseSessionHeader - ") + c.pszText));
        }
    }
}

TEST_F(UploadProtocol, DocumentHeaderIsParsedAndChecked)
{
    UploadDocumentHeader header{};
    ASSERT_EQ(ParseDocumentHeader(Bytes(DOCUMENT).data(), 10, &header), S_OK);
    EXPECT_EQ(header.DocumentNumber, 1);
    EXPECT_EQ(header.TotalBytes, 70000u);
    EXPECT_EQ(header.TotalPages, 2);

    struct Case { const char* pszName; Bytes aby; HRESULT hr; };
    const Case aCases[] = {
        {"trailing bytes are ignored", Grown(DOCUMENT, 3), S_OK},
        {"flags set", With(DOCUMENT, 0, {0x01}), HR_INVALID_DATA},
        {"a session ID", With(DOCUMENT, 1, {0x01}), HR_INVALID_DATA},
        {"document number 0", With(DOCUMENT, 3, {0x00}), HR_INVALID_DATA},
        {"no bytes", With(DOCUMENT, 4, {0, 0, 0, 0}), HR_INVALID_DATA},
        {"no pages", With(DOCUMENT, 9, {0x00}), HR_INVALID_DATA},
        {"9 bytes", Cut(DOCUMENT, 9), HR_INVALID_DATA},
        {"6 bytes", Cut(DOCUMENT, 6), HR_INVALID_DATA},
        {"2 bytes", Cut(DOCUMENT, 2), HR_INVALID_DATA},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby = c.aby;
        UploadDocumentHeader parsed{};
        EXPECT_EQ(ParseDocumentHeader(aby.data(), static_cast<DWORD>(aby.size()), &parsed), c.hr);
        // parsed starts zeroed, so a failure must leave TotalPages at 0 while the 13-byte success
        // case yields 2.
        EXPECT_EQ(parsed.TotalPages, c.hr == S_OK ? 2 : 0);
    }
}

TEST_F(UploadProtocol, PageHeaderIsParsedAndChecked)
{
    UploadPageHeader header{};
    ASSERT_EQ(ParsePageHeader(Bytes(PAGE).data(), 26, &header), S_OK);
    EXPECT_EQ(header.abyValues[0], 1);
    EXPECT_EQ(header.abyValues[11], 12);
    EXPECT_EQ(header.PageNumber, 2);
    EXPECT_EQ(header.dwValue1, 0x01020304u);
    EXPECT_EQ(header.dwValue2, 0x0A0B0C0Du);
    EXPECT_EQ(header.wValue3, 0x0506);

    struct Case { const char* pszName; Bytes aby; HRESULT hr; };
    // Zero is accepted in the page number and in the twelve leading values, but each of the three
    // trailing values must be nonzero.
    const Case aCases[] = {
        {"page number 0 is taken", With(PAGE, 14, {0x00, 0x00}), S_OK},
        {"the twelve values may be 0", With(PAGE, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), S_OK},
        {"trailing bytes are ignored", Grown(PAGE, 1), S_OK},
        {"flags set", With(PAGE, 0, {0x40}), HR_INVALID_DATA},
        {"first value 0", With(PAGE, 16, {0, 0, 0, 0}), HR_INVALID_DATA},
        {"second value 0", With(PAGE, 20, {0, 0, 0, 0}), HR_INVALID_DATA},
        {"last value 0", With(PAGE, 24, {0, 0}), HR_INVALID_DATA},
        {"cut in the twelve values", Cut(PAGE, 9), HR_INVALID_DATA},
        {"cut in the page number", Cut(PAGE, 15), HR_INVALID_DATA},
        {"25 bytes", Cut(PAGE, 25), HR_INVALID_DATA},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby = c.aby;
        UploadPageHeader parsed{};
        EXPECT_EQ(ParsePageHeader(aby.data(), static_cast<DWORD>(aby.size()), &parsed), c.hr);
        // The object ID lands in ObjHdr only on success; failed parses leave the zeroed record
        // alone.
        EXPECT_EQ(parsed.ObjHdr, c.hr == S_OK ? 3 : 0);
    }
}

TEST_F(UploadProtocol, ParsersRefuseMissingArguments)
{
    Bytes aby = SESSION;
    UploadSessionHeader session{};
    UploadDocumentHeader document{};
    UploadPageHeader page{};
    // A null buffer or a null out pointer is refused with E_INVALIDARG rather than
    // HR_INVALID_DATA, even though the length given is valid.
    EXPECT_EQ(ParseSessionHeader(nullptr, 16, &session), E_INVALIDARG);
    EXPECT_EQ(ParseSessionHeader(aby.data(), 16, nullptr), E_INVALIDARG);
    EXPECT_EQ(ParseDocumentHeader(nullptr, 10, &document), E_INVALIDARG);
    EXPECT_EQ(ParsePageHeader(nullptr, 26, &page), E_INVALIDARG);
}

TEST_F(UploadProtocol, ResponsesAreBigEndianWords)
{
    struct SessionCase { const char* pszName; EUploadAnswer eAnswer; WORD wVers; DWORD dwOption; Bytes aby; };
    // Versions 0 and 1 are echoed, while 7 and 0x0300 are answered with 2. An option of 0 gives
    // 0x0000, and both 1 and 0x12345678 give 0x0001. Accepted responses start with 0x80 and
    // declined ones with 0xC0.
    const SessionCase aSessionCases[] = {
        {"the worked example", EUploadAnswer::Accepted, 1, 0, {0x80, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}},
        {"the store action's option", EUploadAnswer::Accepted, 1, 0x12345678, {0x80, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05}},
        {"version 0 stays", EUploadAnswer::Accepted, 0, 0, {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}},
        {"version 7 is answered with 2", EUploadAnswer::Accepted, 7, 0, {0x80, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05}},
        {"version 0x0300 is answered with 2", EUploadAnswer::Accepted, 0x0300, 0, {0x80, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05}},
        {"declined", EUploadAnswer::Declined, 2, 1, {0xC0, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x05}},
    };
    for (const SessionCase& c : aSessionCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(WireBytes(UploadMakeSessionHeaderResponse(c.eAnswer, c.wVers, c.dwOption)), c.aby);
    }

    struct StatusCase { EUploadObject eObject; EUploadAnswer eAnswer; Bytes aby; };
    // Page and PageHeader are expected to produce identical bytes for the same answer.
    const StatusCase aStatusCases[] = {
        {EUploadObject::DocumentHeader, EUploadAnswer::Accepted, {0x80, 0x02}},
        {EUploadObject::DocumentHeader, EUploadAnswer::Declined, {0xC0, 0x02}},
        {EUploadObject::PageHeader, EUploadAnswer::Accepted, {0x80, 0x03}},
        {EUploadObject::PageHeader, EUploadAnswer::Declined, {0xC0, 0x03}},
        {EUploadObject::Page, EUploadAnswer::Accepted, {0x80, 0x03}},
        {EUploadObject::Page, EUploadAnswer::Declined, {0xC0, 0x03}},
    };
    for (const StatusCase& c : aStatusCases) {
        // The number only labels the case in failure output.
        SCOPED_TRACE(static_cast<int>(c.eObject) * 2 + static_cast<int>(c.eAnswer));
        EXPECT_EQ(WireBytes(UploadMakeStatusResponse(c.eObject, c.eAnswer)), c.aby);
    }
}

TEST_F(UploadProtocol, ObjectsAreClassifiedByTypeAndId)
{
    struct Case { const char* pszName; const char* pszType; Bytes aby; HRESULT hr; EUploadObject eObject; };
    // The type string must match exactly, case included. For header types the second byte alone
    // picks the kind, and an unknown ID still returns S_OK. Too few bytes for a header, or an
    // empty page, gives HR_INVALID_DATA.
    const Case aCases[] = {
        {"session header", "Vellora", SESSION, S_OK, EUploadObject::SessionHeader},
        {"document header", "Vellora", DOCUMENT, S_OK, EUploadObject::DocumentHeader},
        {"page header", "Vellora", PAGE, S_OK, EUploadObject::PageHeader},
        {"the ID byte alone decides", "Vellora", {0x80, 0x01}, S_OK, EUploadObject::SessionHeader},
        {"ID 4 is ignored", "Vellora", {0x00, 0x04, 0x00}, S_OK, EUploadObject::UnknownId},
        {"a page", "image/tiff", {'I', 'I', 42, 0}, S_OK, EUploadObject::Page},
        {"the type's case counts", "IMAGE/TIFF", {'I', 'I', 42, 0}, S_OK, EUploadObject::UnknownType},
        {"header type in lower case", "vellora", SESSION, S_OK, EUploadObject::UnknownType},
        {"another type", "text/plain", {'h', 'i'}, S_OK, EUploadObject::UnknownType},
        {"1 byte", "Vellora", {0x00}, HR_INVALID_DATA, EUploadObject::UnknownType},
        {"an empty page", "image/tiff", {}, HR_INVALID_DATA, EUploadObject::UnknownType},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The length passed stays c.aby.size(), so the empty-page case still hands the classifier
        // zero bytes.
        const Bytes aby = c.aby.empty() ? Bytes{0} : c.aby;   // a valid pointer even for no bytes
        // Failing cases expect eObject to still read UnknownType after the call.
        EUploadObject eObject = EUploadObject::UnknownType;
        EXPECT_EQ(UploadClassifyObject(c.pszType, aby.data(), static_cast<DWORD>(c.aby.size()), &eObject), c.hr);
        EXPECT_EQ(eObject, c.eObject);
    }
}

TEST_F(UploadProtocol, EachObjectIsAcceptedInOneState)
{
    struct Case { EUploadObject eObject; UploadSessState eState; HRESULT hr; const char* pszLine; };
    // Each object kind is accepted in exactly one state; any other state returns
    // ORVERR1_HR_INVALID_STATE and logs the state's number. UnknownId is refused with
    // E_INVALIDARG, and no log line is checked for it.
    const Case aCases[] = {
        {EUploadObject::SessionHeader, UploadSessState::Idle, S_OK, nullptr},
        {EUploadObject::DocumentHeader, UploadSessState::InSession, S_OK, nullptr},
        {EUploadObject::PageHeader, UploadSessState::InDocument, S_OK, nullptr},
        {EUploadObject::Page, UploadSessState::PageExpected, S_OK, nullptr},
        {EUploadObject::PageHeader, UploadSessState::InSession, ORVERR1_HR_INVALID_STATE,
         "BROKERTESTS--UploadPageHeader - Invalid State = 2"},
        {EUploadObject::SessionHeader, UploadSessState::InDocument, ORVERR1_HR_INVALID_STATE,
         "BROKERTESTS--UploadSessionHeader - Invalid State = 3"},
        {EUploadObject::DocumentHeader, UploadSessState::PageExpected, ORVERR1_HR_INVALID_STATE,
         "BROKERTESTS--UploadDocumentHeader - Invalid State = 4"},
        {EUploadObject::Page, UploadSessState::Idle, ORVERR1_HR_INVALID_STATE, "BROKERTESTS--UploadPage - Invalid State = 1"},
        {EUploadObject::UnknownId, UploadSessState::Idle, E_INVALIDARG, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(static_cast<int>(c.eObject) * 10 + static_cast<int>(c.eState));
        EXPECT_EQ(UploadCheckState(c.eObject, c.eState), c.hr);
        if (c.pszLine != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLine));
        }
    }
}
