// The save action loaded as the broker loads it (CVpiImport) and driven through its entry points:
// the real formatters write the files, which tiffinfo, libtiff, qpdf, pdfinfo and pdftoppm then
// read; the recording test plug-in stands in for a formatter that fails; the probe stands in for
// the desktop's opener.
#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Time.h>
#include <orv/platform/Unicode.h>
#include <orv/testing/ProbeTest.h>

#include "ActionTestSupport.h"
#include "LoggedTest.h"
#include "PageGenerator.h"
#include "PdfTools.h"
#include "TiffTools.h"
#include "common/LogClient.h"
#include "plugin/VpiImport.h"
#include "plugin/tests/VpiRecords.h"
#include "plugin/tests/VpiTestPlugIn.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace fixtures;

ORV_LOG_MODULE_TEXT("ACTIONTESTS");

namespace {

constexpr char SAVE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr char NAME_TEMPLATES_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr DWORD LANGUAGE_JAPANESE = 0x04B00411;

void SetSz(const char* pszKey, const char* pszValue, const std::string& strData)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, strData);
}

void SetDword(const char* pszKey, const char* pszValue, DWORD dwData)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, pszKey, pszValue, dwData);
}

std::vector<std::string> Lines(const std::string& strText)
{
    std::vector<std::string> astrLines;
    std::istringstream ss(strText);
    for (std::string strLine; std::getline(ss, strLine);)
        astrLines.push_back(strLine);
    return astrLines;
}

// The day's name as the "[Date]" template writes it.
std::string DateName(time_t t)
{
    std::string strDate;
    EXPECT_EQ(OrvShortDate(t, strDate), ERROR_SUCCESS);
    std::replace(strDate.begin(), strDate.end(), '/', '_');
    return strDate;
}

} // namespace

// The settings a session reads, as the settings panel leaves them.
struct SaveSettings {
    std::string strFormatter = "OrvK2PDF.vpi";
    std::string strTemplate = "OV Capture ###";
    DWORD dwNumRecvDocs = 41;
    DWORD dwAutoLaunchExplorer = 0;
    DWORD dwCreateMultipage = 1;
};

class OrvKSave : public CActionTest {
protected:
    void SetUp() override
    {
        CActionTest::SetUp();
        m_strDestination = Root() + "Saved";
    }

    void Configure(const SaveSettings& settings) const
    {
        std::string strPlugIns = ActionProgramFolder();
        strPlugIns.pop_back();   // as the broker's registration writes it
        SetSz(RECEIVED_DOCUMENTS_KEY, "PathToPlugins", strPlugIns);
        SetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", settings.dwNumRecvDocs);
        SetSz(SAVE_KEY, "SelFilterPlugin", settings.strFormatter);
        SetSz(SAVE_KEY, "SelNameTmpl", "NameTmpl1");
        SetSz(NAME_TEMPLATES_KEY, "NameTmpl1", settings.strTemplate);
        SetSz(SAVE_KEY, "MRUSavePath1", m_strDestination);
        SetDword(SAVE_KEY, "AutoLaunchExplorer", settings.dwAutoLaunchExplorer);
        SetDword(SAVE_KEY, "CreateMultipage", settings.dwCreateMultipage);
    }

    static HRESULT SaveSession(const std::vector<Document>& aDocuments, std::vector<std::string>* out_pastrNames = nullptr)
    {
        return ActionRunSession("OrvKSave.vpi", aDocuments, out_pastrNames);
    }

    std::string Saved(const std::string& strName) const { return m_strDestination + "/" + strName; }

    std::string m_strDestination;
};

TEST_F(OrvKSave, InitReportsAnActionPlugInWithoutPanel)
{
    CVpiImport vpi;
    ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + "OrvKSave.vpi").c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord(LANGUAGE_JAPANESE);
    EXPECT_EQ(vpi.Init(&init), VPI_E_INVALID_ARG);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomInit - Invalid in_dwLanguage = 78644241"));
    for (const DWORD dwLanguage : {VPI_LANGUAGE_ENGLISH, VPI_LANGUAGE_GERMAN, VPI_LANGUAGE_FRENCH, VPI_LANGUAGE_DUTCH,
                                   VPI_LANGUAGE_SPANISH}) {
        init = VpiInitRecord(dwLanguage);
        ASSERT_EQ(vpi.Init(&init), S_OK);
        ExpectActionInit(init, u"automatically save to file");
        EXPECT_EQ(vpi.Uninit(), S_OK);
    }
}

TEST_F(OrvKSave, ASessionOfThreeDocumentsIsSavedAsTheFormatterWritesThem)
{
    const std::vector<Document> aDocuments = {MakeDocument(1, 0), MakeDocument(3, 10), MakeDocument(2, 20)};
    enum class EKind { Pdf, Tiff, PdfPages, TiffPages };
    struct Case { const char* pszName; const char* pszFormatter; DWORD dwCreateMultipage; EKind eKind; };
    const Case aCases[] = {
        {"PDF: one file per document", "OrvK2PDF.vpi", 1, EKind::Pdf},
        {"multi-page TIFF: one file per document", "OrvK2MTF.vpi", 1, EKind::Tiff},
        {"single-page TIFF: a folder of page files", "OrvK2TIF.vpi", 1, EKind::TiffPages},
        {"PDF with multi-page documents split by the user", "OrvK2PDF.vpi", 0, EKind::PdfPages},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + c.pszFormatter + std::to_string(c.dwCreateMultipage);
        Configure({.strFormatter = c.pszFormatter, .dwCreateMultipage = c.dwCreateMultipage});
        std::vector<std::string> astrNames;
        ASSERT_EQ(SaveSession(aDocuments, &astrNames), S_OK);
        EXPECT_EQ(NumRecvDocs(), 44u);
        EXPECT_FALSE(IsMapped(ActionProgramFolder() + c.pszFormatter)) << "the formatter is released with the session";

        const bool bPdf = c.eKind == EKind::Pdf || c.eKind == EKind::PdfPages;
        const std::string strExtension = bPdf ? ".PDF" : ".TIF";
        const std::vector<std::string> astrTitles = {"OV Capture 042", "OV Capture 043", "OV Capture 044"};
        std::set<std::string> astrExpected;
        for (size_t i = 0; i < astrTitles.size(); ++i) {
            SCOPED_TRACE(astrTitles[i]);
            const std::vector<Image>& aImages = aDocuments[i].aImages;
            if (c.eKind == EKind::Pdf || c.eKind == EKind::Tiff) {
                const std::string strFile = Saved(astrTitles[i] + strExtension);
                EXPECT_EQ(astrNames[i], strFile) << "the host sees the file";
                astrExpected.insert(astrTitles[i] + strExtension);
                if (bPdf)
                    ExpectPdfShowsImages(strFile, aImages);
                else
                    ExpectTiffHoldsImages(strFile, aImages);
                continue;
            }
            const std::string strFolder = Saved(astrTitles[i]);
            EXPECT_EQ(astrNames[i], strFolder) << "the host sees the folder";
            astrExpected.insert(astrTitles[i]);
            std::set<std::string> astrPages;
            for (size_t iPage = 0; iPage < aImages.size(); ++iPage) {
                const std::string strPage = "Page_" + std::to_string(iPage + 1) + strExtension;
                astrPages.insert(strPage);
                if (bPdf)
                    ExpectPdfShowsImages(strFolder + "/" + strPage, {aImages[iPage]});
                else
                    ExpectTiffHoldsImages(strFolder + "/" + strPage, {aImages[iPage]});
            }
            EXPECT_EQ(OrvTestListing(strFolder), astrPages);
        }
        EXPECT_EQ(OrvTestListing(m_strDestination), astrExpected) << "nothing else is left";
    }
}

TEST_F(OrvKSave, TheDateTemplateNamesDocumentsByTheDay)
{
    Configure({.strTemplate = "[Date] ###", .dwNumRecvDocs = 2});
    const time_t tBefore = std::time(nullptr);
    std::vector<std::string> astrNames;
    ASSERT_EQ(SaveSession({MakeDocument(1, 0)}, &astrNames), S_OK);
    const time_t tAfter = std::time(nullptr);
    ASSERT_EQ(astrNames.size(), 1u);
    EXPECT_TRUE(astrNames[0] == Saved(DateName(tBefore) + " 003.PDF") ||
                astrNames[0] == Saved(DateName(tAfter) + " 003.PDF"))
        << astrNames[0];
    EXPECT_TRUE(OrvTestExists(astrNames[0]));
}

// Names are measured in bytes, as the file system measures them, and only the names the action
// forms: a document's file while it is written (".<name>.PDF.part"), or a document's folder.
TEST_F(OrvKSave, TemplatesOfLettersOfSeveralBytesSaveWholeDocuments)
{
    const Document document = MakeDocument(2, 0);
    struct Case { const char* pszName; std::string strTemplate; const char* pszFormatter; std::string strSaved; };
    const Case aCases[] = {
        {"58 letters of three bytes, one file", Repeat(KANA, 58) + "###", "OrvK2PDF.vpi", Repeat(KANA, 58) + "042.PDF"},
        {"61 emoji, a folder of 247 bytes", Repeat(EMOJI, 61) + "###", "OrvK2TIF.vpi", Repeat(EMOJI, 61) + "042"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Saved " + c.pszFormatter;
        Configure({.strFormatter = c.pszFormatter, .strTemplate = c.strTemplate});
        std::vector<std::string> astrNames;
        ASSERT_EQ(SaveSession({document}, &astrNames), S_OK);
        EXPECT_EQ(astrNames, std::vector<std::string>{Saved(c.strSaved)});
        EXPECT_EQ(OrvTestListing(m_strDestination), std::set<std::string>{c.strSaved});
        if (std::string_view(c.pszFormatter) == "OrvK2PDF.vpi") {
            ExpectPdfShowsImages(Saved(c.strSaved), document.aImages);
            continue;
        }
        EXPECT_EQ(OrvTestListing(Saved(c.strSaved)), (std::set<std::string>{"Page_1.TIF", "Page_2.TIF"}));
        ExpectTiffHoldsImages(Saved(c.strSaved) + "/Page_1.TIF", {document.aImages[0]});
        ExpectTiffHoldsImages(Saved(c.strSaved) + "/Page_2.TIF", {document.aImages[1]});
    }
}

TEST_F(OrvKSave, ExistingNamesAreNeverTouched)
{
    struct Case { const char* pszName; const char* pszFormatter; const char* pszSaved; };
    const Case aCases[] = {
        {"one file per document", "OrvK2PDF.vpi", "OV Capture 045.PDF"},
        {"a folder of page files", "OrvK2TIF.vpi", "OV Capture 045"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Saved " + c.pszFormatter;
        Configure({.strFormatter = c.pszFormatter});
        const bool bFiles = std::string_view(c.pszFormatter) == "OrvK2PDF.vpi";
        const std::string strExtension = bFiles ? ".PDF" : "";
        // Numbers 42 to 44 are taken: by a file of the user, a link to nowhere and a folder.
        std::filesystem::create_directories(Saved("OV Capture 044" + strExtension));
        OrvWriteFile(Saved("OV Capture 044" + strExtension + "/inside"), "kept");
        OrvWriteFile(Saved("OV Capture 042" + strExtension), "mine");
        ASSERT_EQ(symlink((Root() + "target").c_str(), Saved("OV Capture 043" + strExtension).c_str()), 0);

        std::vector<std::string> astrNames;
        ASSERT_EQ(SaveSession({MakeDocument(2, 0)}, &astrNames), S_OK);
        EXPECT_EQ(astrNames, std::vector<std::string>{Saved(c.pszSaved)});
        EXPECT_EQ(NumRecvDocs(), 45u);
        EXPECT_EQ(OrvReadFile(Saved("OV Capture 042" + strExtension)), "mine");
        EXPECT_FALSE(OrvTestExists(Root() + "target")) << "a link is never followed";
        EXPECT_TRUE(OrvTestExists(Saved("OV Capture 043" + strExtension)));
        EXPECT_EQ(OrvTestListing(Saved("OV Capture 044" + strExtension)), std::set<std::string>{"inside"});
        EXPECT_TRUE(LogHas(bFiles ? "VpiCustom--VpiCustomBeginDocument - File already exists"
                                  : "VpiCustom--VpiCustomBeginDocument - Folder already exists"));
    }
}

TEST_F(OrvKSave, TheSearchForAFreeNameEndsAfterAThousandNumbers)
{
    struct Case { const char* pszName; int iFree; HRESULT hr; DWORD dwNumRecvDocs; };
    const Case aCases[] = {
        // Before: the search went round the three digits for ever and hung the broker.
        {"all thousand names taken", -1, VPI_E_FAILED, 41},
        {"the thousandth name tried is free", 41, S_OK, 1041},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Full" + std::to_string(c.iFree);
        std::filesystem::create_directory(m_strDestination);
        Configure({.strTemplate = "OVCap###"});
        std::set<std::string> astrTaken;
        for (int i = 0; i < 1000; ++i) {
            char szName[32];
            std::snprintf(szName, sizeof szName, "OVCap%03d.PDF", i);
            if (i == c.iFree)
                continue;
            OrvWriteFile(Saved(szName), std::to_string(i));
            astrTaken.insert(szName);
        }
        std::vector<std::string> astrNames;
        EXPECT_EQ(SaveSession({MakeDocument(1, 0)}, &astrNames), c.hr);
        EXPECT_EQ(NumRecvDocs(), c.dwNumRecvDocs);
        std::set<std::string> astrListing = OrvTestListing(m_strDestination);
        if (c.iFree >= 0) {
            EXPECT_EQ(astrNames, std::vector<std::string>{Saved("OVCap041.PDF")});
            EXPECT_EQ(astrListing.erase("OVCap041.PDF"), 1u);
        }
        EXPECT_EQ(astrListing, astrTaken);
        for (int i = 0; i < 1000; i += 111) {
            char szName[32];
            std::snprintf(szName, sizeof szName, "OVCap%03d.PDF", i);
            if (i != c.iFree) {
                EXPECT_EQ(OrvReadFile(Saved(szName)), std::to_string(i)) << szName;
            }
        }
    }
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - No Free Name Among 1000 Numbers - Failed"));
}

// A template that cannot name a file in the destination declines the session at once, telling the
// user why, with the template as it can be shown (a long one shortened, so that the reason still
// fits); a destination that is no absolute folder fails it. Before: a template with a line break
// named a file across two lines, one with a direction override showed it reversed, and one that was
// no UTF-8 or whose names were too long for a file name failed only at the first document, losing
// the session; one longer than the registry read's buffer failed the session as the system's fault,
// and a long one left no room for the reason.
TEST_F(OrvKSave, SettingsThatCannotNameAFileInTheDestinationAreRefused)
{
    const auto fnRefusal = [](const std::string& strShown) {
        return "The name \"" + strShown + "\" cannot be used: it needs \"###\" for the number, at most 64 characters, "
               "file names within 255 bytes, and no \"/\", \"\\\", \"..\", line breaks, direction or other control "
               "characters (\"\uFFFD\" marks what is not valid text).";
    };
    // The template as the message shows it: when the message has no room for it with the reason
    // (255 UTF-16 units), cut, with an ellipsis.
    const auto fnShown = [&](const std::string& strTemplate) {
        std::u16string wstrReason;
        std::u16string wstrTemplate;
        EXPECT_EQ(OrvUtf8ToUtf16(fnRefusal(""), wstrReason), ERROR_SUCCESS);
        EXPECT_EQ(OrvUtf8ToUtf16(strTemplate, wstrTemplate), ERROR_SUCCESS);
        if (wstrReason.size() + wstrTemplate.size() <= VPI_MESSAGE_CCH - 1)
            return strTemplate;
        wstrTemplate.resize(VPI_MESSAGE_CCH - 1 - wstrReason.size() - 1);
        if (wstrTemplate.back() >= 0xD800 && wstrTemplate.back() < 0xDC00)
            wstrTemplate.pop_back();   // never half a character
        std::string strShown;
        EXPECT_EQ(OrvUtf16ToUtf8(wstrTemplate + u"\u2026", strShown), ERROR_SUCCESS);
        return strShown;
    };
    const std::string strLong = std::string(200, 'x') + " ###";
    const std::string strLongEmoji = Repeat(EMOJI, 200) + "###";   // 803 bytes
    // The session's outcome and the text the user is told.
    const auto fnBeginSession = [](std::string& out_strMessage) {
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        const HRESULT hr = ActionBeginSession(vpi, 1, &out_strMessage);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
        EXPECT_FALSE(IsMapped(ActionProgramFolder() + "OrvK2PDF.vpi"));
        return hr;
    };
    struct Case { const char* pszName; std::string strTemplate, strShown; };
    const Case aCases[] = {
        {"a way up", "../OV ###", "../OV ###"},
        {"a folder below", "Scans/OV ###", "Scans/OV ###"},
        {"an absolute path", "/tmp/OV ###", "/tmp/OV ###"},
        {"a Windows way up", "..\\OV ###", "..\\OV ###"},
        {"no number field", "OV Capture", "OV Capture"},
        {"a line break", "OV\nCapture ###", "OV\uFFFDCapture ###"},
        {"a tab", "OV\tCapture ###", "OV\uFFFDCapture ###"},
        {"a byte that is no UTF-8", "Scan\xE9 ###", "Scan\uFFFD ###"},
        {"a line separator", "OV\u2028Capture ###", "OV\uFFFDCapture ###"},
        {"a right-to-left override", "OV\u202EfdP ###", "OV\uFFFDfdP ###"},
        {"too long: shortened to keep the reason", strLong, strLong},
        {"longer than a path", strLongEmoji, strLongEmoji},
        {"64 characters whose working file's name has 256 bytes", Repeat(EMOJI, 61) + "###", Repeat(EMOJI, 61) + "###"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Configure({.strTemplate = c.strTemplate});
        std::string strMessage;
        EXPECT_EQ(fnBeginSession(strMessage), VPI_E_DECLINED);
        EXPECT_EQ(strMessage, fnRefusal(fnShown(c.strShown)));
        EXPECT_GE(LoggedTestCount(Root(), "VpiCustom--VpiCustomBeginSession - Invalid Name Template NameTmpl1 = " +
                                              c.strShown.substr(0, 40)),
                  1u);
        EXPECT_EQ(NumRecvDocs(), 41u);
    }

    m_strDestination = "Saved";   // relative to wherever the broker runs
    Configure({});
    std::string strMessage;
    EXPECT_EQ(fnBeginSession(strMessage), VPI_E_FAILED);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginSession - Invalid MRUSavePath1 = Saved"));
    EXPECT_EQ(NumRecvDocs(), 41u);
    for (const std::string& strName : OrvTestListing(Root()))
        EXPECT_FALSE(strName.starts_with("OV") || strName.starts_with("Scan") || strName == "Saved") << strName;
}

TEST_F(OrvKSave, AFailingFormatterLeavesNoFileAndIsReleased)
{
    std::optional<CRecordingFormatter> formatter(std::in_place);
    const std::string strJournal = Root() + VPI_TEST_JOURNAL;

    struct Case { const char* pszName; const char* pszCall; HRESULT hr; bool bInitialised, bSessionBegun; };
    const Case aCases[] = {
        {"Init fails", "Init", VPI_E_FAILED, false, false},
        {"Init declines: initialised all the same", "Init", VPI_E_DECLINED, true, false},
        // Before: the reserved empty file stayed, named as a saved document.
        {"BeginSession fails", "BeginSession", VPI_E_ACCESS_DENIED, true, false},
        {"BeginDocument fails", "BeginDocument", VPI_E_MEDIA_FULL, true, true},
        {"a page fails: its code reaches the host unchanged", "AddPage", VPI_E_MEDIA_FULL, true, true},
        // Before: a document the formatter could not end stayed, looking complete.
        {"the end of a document fails", "EndDocument", VPI_E_FAILED, true, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Saved " + c.pszCall + std::to_string(c.hr);
        Configure({.strFormatter = "VpiTest.vpi"});
        formatter->Script(c.pszCall, c.hr);
        std::filesystem::remove(strJournal);
        EXPECT_EQ(SaveSession({MakeDocument(2, 0)}), c.hr);
        formatter->Script(c.pszCall, S_OK);

        EXPECT_TRUE(OrvTestListing(m_strDestination).empty()) << "no file is left";
        const std::vector<std::string> astrJournal = Lines(OrvReadFile(strJournal));
        const auto Count = [&](const std::string& strStart) {
            return std::count_if(astrJournal.begin(), astrJournal.end(),
                                 [&](const std::string& str) { return str.starts_with(strStart); });
        };
        EXPECT_EQ(Count("Init size=944 parent=0 language=04B00409 panel=0"), 1);
        EXPECT_EQ(Count("EndSession"), c.bSessionBegun ? 1 : 0);
        EXPECT_EQ(Count("Uninit"), c.bInitialised ? 1 : 0);
        if (c.bInitialised) {
            EXPECT_EQ(astrJournal.back(), "Uninit");
        }
    }
    formatter.reset();
    EXPECT_FALSE(IsMapped(CRecordingFormatter::Path())) << "the save action freed it every time";
}

TEST_F(OrvKSave, AnEndOutOfOrderLeavesEarlierDocumentsAlone)
{
    const CRecordingFormatter formatter;
    Configure({.strFormatter = "VpiTest.vpi"});
    const Document document = MakeDocument(1, 0);
    {
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        ASSERT_EQ(ActionBeginSession(vpi, 2), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
        ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
        formatter.Script("BeginDocument", VPI_E_FAILED);
        EXPECT_EQ(ActionBeginDocument(vpi, document), VPI_E_FAILED);
        formatter.Script("BeginDocument", S_OK);
        // A host that ends the document that never began.
        EXPECT_EQ(vpi.EndDocument(VPI_E_FAILED), VPI_E_INVALID_STATE);
        vpi.EndSession(VPI_E_FAILED);
        EXPECT_EQ(vpi.Uninit(), S_OK);
    }
    EXPECT_EQ(OrvTestListing(m_strDestination), std::set<std::string>{"OV Capture 042."});
    EXPECT_EQ(NumRecvDocs(), 42u);
}

TEST_F(OrvKSave, ACancelledDocument)
{
    const Document document = MakeDocument(2, 0);
    enum class EEnd { Cancel, Uninit };
    struct Case { const char* pszName; const char* pszFormatter; size_t nPages; EEnd eEnd; std::set<std::string> astrLeft; };
    const Case aCases[] = {
        {"one file: nothing is left", "OrvK2PDF.vpi", 1, EEnd::Cancel, {}},
        {"page files: the pages written stay", "OrvK2TIF.vpi", 1, EEnd::Cancel, {"OV Capture 042"}},
        {"page files: an empty folder goes", "OrvK2TIF.vpi", 0, EEnd::Cancel, {}},
        {"a host that gives up in the middle: nothing is left", "OrvK2MTF.vpi", 1, EEnd::Uninit, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Saved " + c.pszName;
        Configure({.strFormatter = c.pszFormatter});
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        for (size_t i = 0; i < c.nPages; ++i)
            ASSERT_EQ(ActionAddPage(vpi, document.aPages[i]), S_OK);
        if (c.eEnd == EEnd::Cancel) {
            EXPECT_EQ(vpi.EndDocument(VPI_E_INCOMPLETE), S_OK);
            EXPECT_EQ(vpi.EndSession(VPI_E_INCOMPLETE), S_OK);
            EXPECT_EQ(NumRecvDocs(), 42u) << "the number is used all the same";
        }
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_FALSE(IsMapped(ActionProgramFolder() + c.pszFormatter));
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
        EXPECT_EQ(OrvTestListing(m_strDestination), c.astrLeft);
        if (!c.astrLeft.empty()) {
            EXPECT_EQ(OrvTestListing(Saved("OV Capture 042")), std::set<std::string>{"Page_1.TIF"});
        }
    }
}

// Before: the formatter wrote under the document's own name, so a host that died in the middle
// (killed, a power cut) left a partial file that looked complete. The host still sees the name the
// document gets.
TEST_F(OrvKSave, ADocumentHasItsNameOnlyOnceComplete)
{
    const Document document = MakeDocument(2, 0);
    Configure({});
    CVpiImport vpi;
    ActionLoad(vpi, "OrvKSave.vpi");
    ASSERT_EQ(ActionBeginSession(vpi, 2), S_OK);
    std::string strName;
    ASSERT_EQ(ActionBeginDocument(vpi, document, &strName), S_OK);
    EXPECT_EQ(strName, Saved("OV Capture 042.PDF"));
    ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
    EXPECT_EQ(OrvTestListing(m_strDestination), std::set<std::string>{".OV Capture 042.PDF.part"})
        << "nothing unfinished shows";
    ASSERT_EQ(ActionAddPage(vpi, document.aPages[1]), S_OK);
    ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
    EXPECT_EQ(OrvTestListing(m_strDestination), std::set<std::string>{"OV Capture 042.PDF"});

    // A name taken by something else meanwhile is left alone; the document fails and leaves nothing.
    ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
    ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
    ASSERT_EQ(ActionAddPage(vpi, document.aPages[1]), S_OK);
    OrvWriteFile(Saved("OV Capture 043.PDF"), "theirs");
    EXPECT_EQ(vpi.EndDocument(S_OK), VPI_E_FAILED);
    EXPECT_EQ(OrvReadFile(Saved("OV Capture 043.PDF")), "theirs");
    EXPECT_EQ(OrvTestListing(m_strDestination), (std::set<std::string>{"OV Capture 042.PDF", "OV Capture 043.PDF"}));
    EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
    EXPECT_EQ(vpi.Uninit(), S_OK);
}

// Before: a document was renamed into place and reported complete while its data was still in the
// system's cache, so after a power cut a document reported saved could be empty.
TEST_F(OrvKSave, ADocumentIsOnTheDiskBeforeItIsReportedComplete)
{
    const Document document = MakeDocument(2, 0);
    struct Case { const char* pszName; const char* pszFormatter; std::string strDocument, strFirstPage; };
    const Case aCases[] = {
        {"one file", "OrvK2PDF.vpi", "OV Capture 042.PDF", ""},
        {"page files: each page once added", "OrvK2TIF.vpi", "OV Capture 042", "OV Capture 042/Page_1.TIF"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Saved " + c.pszFormatter;
        Configure({.strFormatter = c.pszFormatter});
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        ASSERT_EQ(ActionBeginSession(vpi, 3), S_OK);
        {
            const COrvFlushRecorder flushes;
            ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
            ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
            if (!c.strFirstPage.empty())
                ExpectFlushedWithItsFolder(flushes, Saved(c.strFirstPage));
            ASSERT_EQ(ActionAddPage(vpi, document.aPages[1]), S_OK);
            const int nBeforeEnd = static_cast<int>(flushes.Count());
            ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
            ExpectFlushedWithItsFolder(flushes, Saved(c.strDocument));
            EXPECT_GE(flushes.FirstFlushOf(m_strDestination), nBeforeEnd) << "the document's name, at its end";
        }
        // A disk that does not take the data, or the folder's new name: the document fails, and no
        // name shows it complete. (Before, a folder that could not be flushed left the document's
        // name in place while the document failed: the appliance sent it again, and it was saved
        // twice.)
        for (const auto eDisk : {COrvFlushRecorder::EOutcome::Fail, COrvFlushRecorder::EOutcome::FailFolders}) {
            const COrvFlushRecorder refusing(eDisk);
            ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
            HRESULT hr = S_OK;
            for (const Page& page : document.aPages) {
                if (SUCCEEDED(hr))
                    hr = ActionAddPage(vpi, page);
            }
            const HRESULT hrEnd = vpi.EndDocument(hr);
            EXPECT_EQ(SUCCEEDED(hr) ? hrEnd : hr, VPI_E_FAILED);
        }
        EXPECT_EQ(OrvTestListing(m_strDestination),
                  std::set<std::string>{c.strDocument.substr(0, c.strDocument.find('/'))});
        vpi.EndSession(VPI_E_FAILED);
        EXPECT_EQ(vpi.Uninit(), S_OK);
    }
}

// Before: the formatter opened the document's working file by its name, following a link and
// creating what was not there, so that in a folder others can write another user could have the
// document written into a file of their choosing, or truncate one of the user's, while the
// appliance was told the document was saved. The file written is the one the action made; a link
// or another file in its place fails the document, and what the link points at is not touched.
TEST_F(OrvKSave, AWorkingFileAnotherReplacedIsNeverSaved)
{
    const Document document = MakeDocument(2, 0);
    const std::string strVictim = Root() + "victim.txt";
    struct Case { const char* pszName; std::function<void(const std::string&)> fnPutInPlace; };
    const Case aCases[] = {
        {"a link", [&](const std::string& strPath) { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); }},
        {"another file", [](const std::string& strPath) { OrvWriteFile(strPath, "theirs"); }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(m_strDestination);
        Configure({});
        OrvWriteFile(strVictim, "victim's");
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        for (const Page& page : document.aPages)
            ASSERT_EQ(ActionAddPage(vpi, page), S_OK);
        const std::string strWorking = Saved(".OV Capture 042.PDF.part");
        ASSERT_EQ(rename(strWorking.c_str(), (Root() + "moved away").c_str()), 0);
        c.fnPutInPlace(strWorking);
        EXPECT_EQ(vpi.EndDocument(S_OK), VPI_E_ACCESS_DENIED) << "the user is told the file could not be made";
        EXPECT_EQ(vpi.EndSession(VPI_E_ACCESS_DENIED), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(OrvReadFile(strVictim), "victim's");
        EXPECT_FALSE(OrvTestExists(Saved("OV Capture 042.PDF")));
        EXPECT_TRUE(LogHas("VpiCustom--CloseDoc - MoveFile " + Saved("OV Capture 042.PDF") + " Failed = 5"));
    }
}

// Before: the working file of a document that a killed broker or a power cut interrupted stayed
// in the user's folder for good. Only names the action forms go, and none another program holds.
// Before: every closed file with a working file's name of the template went at the next session,
// the user's own "OV Capture 040.PDF.part" among them. Now only what the action itself left
// unfinished goes; a file of the user's with the name the action would write under, hidden or not,
// is kept, and the action writes under another working name.
TEST_F(OrvKSave, ASessionRemovesOnlyTheFilesAKilledSessionLeft)
{
    Configure({});
    std::filesystem::create_directories(Saved("OV Capture 039"));
    const std::vector<std::string> astrUsers = {
        ".OV Capture 042.PDF.part",        // the working name of the action's next document
        "OV Capture 042.PDF.part",
        ".OV Capture 040.PDF.part",
        "OV Capture 039/.Page_2.PDF.part",
        "OV Capture 035.PDF",
    };
    for (const std::string& strName : astrUsers)
        OrvWriteFile(Saved(strName), strName);
    OrvWriteFile(Root() + "mine.PDF", "mine");
    ASSERT_EQ(symlink((Root() + "mine.PDF").c_str(), Saved(".OV Capture 037.PDF.part").c_str()), 0);
    const Document document = MakeDocument(2, 0);
    ASSERT_EQ(ActionKilledInADocument("OrvKSave.vpi", document), 128 + SIGKILL);
    ASSERT_TRUE(OrvTestExists(Saved(".OV Capture 042.PDF.1.part"))) << "the killed session's working file";

    ASSERT_EQ(SaveSession({document}), S_OK);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginSession - Unfinished File Removed: " +
                       Saved(".OV Capture 042.PDF.1.part")));
    for (const std::string& strName : astrUsers)
        EXPECT_EQ(OrvReadFile(Saved(strName)), strName);
    EXPECT_EQ(OrvTestWhatIsAt(Saved(".OV Capture 037.PDF.part")), "link to " + Root() + "mine.PDF");
    EXPECT_EQ(OrvReadFile(Root() + "mine.PDF"), "mine");
    EXPECT_EQ(OrvTestListing(m_strDestination),
              (std::set<std::string>{"OV Capture 042.PDF", ".OV Capture 042.PDF.part", "OV Capture 042.PDF.part",
                                     ".OV Capture 040.PDF.part", "OV Capture 039", ".OV Capture 037.PDF.part",
                                     "OV Capture 035.PDF"}));
    ExpectPdfShowsImages(Saved("OV Capture 042.PDF"), document.aImages);
}

TEST_F(OrvKSave, AFullDiskLeavesNoFileNamedAsComplete)
{
    const Document document = MakeDocument(2, 0);
    m_strDestination = Root() + "Whole";
    Configure({});
    ASSERT_EQ(SaveSession({document}), S_OK);
    const rlim_t cbWhole = std::filesystem::file_size(Saved("OV Capture 042.PDF"));

    struct Case { const char* pszName; const char* pszFormatter; rlim_t cbLimit; HRESULT hrPage, hrEnd; };
    const Case aCases[] = {
        {"one file, full in a page", "OrvK2PDF.vpi", 300, VPI_E_MEDIA_FULL, S_OK},
        {"one file, full at its end", "OrvK2PDF.vpi", cbWhole - 30, S_OK, VPI_E_MEDIA_FULL},
        // Before: the page file stayed, cut short, until the session ended.
        {"page files, full in a page", "OrvK2TIF.vpi", 300, VPI_E_MEDIA_FULL, S_OK},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = Root() + "Full " + c.pszName;
        Configure({.strFormatter = c.pszFormatter});
        // No page file stays until the document ends.
        const auto fnNoPageFile = [&] {
            return SUCCEEDED(c.hrPage) || OrvTestListing(Saved("OV Capture 042")).empty();
        };
        EXPECT_EQ(ActionDocumentOnAFillingDisk("OrvKSave.vpi", document.aPages, c.cbLimit, c.hrPage, c.hrEnd,
                                               fnNoPageFile),
                  0);
        EXPECT_TRUE(OrvTestListing(m_strDestination).empty());
    }
}

TEST_F(OrvKSave, TheDestinationIsCreatedPrivateOrRefused)
{
    // A folder of 250 characters, whose documents' paths the host's record cannot hold.
    const std::string strLong = Root() + std::string(250 - Root().size(), 'd');
    struct Case { const char* pszName; std::string strDestination; HRESULT hr; std::string strLog; };
    const Case aCases[] = {
        {"a missing folder is created", Root() + "New/", S_OK, ""},
        {"a missing parent", Root() + "none/New", VPI_E_ACCESS_DENIED,
         "VpiCustom--VpiCustomBeginDocument - CreateDirectory Failed - AccessDenied"},
        {"a path longer than the host's record", strLong, VPI_E_INVALID_ARG,
         "VpiCustom--VpiCustomBeginDocument - Invalid Path " + strLong + "/OV Capture 042.PDF"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_strDestination = c.strDestination;
        Configure({});
        EXPECT_EQ(SaveSession({MakeDocument(1, 0)}), c.hr);
        if (!c.strLog.empty()) {
            EXPECT_TRUE(LogHas(c.strLog));
        }
    }
    struct stat st{};
    ASSERT_EQ(stat((Root() + "New").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(OrvTestListing(Root() + "New"), std::set<std::string>{"OV Capture 042.PDF"});
    EXPECT_TRUE(OrvTestListing(strLong).empty());

    // A folder the user may not write into.
    m_strDestination = Root() + "protected";
    Configure({});
    ASSERT_EQ(mkdir(m_strDestination.c_str(), 0555), 0);
    ASSERT_EQ(chmod(Root().c_str(), 0711), 0);
    const pid_t pid = OrvRunChild([&] {
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        if (ActionBeginSession(vpi, 1) != S_OK)
            return 10;
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            return 11;
        return ActionBeginDocument(vpi, MakeDocument(1, 0)) == VPI_E_ACCESS_DENIED ? 0 : 12;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    EXPECT_TRUE(OrvTestListing(m_strDestination).empty());
    chmod(Root().c_str(), 0700);
}

TEST_F(OrvKSave, ASuccessfulSessionShowsTheDestinationFolder)
{
    std::filesystem::create_directory(Root() + "bin");
    LinkProbe(Root() + "bin/xdg-open");
    PrependPath(Root() + "bin");
    const std::string strDesktop = Root() + "home/Desktop";
    struct Case { const char* pszName; std::string strDestination; DWORD dwAutoLaunchExplorer; bool bCancel, bShown; };
    const Case aCases[] = {
        {"switched off", Root() + "Off", 0, false, false},
        {"a cancelled session", Root() + "Cancelled", 1, true, false},
        {"the destination is the desktop", strDesktop + "/", 1, false, false},
        {"shown: the folder is one argument, whatever its name holds",
         Root() + "-Saved $(touch pwned); \"quoted\" 'too'", 1, false, true},
    };
    for (size_t i = 0; i < std::size(aCases); ++i) {
        const Case& c = aCases[i];
        SCOPED_TRACE(c.pszName);
        // Each case records into its own file, so that a launch that should not happen shows.
        const std::string strProbeOut = c.bShown ? ProbeOut() : Root() + "probe" + std::to_string(i) + ".out";
        setenv("ORV_PROBE_OUT", strProbeOut.c_str(), 1);
        m_strDestination = c.strDestination;
        Configure({.dwAutoLaunchExplorer = c.dwAutoLaunchExplorer});
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKSave.vpi");
        const Document document = MakeDocument(1, 0);
        ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
        ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
        EXPECT_EQ(vpi.EndSession(c.bCancel ? VPI_E_INCOMPLETE : S_OK), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    }
    const std::vector<std::string> astrRecord = AwaitProbeRecord();
    ASSERT_EQ(astrRecord.size(), 3u);
    EXPECT_EQ(astrRecord[1], Root() + "bin/xdg-open");
    EXPECT_EQ(astrRecord[2], aCases[3].strDestination);
    for (size_t i = 0; i + 1 < std::size(aCases); ++i)
        EXPECT_FALSE(OrvTestExists(Root() + "probe" + std::to_string(i) + ".out")) << aCases[i].pszName;
    EXPECT_FALSE(OrvTestExists(Root() + "pwned"));

    // Without an opener the session has succeeded all the same.
    PrependPath(Root() + "home", true);
    m_strDestination = Root() + "No opener";
    Configure({.dwAutoLaunchExplorer = 1});
    EXPECT_EQ(SaveSession({MakeDocument(1, 0)}), S_OK);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomEndSession - ShellExecute failed, 31"));
    EXPECT_TRUE(OrvTestExists(Saved("OV Capture 042.PDF")));
}

TEST_F(OrvKSave, RegistrationWritesTheDefaults)
{
    const std::string strPlugIn = ActionProgramFolder() + "OrvKSave.vpi";
    const HMODULE hPlugIn = LoadLibrary(strPlugIn.c_str());
    ASSERT_NE(hPlugIn, nullptr);
    using PFNREGISTER = HRESULT (*)() noexcept;
    const auto pfnRegister = reinterpret_cast<PFNREGISTER>(GetProcAddress(hPlugIn, "DllRegisterServer"));
    const auto pfnUnregister = reinterpret_cast<PFNREGISTER>(GetProcAddress(hPlugIn, "DllUnregisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    ASSERT_NE(pfnUnregister, nullptr);

    ASSERT_EQ(pfnRegister(), S_OK);
    const std::string strDocuments = Root() + "home/Documents";
    struct stat st{};
    ASSERT_EQ(stat(strDocuments.c_str(), &st), 0) << "the documents folder is created";
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    struct Text { const char* pszKey; const char* pszValue; std::string strData; };
    const Text aTexts[] = {
        {SAVE_KEY, "OrvKSave", strPlugIn},
        {SAVE_KEY, "PathToHelp", " "},
        {SAVE_KEY, "SelFilterPlugin", " "},
        {SAVE_KEY, "SelNameTmpl", " "},
        {SAVE_KEY, "MRUSavePath1", strDocuments},
        {SAVE_KEY, "MRUSavePath2", ""},
        {NAME_TEMPLATES_KEY, "NameTmpl1", "OV Capture ###"},
        {NAME_TEMPLATES_KEY, "NameTmpl2", "[Date] ###"},
        {NAME_TEMPLATES_KEY, "NameTmpl3", "OVCap###"},
    };
    for (const Text& text : aTexts)
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, text.pszKey, text.pszValue), text.strData) << text.pszValue;
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "AutoLaunchExplorer"), 1u);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage"), 1u);

    // Until the settings panel has chosen a formatter and a template, sessions fail.
    SetSz(RECEIVED_DOCUMENTS_KEY, "PathToPlugins", ActionProgramFolder());
    SetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", 0);
    EXPECT_EQ(SaveSession({MakeDocument(1, 0)}), VPI_E_FAILED);
    EXPECT_TRUE(OrvTestListing(strDocuments).empty());

    EXPECT_EQ(pfnUnregister(), S_OK);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "OrvKSave"), "");
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl1"), "");

    // A documents folder that cannot be created fails the registration.
    std::filesystem::create_directories(Root() + "home/.config");
    OrvWriteFile(Root() + "home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/none/Docs\"\n");
    EXPECT_EQ(pfnRegister(), E_UNEXPECTED);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomDllRegisterServer - CreateDirectory failed to create " + Root() +
                       "home/none/Docs, 3"));
    FreeLibrary(hPlugIn);
}
