// The languages that settings may choose: those we offer whose packs are installed; every other
// choice is refused with its reason.
#include "ocr/OcrLanguages.h"

#include "TesseractProgram.h"

#include <orv/testing/OrvTest.h>


class OcrLanguages : public COrvTest {
protected:
    // The folder is made as tessdata under the test's root and holds only the packs named, so each
    // test chooses what counts as installed.
    std::string DataFolder(const std::vector<std::string>& aPacks) const
    {
        return fixtures::MakeLanguageDataFolder(Root() + "tessdata", aPacks);
    }
};

TEST_F(OcrLanguages, OnlyOfferedLanguagesWithTheirPacksAreAccepted)
{
    // The osd pack is present, yet osd is no language offered, so it is refused and never listed
    // as installed.
    const std::string strFolder = DataFolder({"eng", "deu", "osd"});
    const std::string strNoFrench = "the language data of \"fra\" is not installed (no fra.traineddata in " + strFolder +
                                    "; install tesseract-ocr-fra)";
    struct Case {
        const char* pszLanguages;
        std::string strProblem;
    };
    // A trailing '+' leaves an empty name, reported as ""; names are matched with their case, so
    // ENG is refused; a language named twice is refused even when installed.
    const Case aCases[] = {
        {"eng", ""},
        {"deu+eng", ""},
        {"fra", strNoFrench},
        {"eng+fra", strNoFrench},
        {"osd", "\"osd\" is not a language of text recognition (eng, deu, fra, several joined by '+')"},
        {"xyz", "\"xyz\" is not a language of text recognition (eng, deu, fra, several joined by '+')"},
        {"", "\"\" is not a language of text recognition (eng, deu, fra, several joined by '+')"},
        {"eng+", "\"\" is not a language of text recognition (eng, deu, fra, several joined by '+')"},
        {"ENG", "\"ENG\" is not a language of text recognition (eng, deu, fra, several joined by '+')"},
        {"deu+deu", "\"deu\" is named twice in \"deu+deu\""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLanguages);
        EXPECT_EQ(OcrLanguagesProblem(c.pszLanguages, strFolder), c.strProblem);
    }
    // Only offered languages with a pack count: osd lies in the folder but is left out.
    EXPECT_EQ(OcrInstalledLanguages(strFolder), (std::vector<std::string>{"eng", "deu"}));
}

// What the user is told to install: the offered languages named without their packs, each once.
TEST_F(OcrLanguages, MissingLanguagesAreTheOfferedOnesWithoutTheirPacks)
{
    const std::string strFolder = DataFolder({"eng"});
    struct Case {
        const char* pszLanguages;
        std::vector<std::string> aMissing;
    };
    // Missing languages keep the order named and drop repeats; names not offered, such as xyz, osd
    // or the empty one after '+', are never reported missing.
    const Case aCases[] = {
        {"eng", {}},
        {"fra+eng+deu", {"fra", "deu"}},
        {"deu+deu", {"deu"}},
        {"xyz+osd+", {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLanguages);
        EXPECT_EQ(OcrMissingLanguages(c.pszLanguages, strFolder), c.aMissing);
    }
    // The package is the install hint's name, tesseract-ocr- followed by the code.
    EXPECT_EQ(OcrLanguagePackage("deu"), "tesseract-ocr-deu");
}

TEST_F(OcrLanguages, TheInstalledPackageHasEveryLanguage)
{
    // An empty folder stands for the default data folder, which holds every offered language.
    EXPECT_EQ(OcrInstalledLanguages(""), OCR_LANGUAGES);
    EXPECT_EQ(OcrLanguagesProblem("eng+deu+fra", ""), "");
    EXPECT_EQ(OcrDataFolder(""), OcrDefaultDataFolder());
}
