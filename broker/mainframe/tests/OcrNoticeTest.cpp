// What the user is told when a document stays without searchable text: the languages chosen whose
// data is missing, by name, with the packages to install; a full disk; nothing for the rest.
#include "broker/mainframe/OcrNotice.h"

#include "TesseractProgram.h"

#include <orv/testing/OrvTest.h>

#include <string>
#include <vector>

namespace {

class OcrNotice : public COrvTest {
protected:
    std::string DataFolder(const std::vector<std::string>& aPacks) const
    {
        return fixtures::MakeLanguageDataFolder(Root() + "tessdata", aPacks);
    }
};

} // namespace

TEST_F(OcrNotice, NamesWhatTheUserCanMend)
{
    const std::string strFolder = DataFolder({"eng"});
    struct Case {
        const char* pszLanguages;   // the choice stored; "": none, the programs' English
        EOcrOutcome eOutcome;
        std::string strText;
    };
    const Case aCases[] = {
        {"deu", EOcrOutcome::NoLanguageData,
         "A document was kept without searchable text: the language data for German is not installed (install "
         "tesseract-ocr-deu)."},
        {"fra+eng+deu", EOcrOutcome::NoLanguageData,
         "A document was kept without searchable text: the language data for French, German is not installed "
         "(install tesseract-ocr-fra tesseract-ocr-deu)."},
        {"", EOcrOutcome::NoLanguageData,
         "A document was kept without searchable text: the data of its languages is not installed."},
        {"deu", EOcrOutcome::DiskFull, "A document was kept without searchable text: the disk is full."},
        {"deu", EOcrOutcome::Searchable, ""},
        {"deu", EOcrOutcome::Unchanged, ""},
        {"deu", static_cast<EOcrOutcome>(9), ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.pszLanguages << " " << static_cast<int>(c.eOutcome));
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, c.pszLanguages);
        EXPECT_EQ(OcrNoticeText(c.eOutcome, strFolder), c.strText);
    }
}
