// The save panel's choice of searchable PDF documents without a screen: what it reads, what the
// user may change (only for the PDF formatter, only languages whose data is installed, never the
// last language, pages turned upright only while recognition is on), and what it writes for text
// recognition to read.
#include "actions/save/SearchableChoice.h"

#include "TesseractProgram.h"

#include <orv/testing/OrvTest.h>

#include "actions/RegHelpers.h"
#include "ocr/OcrJobs.h"
#include "ocr/OcrLanguages.h"

#include <string>
#include <vector>

using save::CSearchableChoice;

namespace {

constexpr const char* LANGUAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";
constexpr size_t ENG = 0, DEU = 1, FRA = 2;   // in the order of OCR_LANGUAGES

class SearchableChoice : public COrvTest {
protected:
    std::string DataFolder(const std::vector<std::string>& aPacks) const
    {
        return fixtures::MakeLanguageDataFolder(Root() + "tessdata", aPacks);
    }

    // The choice read as the panel reads it, for the PDF formatter.
    CSearchableChoice ReadForPdf(const std::string& strDataFolder = {})
    {
        CSearchableChoice choice;
        choice.Read(strDataFolder);
        choice.SetPdf(true);
        return choice;
    }

    static void Write(const CSearchableChoice& choice)
    {
        const CRegHelpers reg("SearchableChoiceTest", E_FAIL);
        choice.Write(reg);
    }

    static std::vector<bool> Chosen(const CSearchableChoice& choice)
    {
        std::vector<bool> abChosen;
        for (const save::SearchableLanguage& language : choice.Languages())
            abChosen.push_back(language.bChosen);
        return abChosen;
    }

    static DWORD StoredOn() { return OrvTestReadDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE); }
    static std::string StoredLanguages()
    {
        return OrvTestReadSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE);
    }
};

} // namespace

// Nothing stored: off, and the language the programs speak chosen; writing the choice untouched
// stores no languages, so that they keep following the programs' language.
TEST_F(SearchableChoice, TheDefaultIsOffInTheProgramsLanguage)
{
    struct Case { const char* pszLanguage; std::vector<bool> abChosen; };
    const Case aCases[] = {
        {"", {true, false, false}},
        {"de", {false, true, false}},
        {"fr", {false, false, true}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLanguage);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language", c.pszLanguage);
        const CSearchableChoice choice = ReadForPdf();
        EXPECT_FALSE(choice.IsOn());
        EXPECT_EQ(Chosen(choice), c.abChosen);
        Write(choice);
        EXPECT_EQ(StoredOn(), 0u);
        EXPECT_EQ(StoredLanguages(), "") << "no languages stored";
    }
}

// On and off as the user sets them, read back as stored; while the formatter writes no PDF
// documents nothing changes, and what was stored is written back as it was.
TEST_F(SearchableChoice, OnAndOffRoundTripForThePdfFormatterOnly)
{
    CSearchableChoice choice = ReadForPdf();
    EXPECT_TRUE(choice.IsOnEnabled());
    EXPECT_TRUE(choice.OnOnClicked(true));
    EXPECT_FALSE(choice.OnOnClicked(true)) << "no change";
    Write(choice);
    EXPECT_EQ(StoredOn(), 1u);
    EXPECT_TRUE(ReadForPdf().IsOn());

    CSearchableChoice tiff;
    tiff.Read();
    tiff.SetPdf(false);
    EXPECT_FALSE(tiff.IsOnEnabled());
    EXPECT_FALSE(tiff.IsLanguageEnabled(ENG));
    EXPECT_FALSE(tiff.OnOnClicked(false));
    EXPECT_FALSE(tiff.OnLanguageClicked(DEU, true));
    EXPECT_TRUE(tiff.IsOn()) << "shown as stored";
    Write(tiff);
    EXPECT_EQ(StoredOn(), 1u) << "the assistant's PDF documents keep the choice";

    choice = ReadForPdf();
    EXPECT_TRUE(choice.OnOnClicked(false));
    EXPECT_FALSE(choice.IsLanguageEnabled(ENG)) << "the languages wait for it to be on";
    Write(choice);
    EXPECT_EQ(StoredOn(), 0u);
    EXPECT_FALSE(ReadForPdf().IsOn());

    CSearchableChoice unread;
    Write(unread);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, 1);
    Write(unread);
    EXPECT_EQ(StoredOn(), 1u) << "a choice never read writes nothing";
}

// The languages as stored, in any order, are chosen; the user's changes are stored joined by '+'
// in the order the languages are offered, and read back; the last language stays chosen.
TEST_F(SearchableChoice, LanguagesRoundTrip)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, "fra+deu");
    CSearchableChoice choice = ReadForPdf();
    EXPECT_EQ(Chosen(choice), (std::vector<bool>{false, true, true}));
    Write(choice);
    EXPECT_EQ(StoredLanguages(), "fra+deu") << "unchanged languages are left as stored";

    struct Step { size_t iLanguage; bool bChosen; bool bChanges; std::string strStored; };
    const Step aSteps[] = {
        {ENG, true, true, "eng+deu+fra"},
        {DEU, false, true, "eng+fra"},
        {DEU, false, false, "eng+fra"},
        {FRA, false, true, "eng"},
        {ENG, false, false, "eng"},   // the last one
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(testing::Message() << step.iLanguage << (step.bChosen ? " chosen" : " left"));
        EXPECT_EQ(choice.OnLanguageClicked(step.iLanguage, step.bChosen), step.bChanges);
        Write(choice);
        EXPECT_EQ(StoredLanguages(), step.strStored);
        EXPECT_EQ(ReadForPdf().ChosenLanguages(), step.strStored);
    }
}

// A language whose data is not installed is listed, but cannot be chosen; one stored before its
// data went shows as chosen until the user changes the languages, which leaves it out.
TEST_F(SearchableChoice, ALanguageWithoutItsDataCannotBeChosen)
{
    const std::string strFolder = DataFolder({"eng", "deu"});
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, "eng");
    CSearchableChoice choice = ReadForPdf(strFolder);
    ASSERT_EQ(choice.Languages().size(), OCR_LANGUAGES.size());
    EXPECT_TRUE(choice.Languages()[DEU].bInstalled);
    EXPECT_FALSE(choice.Languages()[FRA].bInstalled);
    EXPECT_TRUE(choice.IsLanguageEnabled(DEU));
    EXPECT_FALSE(choice.IsLanguageEnabled(FRA));
    EXPECT_FALSE(choice.OnLanguageClicked(FRA, true));
    EXPECT_FALSE(choice.Languages()[FRA].bChosen);

    OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, "fra");
    choice = ReadForPdf(strFolder);
    EXPECT_TRUE(choice.Languages()[FRA].bChosen);
    EXPECT_EQ(choice.ChosenLanguages(), "");
    Write(choice);
    EXPECT_EQ(StoredLanguages(), "fra") << "left as stored until the user changes the languages";
    EXPECT_FALSE(choice.OnLanguageClicked(FRA, false)) << "not installed: not the user's to change";
    EXPECT_TRUE(choice.OnLanguageClicked(DEU, true));
    Write(choice);
    EXPECT_EQ(StoredLanguages(), "deu");
}

// Pages turned upright: on until the user turns it off; a choice within text recognition, so only
// while it is on and the formatter writes PDF documents; stored as the user leaves it.
TEST_F(SearchableChoice, TurningPagesUprightIsOnUntilTheUserTurnsItOff)
{
    CSearchableChoice choice = ReadForPdf();
    EXPECT_TRUE(choice.IsUpright()) << "nothing stored";
    EXPECT_FALSE(choice.IsUprightEnabled()) << "recognition is off";
    EXPECT_FALSE(choice.OnUprightClicked(false));
    EXPECT_TRUE(choice.OnOnClicked(true));
    EXPECT_TRUE(choice.IsUprightEnabled());
    EXPECT_TRUE(choice.OnUprightClicked(false));
    EXPECT_FALSE(choice.OnUprightClicked(false)) << "no change";
    Write(choice);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE), 0u);
    EXPECT_FALSE(OcrReadChoice().bUpright);

    CSearchableChoice tiff;
    tiff.Read();
    tiff.SetPdf(false);
    EXPECT_FALSE(tiff.IsUprightEnabled());
    EXPECT_FALSE(tiff.OnUprightClicked(true));
    EXPECT_FALSE(tiff.IsUpright()) << "shown as stored";

    choice = ReadForPdf();
    EXPECT_FALSE(choice.IsUpright());
    EXPECT_TRUE(choice.OnUprightClicked(true));
    Write(choice);
    EXPECT_TRUE(OcrReadChoice().bUpright);
}
