// What the user is told when a document stays without searchable text: the document and its
// folder, why, and what to do; the languages missing by name with the packages to install, in the
// languages the document was to be recognised in; nothing for an outcome that is no failure.
// Several notices make one message that names a few and counts the rest.
#include "broker/mainframe/OcrNotice.h"

#include "TesseractProgram.h"

#include <orv/testing/OrvTest.h>

#include <string>
#include <vector>

namespace {

class OcrNoticeTest : public COrvTest {
protected:
    std::string DataFolder(const std::vector<std::string>& aPacks) const
    {
        return fixtures::MakeLanguageDataFolder(Root() + "tessdata", aPacks);
    }
};

OcrNotice Notice(EOcrOutcome eOutcome, const char* pszLanguages = "eng", const char* pszName = "OV Capture 007.PDF")
{
    return {"1-7", "/home/user/Documents", pszName, eOutcome, pszLanguages};
}

constexpr const char* DOCUMENT = "“OV Capture 007.PDF” in /home/user/Documents stays without searchable text. ";

} // namespace

TEST_F(OcrNoticeTest, SaysWhichDocumentWhyAndWhatToDo)
{
    const std::string strFolder = DataFolder({"eng"});
    struct Case {
        const char* pszName;
        OcrNotice notice;
        std::string strText;
    };
    const Case aCases[] = {
        {"a language missing", Notice(EOcrOutcome::NoLanguageData, "deu"),
         std::string(DOCUMENT) + "The language data for German is not installed. Install tesseract-ocr-deu to have "
                                 "the documents received afterwards made searchable."},
        {"two missing of three", Notice(EOcrOutcome::NoLanguageData, "fra+eng+deu"),
         std::string(DOCUMENT) + "The language data for French, German is not installed. Install tesseract-ocr-fra "
                                 "tesseract-ocr-deu to have the documents received afterwards made searchable."},
        {"none missing any more", Notice(EOcrOutcome::NoLanguageData, "eng"),
         std::string(DOCUMENT) + "The data of its languages was not installed. Install it to have the documents "
                                 "received afterwards made searchable."},
        {"a full disk", Notice(EOcrOutcome::DiskFull),
         std::string(DOCUMENT) + "The disk is full. Free some room on it: the text is added after the next session, "
                                 "or when the I/O Broker next starts."},
        {"a folder not writable", Notice(EOcrOutcome::FolderNotWritable),
         std::string(DOCUMENT) + "The folder does not let the document be replaced. Allow writing in the folder: the "
                                 "text is added after the next session, or when the I/O Broker next starts."},
        {"a page too large", Notice(EOcrOutcome::PageTooLarge),
         std::string(DOCUMENT) + "A page is too large for text recognition. The document stays as it was saved; "
                                 "pages captured at a lower resolution can be made searchable."},
        {"a broken file", Notice(EOcrOutcome::Unreadable),
         std::string(DOCUMENT) + "The file cannot be read: it is damaged, or was not made by OV Vellora. It stays as "
                                 "it is; open it to check it."},
        {"a failure of recognition", Notice(EOcrOutcome::Failed),
         std::string(DOCUMENT) + "Text recognition failed (its log says why). The document stays as it was saved; "
                                 "should this happen again, reinstall the text recognition packages (tesseract-ocr)."},
        {"searchable", Notice(EOcrOutcome::Searchable), ""},
        {"left as it was", Notice(EOcrOutcome::Unchanged), ""},
        {"no outcome", Notice(static_cast<EOcrOutcome>(99)), ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(OcrNoticeText(c.notice, strFolder), c.strText);
    }
}

// One message: a paragraph for each of a few documents, and how many more there are; one more than
// those is named rather than counted.
TEST_F(OcrNoticeTest, SeveralMakeOneMessage)
{
    std::vector<OcrNotice> aNotices;
    for (int i = 1; i <= 6; ++i)
        aNotices.push_back(Notice(EOcrOutcome::DiskFull, "eng", ("Doc " + std::to_string(i) + ".PDF").c_str()));
    aNotices.insert(aNotices.begin() + 1, Notice(EOcrOutcome::Unchanged));   // nothing to tell
    const auto fnParagraphs = [](const std::string& strMessage) {
        std::vector<std::string> astr;
        for (size_t iStart = 0;;) {
            const size_t iEnd = strMessage.find("\n\n", iStart);
            astr.push_back(strMessage.substr(iStart, iEnd - iStart));
            if (iEnd == std::string::npos)
                return astr;
            iStart = iEnd + 2;
        }
    };
    const std::vector<std::string> astrSix = fnParagraphs(OcrNoticesText(aNotices));
    ASSERT_EQ(astrSix.size(), OCR_NOTICES_NAMED + 1);
    EXPECT_EQ(astrSix[0].rfind("“Doc 1.PDF”", 0), 0u);
    EXPECT_EQ(astrSix[2].rfind("“Doc 3.PDF”", 0), 0u);
    EXPECT_EQ(astrSix[3], "3 more documents stay without searchable text; the log of text recognition names them.");

    aNotices.resize(5);   // four documents to tell
    const std::vector<std::string> astrFour = fnParagraphs(OcrNoticesText(aNotices));
    ASSERT_EQ(astrFour.size(), 4u);
    EXPECT_EQ(astrFour[3].rfind("“Doc 4.PDF”", 0), 0u);
    EXPECT_EQ(OcrNoticesText({Notice(EOcrOutcome::Searchable)}), "");
}
