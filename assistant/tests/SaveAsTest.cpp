// The save-as flow without a screen: documents queued by the store action, saved through the real
// formatters (and the recording one where a formatter must fail), with a user scripted in place of
// the dialogs. What each way leaves: the files, the queue, the settings, what the user was shown.
#include "assistant/SaveAs.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Time.h>

#include "PageGenerator.h"
#include "PdfTools.h"
#include "RecognitionWorker.h"
#include "SaveAsTestSupport.h"
#include "TiffTools.h"
#include "TypedPage.h"
#include "assistant/AssistSettings.h"
#include "common/LastHr.h"
#include "ocr/OcrJobs.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

// The user, scripted: what they choose in the save dialog and answer to the multi-page warning;
// and what they were shown.
class CScriptedUser : public ISaveAsUi {
public:
    struct Choice {
        std::string strType;   // a file type's description
        std::string strPath;
    };
    struct ErrorShown {
        std::string strCaption;
        DWORD dwCode;
        std::string strMessage{};   // not compared
        bool operator==(const ErrorShown& other) const
        {
            return strCaption == other.strCaption && dwCode == other.dwCode;
        }
    };

    std::optional<Choice> choice;      // none: Cancel
    std::vector<int> aiWarningAnswers;   // one per warning, in order; Save is pressed again after a
                                         // Cancel while answers remain, else the dialog is cancelled

    int nDialogs = 0;
    SaveDialogSetup setup;
    int nWarnings = 0;
    std::vector<ErrorShown> aErrors;
    int nProgress = 0;

    bool RunSaveDialog(const SaveDialogSetup& in_setup, ISaveDialogHook& hook, std::string& out_strPath,
                       size_t& out_iType) override
    {
        ++nDialogs;
        setup = in_setup;
        if (!choice)
            return false;
        size_t iType = 0;
        for (size_t i = 0; i < setup.aTypes.size(); ++i) {
            if (setup.aTypes[i].strDescription == choice->strType)
                iType = i + 1;
        }
        EXPECT_NE(iType, 0u) << choice->strType << " is not offered";
        if (iType != setup.iType)
            hook.OnTypeChange(iType);
        while (!hook.OnFileOk()) {
            if (aiWarningAnswers.empty())
                return false;
        }
        out_strPath = choice->strPath;
        out_iType = iType;
        return true;
    }

    int MultiPageWarning() override
    {
        ++nWarnings;
        if (aiWarningAnswers.empty())
            return IDCANCEL;
        const int iAnswer = aiWarningAnswers.front();
        aiWarningAnswers.erase(aiWarningAnswers.begin());
        return iAnswer;
    }

    void ErrorBox(const std::string& strCaption, const std::string& strMessage, DWORD dwCode) override
    {
        aErrors.push_back({strCaption, dwCode, strMessage});
    }

    void SavingProgress() override { ++nProgress; }
};

// tiffinfo reads the file, and libtiff decodes one image per page with the page's pixels. (The
// whole queued document reaches a multi-page formatter as one page record, so every image of the
// file carries that record's PageNumber: it is not checked here.)
void ExpectTiffShowsPages(const std::string& strPath, const std::vector<Image>& aImages)
{
    EXPECT_EQ(TiffImageCount(strPath), static_cast<int>(aImages.size())) << strPath;
    const std::string str = OrvReadFile(strPath);
    const std::vector<DecodedImage> aDecoded = DecodeWithLibtiff(Bytes(str.begin(), str.end()));
    ASSERT_EQ(aDecoded.size(), aImages.size()) << strPath;
    for (size_t i = 0; i < aImages.size(); ++i)
        EXPECT_TRUE(aDecoded[i].abyRows == aImages[i].picture.abyRows) << strPath << ", page " << i + 1;
}

// Scrambles the strip of the last image of a queued document (ours: little-endian, one strip).
void DamageLastStrip(const std::string& strPath)
{
    std::string str = OrvReadFile(strPath);
    const auto fnLe = [&](size_t i, int cb) {
        DWORD dw = 0;
        for (int k = cb - 1; k >= 0; --k)
            dw = dw << 8 | static_cast<BYTE>(str.at(i + static_cast<size_t>(k)));
        return dw;
    };
    DWORD dwIfd = fnLe(4, 4);
    for (DWORD dwNext = dwIfd; dwNext != 0; dwNext = fnLe(dwIfd + 2 + 12 * fnLe(dwIfd, 2), 4))
        dwIfd = dwNext;
    DWORD dwStrip = 0, cbStrip = 0;
    for (DWORD i = 0; i < fnLe(dwIfd, 2); ++i) {
        const size_t iEntry = dwIfd + 2 + 12 * i;
        if (fnLe(iEntry, 2) == 273)
            dwStrip = fnLe(iEntry + 8, 4);
        if (fnLe(iEntry, 2) == 279)
            cbStrip = fnLe(iEntry + 8, 4);
    }
    ASSERT_NE(cbStrip, 0u);
    DWORD dwState = 11;
    for (DWORD i = 0; i < cbStrip; ++i)
        str[dwStrip + i] = static_cast<char>(NextRandom(dwState));
    OrvWriteFile(strPath, str);
}

// Whether libtiff decodes the file to exactly these images.
bool ShowsImages(const std::string& strPath, const std::vector<Image>& aImages)
{
    const std::string str = OrvReadFile(strPath);
    const std::vector<DecodedImage> aDecoded = DecodeWithLibtiff(Bytes(str.begin(), str.end()));
    return std::ranges::equal(aDecoded, aImages, {}, &DecodedImage::abyRows,
                              [](const Image& image) { return image.picture.abyRows; });
}

// The user answers Yes to the replace question, and while the box is up another program does
// s_fnWhileAsked.
class CWhileAsked {
public:
    explicit CWhileAsked(std::function<void()> fnWhileAsked)
    {
        s_fnWhileAsked = std::move(fnWhileAsked);
        OrvUiSetBackEnd([](HWND, const char*, const char*, UINT) {
            s_fnWhileAsked();
            return IDYES;
        });
    }
    ~CWhileAsked() { OrvUiSetBackEnd(nullptr); }
    CWhileAsked(const CWhileAsked&) = delete;
    CWhileAsked& operator=(const CWhileAsked&) = delete;

private:
    static inline std::function<void()> s_fnWhileAsked;
};

std::string DateNow()
{
    std::string strDate;
    EXPECT_EQ(OrvShortDate(std::time(nullptr), strDate), ERROR_SUCCESS);
    for (char& ch : strDate) {
        if (ch == '/')
            ch = '_';
    }
    return strDate;
}

// The turn a viewer gives a PDF document's first page (its /Rotate), as poppler reads it; -1 when
// poppler cannot tell.
int FirstPageRotate(const std::string& strPath)
{
    std::string strOutput;
    if (RunTool({"pdfinfo", "-f", "1", "-l", "1", strPath}, &strOutput) != 0)
        return -1;
    const size_t iAt = strOutput.find("rot:");
    return iAt == std::string::npos ? -1 : std::atoi(strOutput.c_str() + iAt + 4);
}

} // namespace

class SaveAs : public CSaveAsTest {
protected:
    std::string SavedSetting(const char* pszValue) const
    {
        return OrvTestReadSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, pszValue);
    }

    static constexpr const char* USERS_FILE = "the user's own file";

    // A save of a document of three pages as "Scan", in one file or in page files, where a file
    // of the user's may have one of the names.
    struct Outputs {
        const char* pszName;
        const char* pszType;
        std::vector<std::string> astrFiles;   // in the order they are written
        int iUsersFile;                       // the one whose name the user's file has; -1: none
    };
    const Outputs ONE_FILE = {"one file", MULTI_PAGE_TIFF, {"Scan.TIF"}, -1};
    const Outputs ONE_FILE_OVER_USERS = {"one file over the user's", MULTI_PAGE_TIFF, {"Scan.TIF"}, 0};
    const Outputs PAGES_OVER_USERS = {
        "page files, the second over the user's", SINGLE_PAGE_TIFF, {"Scan_1.TIF", "Scan_2.TIF", "Scan_3.TIF"}, 1};

    // The user, scripted to save as "Scan" with the outputs' file type, and to split.
    CScriptedUser UserSaving(const Outputs& outputs) const
    {
        CScriptedUser user;
        user.choice = {outputs.pszType, Out("Scan")};
        user.aiWarningAnswers = {IDOK};
        return user;
    }

    // Puts the user's file in place, and scripts the user to agree to replace it (through the
    // headless boxes).
    CScriptedUser UserReplacing(const Outputs& outputs) const
    {
        if (outputs.iUsersFile >= 0) {
            OrvWriteFile(UsersPath(outputs), USERS_FILE);
            OrvUiScriptAnswer(IDYES);
        }
        return UserSaving(outputs);
    }

    std::string UsersPath(const Outputs& outputs) const { return Out(outputs.astrFiles.at(outputs.iUsersFile)); }

    // What the folder has when the save failed at the name of the user's file: the pages saved
    // before, and that name.
    static std::set<std::string> NamesUpToTheUsers(const Outputs& outputs)
    {
        return {outputs.astrFiles.begin(), outputs.astrFiles.begin() + outputs.iUsersFile + 1};
    }

    // Whether the output shows its pages of the document: all in one file, one in each page file.
    static bool ShowsItsPages(const std::string& strPath, const Outputs& outputs, size_t iFile,
                              const Document& document)
    {
        if (outputs.astrFiles.size() == 1)
            return ShowsImages(strPath, document.aImages);
        return ShowsImages(strPath, {document.aImages.at(iFile)});
    }

    // Whether the outputs hold the saved document, and nothing else is in the folder.
    bool HoldsTheDocument(const Outputs& outputs, const Document& document) const
    {
        for (size_t i = 0; i < outputs.astrFiles.size(); ++i) {
            if (!ShowsItsPages(Out(outputs.astrFiles[i]), outputs, i, document))
                return false;
        }
        return OutListing() == std::set<std::string>(outputs.astrFiles.begin(), outputs.astrFiles.end());
    }

    void RemoveOutputs() const
    {
        for (const std::string& strName : OutListing())
            std::filesystem::remove(Out(strName));
    }
};

// A queued document of three pages saved through each real formatter: the outputs show the
// queued pages' pixels, the queue entry is gone, no temporary file is left, and the next request
// offers the folder and the formatter chosen.
TEST_F(SaveAs, ThreePagesThroughEachFormatter)
{
    struct Case {
        const char* pszType;
        const char* pszChosen;
        std::vector<std::string> astrFiles;
        const char* pszPlugIn;
    };
    const Case aCases[] = {
        {PDF, "Scan", {"Scan.PDF"}, "OrvK2PDF.vpi"},
        {MULTI_PAGE_TIFF, "Scan.tif", {"Scan.tif"}, "OrvK2MTF.vpi"},
        {SINGLE_PAGE_TIFF, "Scan", {"Scan_1.TIF", "Scan_2.TIF", "Scan_3.TIF"}, "OrvK2TIF.vpi"},
        {SINGLE_PAGE_TIFF, "Pages.tif", {"Pages_1.TIF", "Pages_2.TIF", "Pages_3.TIF"}, "OrvK2TIF.vpi"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszType + std::string(" as ") + c.pszChosen);
        const Document document = WithThumbnails(MakeDocument(3, 5));
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        ASSERT_NE(pDoc, nullptr);
        CScriptedUser user;
        user.choice = {c.pszType, Out(c.pszChosen)};
        user.aiWarningAnswers = {IDOK};

        EXPECT_EQ(SaveTo(*pDoc, user), S_OK);
        EXPECT_EQ(user.nWarnings, c.astrFiles.size() > 1 ? 1 : 0);
        EXPECT_EQ(user.nProgress, 1);
        EXPECT_TRUE(user.aErrors.empty());
        if (c.astrFiles.size() == 1 && c.pszType == std::string(PDF))
            ExpectPdfShowsImages(Out(c.astrFiles[0]), document.aImages);
        else if (c.astrFiles.size() == 1)
            ExpectTiffShowsPages(Out(c.astrFiles[0]), document.aImages);
        for (size_t i = 0; c.astrFiles.size() > 1 && i < c.astrFiles.size(); ++i)
            ExpectTiffHoldsImages(Out(c.astrFiles[i]), {document.aImages[i]});
        EXPECT_EQ(OutListing(), std::set<std::string>(c.astrFiles.begin(), c.astrFiles.end()));
        EXPECT_EQ(QueueListing(), std::set<std::string>{}) << "the saved document left the queue";
        EXPECT_EQ(TempPageFiles(), std::set<std::string>{});
        EXPECT_EQ(SavedSetting(ASSIST_SEL_SAVE_PATH), m_strOut + "/");
        EXPECT_EQ(SavedSetting(ASSIST_SEL_FILTER_PLUGIN), c.pszPlugIn);
        for (const std::string& strFile : c.astrFiles)
            std::filesystem::remove(Out(strFile));
    }
}

// A page fed in turned by a quarter, saved as PDF with text recognition on: the worker the request
// starts shows it upright through its /Rotate and reads its words, when the user's setting turns
// pages upright; with the setting off the page stays as it lies, and its text layer is mostly
// nonsense.
TEST_F(SaveAs, APdfMadeSearchableTurnsPagesUprightAsTheSettingSays)
{
    const TypedPage typed = MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, 14, 1648, 574});
    const Image turned = TypedPageImage(TurnTypedPage(typed, 90));
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, "eng");
    struct Case {
        DWORD dwUpright;
        int iRotate;
        bool bReadable;
    };
    for (const Case& c : {Case{1, 270, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(c.dwUpright != 0 ? "turned upright" : "left as it lies");
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE, c.dwUpright);
        const std::unique_ptr<CKTFDoc> pDoc = Queue({{MakePage({false, {turned}})}, {turned}});
        ASSERT_NE(pDoc, nullptr);
        CScriptedUser user;
        user.choice = {PDF, Out("Turned")};
        ASSERT_EQ(SaveTo(*pDoc, user), S_OK);
        ASSERT_TRUE(OrvEventually(RecognitionDone)) << "the worker did the document";

        const std::string strPath = Out("Turned.PDF");
        ASSERT_FALSE(PdfText(strPath, 1).empty()) << "a text layer";
        EXPECT_EQ(FirstPageRotate(strPath), c.iRotate);
        const double dAccuracy = WordAccuracy(SplitWords(typed.Text()), SplitWords(PdfText(strPath, 1)));
        if (c.bReadable)
            EXPECT_GE(dAccuracy, 0.9);
        else
            EXPECT_LT(dAccuracy, 0.5);
        RemoveOutputs();
    }
}

// Before: a document of new-style JPEG pages could not be saved as PDF, and one of old-style pages
// of a stream per strip was never queued. Every form is queued with its thumbnails, which the
// assistant shows, and saved in every format with its strips' pixels.
TEST_F(SaveAs, GreyJpegPagesOfEveryFormAreShownAndSavedInEveryFormat)
{
    Document document;
    for (const JpegForm& form : GreyJpegForms()) {
        document.aImages.push_back(form.image);
        document.aPages.push_back(MakePage({document.aPages.size() % 2 == 1, {form.image}}));
    }
    std::vector<std::string> astrPageFiles;
    for (size_t i = 0; i < document.aPages.size(); ++i)
        astrPageFiles.push_back("Scan_" + std::to_string(i + 1) + ".TIF");
    struct Case { const char* pszType; std::vector<std::string> astrFiles; };
    const Case aCases[] = {
        {PDF, {"Scan.PDF"}},
        {MULTI_PAGE_TIFF, {"Scan.TIF"}},
        {SINGLE_PAGE_TIFF, astrPageFiles},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszType);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        ASSERT_NE(pDoc, nullptr);
        EXPECT_EQ(pDoc->GetPageCount(), document.aPages.size());
        EXPECT_TRUE(pDoc->GetBitmapRows()) << "the first page's thumbnail is drawn";
        for (DWORD dwPage = 1; dwPage <= CKTFDoc::FRAME_PAGES; ++dwPage)
            EXPECT_EQ(pDoc->GetPageFrame(dwPage), (RECT{0, 0, 19, 25})) << "page " << dwPage;
        CScriptedUser user;
        user.choice = {c.pszType, Out("Scan")};
        user.aiWarningAnswers = {IDOK};
        EXPECT_EQ(SaveTo(*pDoc, user), S_OK);
        EXPECT_TRUE(user.aErrors.empty());
        if (c.pszType == std::string(PDF))
            ExpectPdfShowsJpegStrips(Out(c.astrFiles[0]), document.aPages);
        else if (c.astrFiles.size() == 1)
            ExpectTiffShowsJpegStrips(Out(c.astrFiles[0]), document.aPages);
        for (size_t i = 0; c.astrFiles.size() > 1 && i < c.astrFiles.size(); ++i)
            ExpectTiffShowsJpegStrips(Out(c.astrFiles[i]), {document.aPages[i]});
        EXPECT_EQ(OutListing(), std::set<std::string>(c.astrFiles.begin(), c.astrFiles.end()));
        EXPECT_EQ(QueueListing(), std::set<std::string>{});
        RemoveOutputs();
    }
}

// Before: a page a file type cannot hold ended the save with "Unexpected Error - Invalid data". Now
// the user is told which page, why, and which file types hold the whole document; nothing is
// saved, and the document stays queued.
TEST_F(SaveAs, APageTheFileTypeCannotHoldIsToldWithTheTypesThatCan)
{
    // Group 3 codes, which TIFF readers decode and a PDF image cannot show.
    Document document = MakeDocument(3, 7);
    Image g3;
    g3.picture = MakePicture(300, 40, 1, 3);
    g3.eCompression = ECompression::G3;
    document.aImages[1] = g3;
    document.aPages[1] = MakePage({false, {g3}});
    const std::string strCaption = "Unable to Complete Operation - Page Cannot Be Saved";
    struct Case {
        const char* pszName;
        const char* pszType;
        std::function<void(const std::string& strQueued)> fnDamage;
        std::string strMessage;
    };
    const Case aCases[] = {
        {"a coding PDF cannot show", PDF, [](const std::string&) {},
         "Page 2 of the current document cannot be saved as Adobe Acrobat (*.PDF): this file type cannot hold its "
         "image as it was received.\r\n\r\nThe document stays in the list. It can be saved as:\r\nMulti-Page TIFF "
         "(*.TIF)\r\nSingle-Page TIFF (*.TIF)"},
        {"a page damaged in the queue, in one file", MULTI_PAGE_TIFF, DamageLastStrip,
         "Page 3 of the current document cannot be saved as Multi-Page TIFF (*.TIF): it is damaged, its image cannot "
         "be decoded.\r\n\r\nThe document stays in the list. No other file type can hold it either."},
        {"a page damaged in the queue, in page files", SINGLE_PAGE_TIFF, DamageLastStrip,
         "Page 3 of the current document cannot be saved as Single-Page TIFF (*.TIF): it is damaged, its image cannot "
         "be decoded.\r\n\r\nThe document stays in the list. No other file type can hold it either."},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        ASSERT_NE(pDoc, nullptr);
        c.fnDamage(Queued(pDoc->GetFileName()));
        CScriptedUser user;
        user.choice = {c.pszType, Out("Scan")};
        user.aiWarningAnswers = {IDOK};
        EXPECT_EQ(static_cast<DWORD>(SaveTo(*pDoc, user)), 0x8007000Du);
        ASSERT_EQ(user.aErrors, (std::vector<CScriptedUser::ErrorShown>{{strCaption, 0x8007000D}}));
        EXPECT_EQ(user.aErrors[0].strMessage, c.strMessage);
        EXPECT_EQ(QueueListing().size(), 1u) << "the document stays queued";
        RemoveOutputs();
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

TEST_F(SaveAs, OnePageWithTheSinglePageFormatterIsOneFileNamedAsChosen)
{
    for (const char* pszChosen : {"Receipt", "Receipt.TIF"}) {
        SCOPED_TRACE(pszChosen);
        const Document document = MakeDocument(1, 2);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        CScriptedUser user;
        user.choice = {SINGLE_PAGE_TIFF, Out(pszChosen)};
        EXPECT_EQ(SaveTo(*pDoc, user), S_OK);
        EXPECT_EQ(user.nWarnings, 0);
        ExpectTiffHoldsImages(Out("Receipt.TIF"), document.aImages);
        EXPECT_TRUE(LogHas("CSaveAs::BeginDoc - File Path: " + Out("Receipt.TIF")));
        EXPECT_FALSE(LogHas("CKTFDoc::WritePageToFile - File Path: ")) << "no page was extracted";
        std::filesystem::remove(Out("Receipt.TIF"));
    }
}

// The dialog opens on the formatter chosen last, in the folder saved to last, with a name from the
// template and the queued document's number.
TEST_F(SaveAs, DialogProposesFromTheSettings)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", 16);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(1, 0));
    ASSERT_EQ(pDoc->GetFileName(), "017.KTF");
    struct Case { const char* pszTemplate; const char* pszSelFilterPlugin; std::string strName; size_t iType; };
    const Case aCases[] = {
        {"OV Capture ###", "OrvK2PDF.vpi", "OV Capture 017", 2},   // types in the order of the files' names
        {"[Date] ###", "OrvK2TIF.vpi", DateNow() + " 017", 3},
        {"Scans", "NotThere.vpi", "Scans", 3},                     // the last choice stays
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszTemplate);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_NAME_TMPL1, c.pszTemplate);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_SEL_FILTER_PLUGIN, c.pszSelFilterPlugin);
        CScriptedUser user;
        EXPECT_EQ(CSaveAs(0, pDoc.get(), m_shared, user).ProcessSaveAsRequest(), 1) << "cancelled";
        EXPECT_EQ(user.setup.strTitle, "Save to ...");
        EXPECT_EQ(user.setup.strFolder, m_strOut + "/");
        EXPECT_EQ(user.setup.strFileName, c.strName);
        EXPECT_EQ(user.setup.iType, c.iType);
        ASSERT_EQ(user.setup.aTypes.size(), 3u);
        EXPECT_EQ(user.setup.aTypes[0].strDescription, MULTI_PAGE_TIFF);
        EXPECT_EQ(user.setup.aTypes[2].strExtension, "TIF");
    }
    EXPECT_EQ(SavedSetting(ASSIST_SEL_FILTER_PLUGIN), "NotThere.vpi") << "a cancel writes no settings";
    EXPECT_EQ(QueueListing(), std::set<std::string>{"017.KTF"});
}

// Before: a "*.vpi" that did not load, or refused to start, failed every save.
TEST_F(SaveAs, BrokenPlugInsAreLeftOutOfTheList)
{
    OrvWriteFile(m_strPlugIns + "/Broken.vpi", "not a library");
    LinkPlugIn("VpiTestRefuse.vpi");
    LinkPlugIn("VpiTest.vpi");   // an action: no file type
    const Document document = MakeDocument(2, 1);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
    CScriptedUser user;
    user.choice = {MULTI_PAGE_TIFF, Out("Two")};
    EXPECT_EQ(SaveTo(*pDoc, user), S_OK);
    EXPECT_EQ(user.setup.aTypes.size(), 3u);
    ExpectTiffShowsPages(Out("Two.TIF"), document.aImages);
    EXPECT_TRUE(LogHas("CSaveAs::DoSaveAsDlg - LoadLibrary " + m_strPlugIns + "/Broken.vpi Failed"));
}

TEST_F(SaveAs, WithoutAFormatterNoDialogOpens)
{
    for (const char* pszName : {"OrvK2TIF.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi"})
        std::filesystem::remove(m_strPlugIns + "/" + pszName);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(1, 0));
    CScriptedUser user;
    EXPECT_EQ(SaveTo(*pDoc, user), E_INVALIDARG);
    EXPECT_EQ(user.nDialogs, 0);
    EXPECT_EQ(user.aErrors, (std::vector<CScriptedUser::ErrorShown>{{"Program Error", 0x80070057}}));
    EXPECT_TRUE(LogHas("CSaveAs::DoSaveAsDlg - No filters found during enumeration"));
    EXPECT_EQ(QueueListing().size(), 1u);
}

// The multi-page warning: Cancel goes back to the save dialog with nothing written; without the
// prompt the pages are split at once.
TEST_F(SaveAs, SplittingIntoPageFilesIsAgreedFirst)
{
    const Document document = MakeDocument(2, 3);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
    CScriptedUser user;
    user.choice = {SINGLE_PAGE_TIFF, Out("Split")};
    EXPECT_EQ(SaveTo(*pDoc, user), 1);
    EXPECT_EQ(user.nWarnings, 1);
    EXPECT_EQ(OutListing(), std::set<std::string>{});

    user.aiWarningAnswers = {IDCANCEL, IDOK};   // back in the dialog, Save pressed again
    EXPECT_EQ(SaveTo(*pDoc, user), S_OK);
    EXPECT_EQ(user.nWarnings, 3);
    EXPECT_EQ(OutListing(), (std::set<std::string>{"Split_1.TIF", "Split_2.TIF"}));

    const std::unique_ptr<CKTFDoc> pOther = Queue(document);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE, 0);
    CScriptedUser quiet;
    quiet.choice = {SINGLE_PAGE_TIFF, Out("Quiet")};
    EXPECT_EQ(SaveTo(*pOther, quiet), S_OK);
    EXPECT_EQ(quiet.nWarnings, 0);
    ExpectTiffHoldsImages(Out("Quiet_2.TIF"), {document.aImages[1]});
}

// Refusing to replace page 2 ends the request: page 1's new file stays, page 2's file is as it
// was, and the document stays queued.
// Before: ending the refused document deleted the formatter's last file, page 1's.
TEST_F(SaveAs, ReplaceRefusedForPageTwoKeepsPageOneAndTheUsersFile)
{
    const Document document = MakeDocument(3, 4);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
    OrvWriteFile(Out("Scan_2.TIF"), "the user's own file");
    OrvUiScriptAnswer(IDNO);
    CScriptedUser user;
    user.choice = {SINGLE_PAGE_TIFF, Out("Scan")};
    user.aiWarningAnswers = {IDOK};
    EXPECT_EQ(SaveTo(*pDoc, user), 1);
    ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
    EXPECT_EQ(OrvUiLastBoxes()[0].strText, Out("Scan_2.TIF") + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(OrvUiLastBoxes()[0].uType, MB_YESNO | MB_ICONWARNING);
    ExpectTiffHoldsImages(Out("Scan_1.TIF"), {document.aImages[0]});
    EXPECT_EQ(OrvReadFile(Out("Scan_2.TIF")), "the user's own file");
    EXPECT_EQ(OutListing(), (std::set<std::string>{"Scan_1.TIF", "Scan_2.TIF"}));
    EXPECT_TRUE(user.aErrors.empty());
    EXPECT_EQ(QueueListing().size(), 1u);
    EXPECT_EQ(TempPageFiles(), std::set<std::string>{});

    OrvUiScriptAnswer(IDYES);   // replaced once the user agrees
    OrvUiScriptAnswer(IDYES);
    user.aiWarningAnswers = {IDOK};
    EXPECT_EQ(SaveTo(*pDoc, user), S_OK);
    ExpectTiffHoldsImages(Out("Scan_2.TIF"), {document.aImages[1]});
}

// Before: the queued file was emptied by the formatter before it was read, then deleted as a
// failed output.
TEST_F(SaveAs, SavingOntoTheQueuedFileIsRefused)
{
    ConfigureStore({.strQueue = m_strQueue, .strExtension = "TIF"});
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(2, 0));
    const std::string strQueued = Queued(pDoc->GetFileName());
    const std::string strBefore = OrvReadFile(strQueued);
    CScriptedUser user;
    user.choice = {MULTI_PAGE_TIFF, strQueued.substr(0, strQueued.size() - 4)};   // the extension is added
    EXPECT_EQ(SaveTo(*pDoc, user), 1);
    ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
    EXPECT_EQ(OrvUiLastBoxes()[0].strText,
              strQueued + " is the document being saved.\r\nChoose another name for the saved file.");
    EXPECT_EQ(OrvReadFile(strQueued), strBefore);
    EXPECT_EQ(QueueListing(), std::set<std::string>{pDoc->GetFileName()});
}

// A formatter that fails: the error box by the failure's class (none for a failed end, which is
// only logged), the document still queued, and nothing of the request's left in the folder; a
// file the user let be replaced stays when the formatter failed before touching it.
// Before: a failure deleted whatever file had the document's name, the user's own included, and
// left the temporary page file behind.
TEST_F(SaveAs, FormatterFailuresLeaveTheQueueAndTheUsersFiles)
{
    LinkPlugIn("VpiTestFormatter.vpi");
    const CRecordingFormatter formatter("VpiTestFormatter.vpi");
    constexpr const char* TYPE = "Recording test plug-in";
    struct Case {
        const char* pszName;
        const char* pszCall;
        HRESULT hrPlugIn;
        DWORD dwMultiPage;
        bool bUsersFile;   // a file of the user's has the name, and the user lets it be replaced
        DWORD dwResult;
        std::vector<CScriptedUser::ErrorShown> aErrors;
    };
    const Case aCases[] = {
        {"media full at the document's start", "BeginDocument", VPI_E_MEDIA_FULL, 1, false, 0x80070070,
         {{"Unable to Complete Operation - Disk Full", 0x80070070}}},
        {"access denied at the document's start, over the user's file", "BeginDocument", VPI_E_ACCESS_DENIED, 1, true,
         0x80070005, {{"Unable to Complete Operation - Access Denied", 0x80070005}}},
        {"a page refused", "AddPage", VPI_E_FAILED, 1, false, 0x80041001,
         {{"Unable to Complete Operation - Unexpected Error", 0x80041001}}},
        // A file type of a kind the assistant does not know: it cannot tell which page; the code says
        // which it was.
        {"a page that cannot be read", "AddPage", static_cast<HRESULT>(0x8007000D), 1, false, 0x8007000D,
         {{"Unable to Complete Operation - Unexpected Error", 0x8007000D}}},
        {"a page refused while split", "AddPage", VPI_E_MEDIA_FULL, 0, false, 0x80070070,
         {{"Unable to Complete Operation - Disk Full", 0x80070070}}},
        {"the end fails: not complete, so not saved", "EndDocument", VPI_E_FAILED, 1, false, 0x80041001, {}},
        {"the session refused", "BeginSession", VPI_E_MEDIA_FULL, 1, false, 0x80070070,
         {{"Program Error", 0x80070070}}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        formatter.Script("MultiPage", c.dwMultiPage);
        formatter.Script(c.pszCall, c.hrPlugIn);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(2, 6));
        const std::string strOutput = Out(c.dwMultiPage != 0 ? "Failed.TST" : "Failed_1.TST");
        if (c.bUsersFile) {
            OrvWriteFile(strOutput, "the user's own file");
            OrvUiScriptAnswer(IDYES);
        }
        CScriptedUser user;
        user.choice = {TYPE, Out("Failed")};
        user.aiWarningAnswers = {IDOK};
        EXPECT_EQ(static_cast<DWORD>(SaveTo(*pDoc, user)), c.dwResult);
        EXPECT_EQ(user.aErrors, c.aErrors);
        EXPECT_EQ(user.nProgress, 0);
        EXPECT_EQ(QueueListing().size(), 1u);
        if (c.bUsersFile)
            EXPECT_EQ(OrvReadFile(strOutput), "the user's own file");
        else
            EXPECT_EQ(OutListing(), std::set<std::string>{});
        EXPECT_EQ(TempPageFiles(), std::set<std::string>{});
        formatter.Script(c.pszCall, S_OK);
        std::filesystem::remove(strOutput);
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

// A formatter that declines shows its own message and ends the request as a cancel does.
TEST_F(SaveAs, ADecliningFormatterSaysWhyAndSavesNothing)
{
    LinkPlugIn("VpiTestFormatter.vpi");
    const CRecordingFormatter formatter("VpiTestFormatter.vpi");
    formatter.Script("MultiPage", 1);
    formatter.ScriptText("BeginSession", "The medium is not ready.");
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(1, 0));
    for (const char* pszCall : {"Init", "BeginSession"}) {
        SCOPED_TRACE(pszCall);
        OrvUiReset();
        formatter.Script(pszCall, VPI_E_DECLINED);
        CScriptedUser user;
        user.choice = {"Recording test plug-in", Out("Declined")};
        EXPECT_EQ(SaveTo(*pDoc, user), 1);
        formatter.Script(pszCall, S_OK);
        ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
        EXPECT_EQ(OrvUiLastBoxes()[0].strCaption, "OV Vellora Save-to-File Assistant");
        EXPECT_EQ(OrvUiLastBoxes()[0].strText,
                  std::string(pszCall) == "Init" ? "Declined by the test" : "The medium is not ready.");
        EXPECT_TRUE(user.aErrors.empty());
        EXPECT_EQ(OutListing(), std::set<std::string>{});
        EXPECT_EQ(SavedSetting(ASSIST_SEL_FILTER_PLUGIN), "") << "no settings written";
    }
}

// What the main dialog deletes on the answer 0 is then the only copy: every file saved, and the
// folder that holds its name, are on the disk by then.
// Before: nothing saved was flushed, and a power cut soon after could lose both copies; a file
// the user let be replaced was emptied and written in place, so a crash left it cut short.
TEST_F(SaveAs, EverySavedFileAndItsFolderAreOnTheDiskBeforeTheAnswer)
{
    for (const Outputs& outputs : {ONE_FILE, ONE_FILE_OVER_USERS, PAGES_OVER_USERS}) {
        SCOPED_TRACE(outputs.pszName);
        const Document document = MakeDocument(3, 7);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        CScriptedUser user = UserReplacing(outputs);
        {
            const COrvFlushRecorder flushes;
            ASSERT_EQ(CSaveAs(0, pDoc.get(), m_shared, user).ProcessSaveAsRequest(), S_OK);
            for (const std::string& strFile : outputs.astrFiles)
                ExpectFlushedWithItsFolder(flushes, Out(strFile));
        }
        EXPECT_TRUE(HoldsTheDocument(outputs, document)) << "no working file left, the user's file replaced";
        RemoveOutputs();
    }
}

// A disk that does not take an output, or its name: the request fails, the user is told (a full
// disk as such), the queued document stays as it was, the user's file keeps its name and contents,
// and no working file is left. The pages saved before stay.
TEST_F(SaveAs, AFlushTheDiskRefusesKeepsTheQueueAndTheUsersFile)
{
    struct Case {
        const char* pszName;
        const Outputs& outputs;
        size_t iRefused;
        int iErrno;
        DWORD dwCode;
        const char* pszCaption;
    };
    // Each output is flushed, then its folder.
    const Case aCases[] = {
        {"the file's data", ONE_FILE_OVER_USERS, 1, EIO, 0x8007001F, "Unable to Complete Operation - Unexpected Error"},
        {"the file's name", ONE_FILE_OVER_USERS, 2, EIO, 0x8007001F, "Unable to Complete Operation - Unexpected Error"},
        {"the second page file's data", PAGES_OVER_USERS, 3, EIO, 0x8007001F,
         "Unable to Complete Operation - Unexpected Error"},
        {"the second page file's name on a full disk", PAGES_OVER_USERS, 4, ENOSPC, 0x80070070,
         "Unable to Complete Operation - Disk Full"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const Document document = MakeDocument(3, 8);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        const std::string strQueued = OrvReadFile(Queued(pDoc->GetFileName()));
        CScriptedUser user = UserReplacing(c.outputs);
        {
            const COrvFlushRecorder refusing([&](size_t iFlush) {
                errno = c.iErrno;
                return iFlush == c.iRefused ? -1 : 0;
            });
            EXPECT_EQ(static_cast<DWORD>(SaveTo(*pDoc, user)), c.dwCode);
        }
        EXPECT_EQ(OrvReadFile(Queued(pDoc->GetFileName())), strQueued);
        EXPECT_EQ(OrvReadFile(UsersPath(c.outputs)), USERS_FILE);
        EXPECT_EQ(OutListing(), NamesUpToTheUsers(c.outputs));
        EXPECT_EQ(user.aErrors, (std::vector<CScriptedUser::ErrorShown>{{c.pszCaption, c.dwCode}}));
        EXPECT_TRUE(LogHas("CSaveAs::EndDoc - MoveFile " + UsersPath(c.outputs) + " Failed = " +
                           std::to_string(c.dwCode & 0xFFFF)));
        RemoveOutputs();
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

// The assistant killed at each flush of a save, in a child process: the queued document is as it
// was, each name holds the user's file as it was or the whole saved file, never a cut one, and the
// user's name is never without a file. The next save removes what the crash left and saves whole.
TEST_F(SaveAs, ACrashInsideTheSaveLosesNothing)
{
    for (const Outputs& outputs : {ONE_FILE_OVER_USERS, PAGES_OVER_USERS}) {
        SCOPED_TRACE(outputs.pszName);
        const Document document = MakeDocument(3, 9);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
        const std::string strQueued = OrvReadFile(Queued(pDoc->GetFileName()));
        size_t iCrash = 1;
        for (;; ++iCrash) {
            SCOPED_TRACE("killed at flush " + std::to_string(iCrash));
            ASSERT_LT(iCrash, 20u);
            RemoveOutputs();
            OrvUiReset();
            CScriptedUser user = UserReplacing(outputs);
            const pid_t pid = OrvRunChild([&] {
                const COrvFlushRecorder crash([&](size_t iFlush) {
                    if (iFlush == iCrash)
                        raise(SIGKILL);
                    return 0;
                });
                return CSaveAs(0, pDoc.get(), m_shared, user).ProcessSaveAsRequest() == S_OK ? 0 : 1;
            });
            const int iStatus = OrvWaitChild(pid);
            EXPECT_EQ(OrvReadFile(Queued(pDoc->GetFileName())), strQueued);
            size_t nNames = 0;
            for (size_t i = 0; i < outputs.astrFiles.size(); ++i) {
                const std::string strPath = Out(outputs.astrFiles[i]);
                if (!OrvTestExists(strPath)) {
                    EXPECT_NE(static_cast<int>(i), outputs.iUsersFile) << "the user's name is never without a file";
                    continue;
                }
                ++nNames;
                if (OrvReadFile(strPath) != USERS_FILE) {
                    EXPECT_TRUE(ShowsItsPages(strPath, outputs, i, document)) << strPath << " is cut short";
                }
            }
            if (iStatus == 0)
                break;   // saved before that flush
            ASSERT_EQ(iStatus, 128 + SIGKILL);

            OrvUiReset();   // the child took the answer
            for (size_t i = 0; i < nNames; ++i)
                OrvUiScriptAnswer(IDYES);
            ASSERT_EQ(CSaveAs(0, pDoc.get(), m_shared, user).ProcessSaveAsRequest(), S_OK);
            EXPECT_TRUE(HoldsTheDocument(outputs, document));
        }
        EXPECT_GT(iCrash, 2 * outputs.astrFiles.size()) << "killed at each output's flush and its folder's";
        EXPECT_TRUE(HoldsTheDocument(outputs, document));
        RemoveOutputs();
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

// A name that is a link or a folder is no file the user can agree to replace: the save is refused
// before the question, and the link, what it leads to, and the folder stay as they were.
// Before: the file was opened by its name for the formatter, following a link: the link's target
// was emptied and overwritten.
TEST_F(SaveAs, ALinkOrAFolderIsNeverReplaced)
{
    const std::string strMine = Root() + "mine.TIF";
    struct Case { const char* pszName; const Outputs& outputs; std::function<void(const std::string&)> fnPut; };
    const auto fnLinkToMine = [&](const std::string& strPath) {
        ASSERT_EQ(symlink(strMine.c_str(), strPath.c_str()), 0);
    };
    const Case aCases[] = {
        {"a link to a file of the user's", ONE_FILE_OVER_USERS, fnLinkToMine},
        {"a link to nowhere",
         ONE_FILE_OVER_USERS, [&](const std::string& strPath) {
             ASSERT_EQ(symlink((Root() + "nowhere").c_str(), strPath.c_str()), 0);
         }},
        {"a folder", ONE_FILE_OVER_USERS, [](const std::string& strPath) { std::filesystem::create_directory(strPath); }},
        {"page files, a link at the second's name", PAGES_OVER_USERS, fnLinkToMine},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvUiReset();
        OrvWriteFile(strMine, "mine");
        const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(3, 10));
        const std::string strPath = UsersPath(c.outputs);
        c.fnPut(strPath);
        const std::filesystem::file_status before = std::filesystem::symlink_status(strPath);
        CScriptedUser user = UserSaving(c.outputs);
        EXPECT_EQ(SaveTo(*pDoc, user), E_ACCESSDENIED);
        EXPECT_EQ(user.aErrors,
                  (std::vector<CScriptedUser::ErrorShown>{{"Unable to Complete Operation - Access Denied", 0x80070005}}));
        EXPECT_TRUE(OrvUiLastBoxes().empty()) << "nothing to ask about";
        EXPECT_EQ(std::filesystem::symlink_status(strPath).type(), before.type());
        EXPECT_EQ(OrvReadFile(strMine), "mine");
        EXPECT_FALSE(OrvTestExists(Root() + "nowhere"));
        EXPECT_EQ(OutListing(), NamesUpToTheUsers(c.outputs)) << "earlier pages saved, no working file";
        EXPECT_EQ(QueueListing().size(), 1u);
        EXPECT_TRUE(LogHas("CSaveAs::BeginDoc - CreateFile Failed = 5"));
        std::filesystem::remove_all(strPath);
        RemoveOutputs();
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

// The user agreed to replace the file that had the name; another program put a file or a link
// in its place while the question was up. That is not what the user agreed to replace: it stays,
// and so does the user's file where the other program moved it; the user is told access was denied.
TEST_F(SaveAs, AFilePutInPlaceOfTheAgreedOneIsNotReplaced)
{
    const std::string strMoved = Root() + "moved.TIF";
    struct Case { const char* pszName; const Outputs& outputs; bool bLink; };
    const Case aCases[] = {
        {"another file", ONE_FILE_OVER_USERS, false},
        {"a link to the user's file", ONE_FILE_OVER_USERS, true},
        {"page files, another file at the second's name", PAGES_OVER_USERS, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(3, 11));
        const std::string strPath = UsersPath(c.outputs);
        OrvWriteFile(strPath, USERS_FILE);
        CScriptedUser user = UserSaving(c.outputs);
        {
            const CWhileAsked meanwhile([&] {
                ASSERT_EQ(rename(strPath.c_str(), strMoved.c_str()), 0);
                if (c.bLink)
                    ASSERT_EQ(symlink(strMoved.c_str(), strPath.c_str()), 0);
                else
                    OrvWriteFile(strPath, "theirs");
            });
            EXPECT_EQ(SaveTo(*pDoc, user), E_ACCESSDENIED);
        }
        EXPECT_EQ(user.aErrors,
                  (std::vector<CScriptedUser::ErrorShown>{{"Unable to Complete Operation - Access Denied", 0x80070005}}));
        EXPECT_EQ(OrvReadFile(strMoved), USERS_FILE);
        EXPECT_EQ(std::filesystem::is_symlink(strPath), c.bLink);
        EXPECT_EQ(OrvReadFile(strPath), c.bLink ? USERS_FILE : "theirs");
        EXPECT_EQ(OutListing(), NamesUpToTheUsers(c.outputs)) << "earlier pages saved, no working file";
        EXPECT_EQ(QueueListing().size(), 1u);
        EXPECT_TRUE(LogHas("CSaveAs::EndDoc - MoveFile " + strPath + " Failed = 5"));
        RemoveOutputs();
        std::filesystem::remove(strMoved);
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

// The chosen folder is renamed and another, or a link to another, put in its place while the replace
// question is up. Before: the formatter wrote a new working file in the folder now at the path, the
// user's file in the renamed one was replaced by the empty working file reserved there, and the
// queued document was deleted as saved. Now nothing is saved, the user's file, the other folder and
// the queued document stay as they were, and the user is told.
TEST_F(SaveAs, AFolderMovedWhileAskedSavesNothing)
{
    const std::string strMoved = Root() + "Moved";
    const std::string strOther = Root() + "Other";
    struct Case { const char* pszName; const Outputs& outputs; std::function<void()> fnPutInPlace; };
    const Case aCases[] = {
        {"another folder", ONE_FILE_OVER_USERS, [&] { ASSERT_EQ(mkdir(m_strOut.c_str(), 0700), 0); }},
        {"a link to another folder", ONE_FILE_OVER_USERS,
         [&] { ASSERT_EQ(symlink(strOther.c_str(), m_strOut.c_str()), 0); }},
        {"page files, at the second's question", PAGES_OVER_USERS,
         [&] { ASSERT_EQ(mkdir(m_strOut.c_str(), 0700), 0); }},
    };
    static std::function<void()> s_fnWhileAsked;
    static std::vector<std::string> s_astrTold;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(std::filesystem::create_directory(strOther));
        const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(3, 12));
        const std::string strQueued = OrvReadFile(Queued(pDoc->GetFileName()));
        OrvWriteFile(UsersPath(c.outputs), USERS_FILE);
        CScriptedUser user = UserSaving(c.outputs);
        s_fnWhileAsked = [&] {
            ASSERT_EQ(rename(m_strOut.c_str(), strMoved.c_str()), 0);
            c.fnPutInPlace();
        };
        s_astrTold.clear();
        OrvUiSetBackEnd([](HWND, const char* pszText, const char*, UINT uType) {
            if ((uType & MB_YESNO) == MB_YESNO) {   // the replace question
                s_fnWhileAsked();
                return IDYES;
            }
            s_astrTold.emplace_back(pszText);
            return IDOK;
        });
        EXPECT_EQ(SaveTo(*pDoc, user), 1);
        OrvUiSetBackEnd(nullptr);
        EXPECT_TRUE(user.aErrors.empty()) << "told once";
        EXPECT_EQ(s_astrTold, std::vector<std::string>{"The folder " + m_strOut +
                                                       " was moved or replaced while the document was being "
                                                       "saved.\r\nNothing was saved, and the document stays in "
                                                       "the list. Choose the folder again to save it."});
        const std::vector<std::string>& astrFiles = c.outputs.astrFiles;
        const std::set<std::string> setUpToTheUsers(astrFiles.begin(), astrFiles.begin() + c.outputs.iUsersFile + 1);
        EXPECT_EQ(OrvTestListing(strMoved), setUpToTheUsers) << "earlier pages saved, no working file";
        EXPECT_EQ(OrvReadFile(strMoved + "/" + astrFiles[c.outputs.iUsersFile]), USERS_FILE);
        EXPECT_TRUE(OrvTestListing(m_strOut).empty());
        EXPECT_TRUE(OrvTestListing(strOther).empty());
        EXPECT_EQ(OrvReadFile(Queued(pDoc->GetFileName())), strQueued);
        EXPECT_TRUE(LogHas("CSaveAs::BeginDoc - " + m_strOut + " Moved Or Replaced - Failed"));
        std::filesystem::remove(m_strOut);
        std::filesystem::remove_all(m_strOut);
        std::filesystem::rename(strMoved, m_strOut);
        RemoveOutputs();
        std::filesystem::remove_all(strOther);
        std::filesystem::remove(Queued(pDoc->GetFileName()));
    }
}

// In a folder others can write, another user's file is not this user's to replace: refused before
// the question, as a link is, and left as it is.
TEST_F(SaveAs, AnotherUsersFileIsNeverReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(3, 13));
    OrvTestWriteForeignFile(Out("Scan.TIF"), "theirs");
    CScriptedUser user = UserSaving(ONE_FILE_OVER_USERS);
    EXPECT_EQ(SaveTo(*pDoc, user), E_ACCESSDENIED);
    EXPECT_EQ(user.aErrors,
              (std::vector<CScriptedUser::ErrorShown>{{"Unable to Complete Operation - Access Denied", 0x80070005}}));
    EXPECT_TRUE(OrvUiLastBoxes().empty()) << "nothing to ask about";
    EXPECT_EQ(OrvTestWhatIsAt(Out("Scan.TIF")), "file of 4242: theirs");
    EXPECT_EQ(OutListing(), std::set<std::string>{"Scan.TIF"});
    EXPECT_EQ(QueueListing().size(), 1u);
}

// A file of the user's with the name of a working file of the save: kept, and the save writes
// under another working name. Before: it was removed without a word when no process held it.
TEST_F(SaveAs, AUsersFileWithAWorkingFilesNameIsKept)
{
    const Document document = MakeDocument(3, 14);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
    for (const char* pszName : {".Scan.TIF.part", "Scan.TIF.part"})
        OrvWriteFile(Out(pszName), USERS_FILE);
    CScriptedUser user = UserSaving(ONE_FILE);
    ASSERT_EQ(SaveTo(*pDoc, user), S_OK);
    ExpectTiffShowsPages(Out("Scan.TIF"), document.aImages);
    for (const char* pszName : {".Scan.TIF.part", "Scan.TIF.part"})
        EXPECT_EQ(OrvReadFile(Out(pszName)), USERS_FILE);
    EXPECT_EQ(OutListing(), (std::set<std::string>{"Scan.TIF", ".Scan.TIF.part", "Scan.TIF.part"}));
}

// A formatter that answers another document name than the working file it was given would write
// elsewhere, and the working file would get the user's name unwritten: the document fails.
TEST_F(SaveAs, AFormatterThatNamesAnotherFileSavesNothing)
{
    LinkPlugIn("VpiTestFormatter.vpi");
    const CRecordingFormatter formatter("VpiTestFormatter.vpi");
    formatter.Script("MultiPage", 1);
    formatter.ScriptText("BeginDocument", (Root() + "elsewhere.TST").c_str());
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(1, 0));
    CScriptedUser user;
    user.choice = {"Recording test plug-in", Out("Scan")};
    EXPECT_EQ(SaveTo(*pDoc, user), ORVERR1_HR_FAILED);
    EXPECT_EQ(user.aErrors,
              (std::vector<CScriptedUser::ErrorShown>{{"Unable to Complete Operation - Unexpected Error", 0x80041001}}));
    EXPECT_EQ(OutListing(), std::set<std::string>{});
    EXPECT_EQ(QueueListing().size(), 1u);
    EXPECT_TRUE(LogHas("CSaveAs::BeginDoc - Document Name Changed To " + Root() + "elsewhere.TST - Failed"));
}
