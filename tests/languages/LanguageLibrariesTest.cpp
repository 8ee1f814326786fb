// Every deliverable's language libraries against its English texts (the string tables hold its
// dialogs' texts too): each English text has a translation in every language, no translation is
// empty or lacks its English text, and each keeps the printf conversions of the English text, in
// their order, since the code formats them alike.
#include <orv/platform/Folders.h>
#include <orv/platform/StringTable.h>

#include <orv/testing/OrvTest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Deliverable {
    const char* pszTitle;
    const char* pszEnglish;   // the module with its English table
};
const Deliverable DELIVERABLES[] = {
    {"OrvIOB1", "TextsOrvIOB1.so"},   {"OrvKUtil", "TextsOrvKUtil.so"}, {"OrvKSTFA", "TextsOrvKSTFA.so"},
    {"OrvKUpdt", "TextsOrvKUpdt.so"}, {"OrvKSave", "OrvKSave.vpi"},     {"OrvKStor", "OrvKStor.vpi"},
    {"OrvPagis", "OrvPagis.vpi"},     {"OrvK2PDF", "OrvK2PDF.vpi"},     {"OrvK2MTF", "OrvK2MTF.vpi"},
    {"OrvK2TIF", "OrvK2TIF.vpi"},
};
constexpr const char* LANGUAGES[] = {"de", "fr"};

// A module loaded from beside the test, for as long as the object lives.
class CModule {
public:
    explicit CModule(const std::string& strFile)
    {
        std::string strFolder;
        EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
        m_hModule = LoadLibrary((strFolder + strFile).c_str());
        EXPECT_NE(m_hModule, nullptr) << strFile;
    }
    ~CModule()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    std::vector<UINT> Ids() const { return OrvStringTableIds(m_hModule); }
    std::string Text(UINT uId) const
    {
        char szText[4096] = "";
        LoadString(m_hModule, uId, szText, sizeof szText);
        return szText;
    }

private:
    HMODULE m_hModule = nullptr;
};

// A text's printf conversions in their order ("%%" is none).
std::vector<std::string> Conversions(const std::string& strText)
{
    static const std::regex CONVERSION(R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcspn%])");
    std::vector<std::string> astrConversions;
    for (auto it = std::sregex_iterator(strText.begin(), strText.end(), CONVERSION); it != std::sregex_iterator();
         ++it) {
        if (it->str() != "%%")
            astrConversions.push_back(it->str());
    }
    return astrConversions;
}

} // namespace

class LanguageLibraries : public COrvTest {};

TEST_F(LanguageLibraries, EveryEnglishTextIsTranslatedWithItsConversions)
{
    ASSERT_EQ(Conversions("%s of %lu%%, %-3d and %.*s"), (std::vector<std::string>{"%s", "%lu", "%-3d", "%.*s"}));
    for (const Deliverable& deliverable : DELIVERABLES) {
        SCOPED_TRACE(deliverable.pszTitle);
        const CModule english(deliverable.pszEnglish);
        const std::vector<UINT> auEnglish = english.Ids();
        EXPECT_FALSE(auEnglish.empty());
        for (const char* pszLanguage : LANGUAGES) {
            SCOPED_TRACE(pszLanguage);
            const CModule translated(std::string(pszLanguage) + "/" + deliverable.pszTitle + "_" + pszLanguage + ".so");
            for (const UINT uId : auEnglish) {
                const std::string strTranslated = translated.Text(uId);
                EXPECT_FALSE(strTranslated.empty()) << "no text " << uId;
                EXPECT_EQ(Conversions(strTranslated), Conversions(english.Text(uId))) << uId << ": " << strTranslated;
            }
            for (const UINT uId : translated.Ids())
                EXPECT_TRUE(std::ranges::find(auEnglish, uId) != auEnglish.end()) << "no English text " << uId;
        }
    }
}
