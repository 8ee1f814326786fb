// The main dialog's logic without a screen: a window of the layer titled as the assistant's, the
// queue filled by the store action (in this process, or in another that finds the window and
// posts the refresh), and dialogs answered as scripted.
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "KAssistTestSupport.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/KAssistDlg.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

constexpr RECT DESKTOP = {0, 0, 1024, 768};

} // namespace

class KAssistDlg : public CKAssistTest {
protected:
    void TearDown() override
    {
        m_pWindow.reset();
        m_pDlg.reset();
        CKAssistTest::TearDown();
    }

    // The dialog as the program starts it, once its first list is read.
    CKAssistDlg& Start(bool bViewMostRecent = false)
    {
        m_pWindow.reset();
        m_pDlg = std::make_unique<CKAssistDlg>(m_dialogs, bViewMostRecent);
        m_pWindow = std::make_unique<CKAssistWindow>(*m_pDlg);
        EXPECT_EQ(m_pDlg->OnInitDialog(m_pWindow->Get()), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return ListRead(); }));
        return *m_pDlg;
    }

    // The list is read and shown: the indicator tells its position.
    bool ListRead() const { return m_pDlg->IsIndicatorShown() && !m_pDlg->IsReading(); }

    // Posts the refresh message as the store action does, and waits for the list.
    void Refresh(LPARAM lParam) const
    {
        m_pDlg->OnTimer(IDT_POSITION);
        ASSERT_TRUE(PostMessage(m_pWindow->Get(), m_pDlg->RefreshMessage(), 0, lParam));
        ASSERT_TRUE(PumpUntil([&] { return ListRead(); }));
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> astrNames;
        for (const CKTFDoc& doc : m_pDlg->Documents())
            astrNames.push_back(doc.GetFileName());
        return astrNames;
    }

    std::string ShownName() const { return m_pDlg->Shown() != nullptr ? m_pDlg->Shown()->GetFileName() : "(none)"; }

    // Queues count documents, named 042.KTF and on.
    void StoreDocuments(DWORD nCount) const
    {
        for (DWORD i = 0; i < nCount; ++i)
            Store(WithThumbnails(MakeDocument(1 + i % 3, i)));
    }

    CScriptedDialogs m_dialogs;
    std::unique_ptr<CKAssistDlg> m_pDlg;
    std::unique_ptr<CKAssistWindow> m_pWindow;
};

// Only the names the store action gives are listed, sorted ignoring case; everything else in the
// folder is left as it is.
TEST_F(KAssistDlg, ListsTheQueueByNameAndShowsThePositionAsked)
{
    StoreDocuments(3);
    std::filesystem::rename(Queued("042.KTF"), Queued("003.KTF"));
    std::filesystem::rename(Queued("043.KTF"), Queued("001.KTF"));
    std::filesystem::rename(Queued("044.KTF"), Queued("002.ktf"));
    const std::string strDocument = OrvReadFile(Queued("001.KTF"));
    for (const char* pszName : {"notes.KTF", "0004.KTF", "005.TIF", "00x.KTF", "004.KTF.part", ".004.KTF.part"})
        OrvWriteFile(Queued(pszName), strDocument);
    OrvWriteFile(Queued("006.KTF"), "not a document");
    const std::set<std::string> astrBefore = QueueListing();

    CKAssistDlg& dlg = Start();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"001.KTF", "002.ktf", "003.KTF"}));
    EXPECT_EQ(QueueListing(), astrBefore);

    struct Case { LPARAM lParam; int iPosition; const char* pszIndicator; };
    const Case aCases[] = {
        {KASSIST_SHOW_NEWEST, 2, "3 of 3"},
        {0, 0, "1 of 3"},
        {1, 1, "2 of 3"},
        {2, 2, "3 of 3"},
        {3, 0, "1 of 3"},   // beyond the last: the first
        {7, 0, "1 of 3"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.lParam);
        Refresh(c.lParam);
        EXPECT_EQ(dlg.Position(), c.iPosition);
        EXPECT_EQ(dlg.Shown(), &dlg.Documents()[c.iPosition]);
        EXPECT_EQ(dlg.IndicatorText(), c.pszIndicator);
        EXPECT_EQ(dlg.IndicatorMs(), KASSIST_SHOW_AFTER_REFRESH_MS);
        EXPECT_EQ(dlg.ScrollMax(), 2);
        EXPECT_TRUE(dlg.AreCommandsEnabled());
        EXPECT_TRUE(dlg.IsSaveDefault());
    }
    dlg.OnTimer(IDT_POSITION);
    EXPECT_FALSE(dlg.IsIndicatorShown());
}

TEST_F(KAssistDlg, AnEmptyQueueLeavesOnlyClose)
{
    CKAssistDlg& dlg = Start(true);
    EXPECT_TRUE(dlg.Documents().empty());
    EXPECT_EQ(dlg.IndicatorText(), "0 of 0");
    EXPECT_EQ(dlg.ScrollMax(), 0);
    EXPECT_FALSE(dlg.AreCommandsEnabled());
    EXPECT_FALSE(dlg.IsSaveDefault());
    EXPECT_EQ(dlg.Shown(), nullptr);
    EXPECT_FALSE(dlg.Drawing({0, 0, 200, 150}).bThumbnail);
    dlg.OnInfo();
    dlg.OnDelete();
    dlg.OnSaveTo();
    EXPECT_TRUE(m_dialogs.astrShown.empty()) << "no command runs without a document";
}

TEST_F(KAssistDlg, StartsAtTheLastPositionOrWithTheNewest)
{
    StoreDocuments(3);
    struct Case { const char* pszName; bool bViewMostRecent; DWORD dwLastThumbPos; int iPosition; };
    const Case aCases[] = {
        {"the last position", false, 1, 1},
        {"a last position beyond the list", false, 5, 0},
        {"/ViewMostRecent", true, 1, 2},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetLastThumbPos(c.dwLastThumbPos);
        EXPECT_EQ(Start(c.bViewMostRecent).Position(), c.iPosition);
    }
}

TEST_F(KAssistDlg, DeleteShowsTheNeighbourOfTheDeletedDocument)
{
    struct Case { const char* pszName; DWORD nDocuments; int iPosition; bool bConfirm;
                  std::vector<std::string> astrLeft; std::string strShown; };
    const Case aCases[] = {
        {"the first of three: the new first", 3, 0, true, {"043.KTF", "044.KTF"}, "043.KTF"},
        {"the second: the first", 3, 1, true, {"042.KTF", "044.KTF"}, "042.KTF"},
        {"the third: the second", 3, 2, true, {"042.KTF", "043.KTF"}, "043.KTF"},
        {"the only one: nothing", 1, 0, true, {}, "(none)"},
        {"not confirmed: nothing deleted", 2, 1, false, {"042.KTF", "043.KTF"}, "043.KTF"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(m_strQueue);
        std::filesystem::create_directory(m_strQueue);
        SetNextNumber(42);
        StoreDocuments(c.nDocuments);
        SetLastThumbPos(static_cast<DWORD>(c.iPosition));
        CKAssistDlg& dlg = Start();
        m_dialogs.bConfirmDelete = c.bConfirm;
        dlg.OnDelete();
        EXPECT_EQ(m_dialogs.astrShown.back(), "confirm");
        EXPECT_EQ(Listed(), c.astrLeft);
        EXPECT_EQ(QueueListing(), std::set<std::string>(c.astrLeft.begin(), c.astrLeft.end()));
        EXPECT_EQ(ShownName(), c.strShown);
        EXPECT_EQ(dlg.AreCommandsEnabled(), !c.astrLeft.empty());
        EXPECT_EQ(dlg.IsSaveDefault(), !c.astrLeft.empty());
        EXPECT_EQ(dlg.ScrollMax(), c.astrLeft.empty() ? 0 : static_cast<int>(c.astrLeft.size()) - 1);
        EXPECT_TRUE(m_dialogs.aErrors.empty());
    }
}

// Queued files that cannot be read are left out of the list and left in the folder; the user is
// told how many there are and where, once for each refresh. A document another program holds, or
// still empty, is no such file.
TEST_F(KAssistDlg, UnreadableDocumentsAreToldOncePerRefreshAndKept)
{
    struct Case { const char* pszName; std::vector<std::string> astrBroken; std::string strMessage; };
    const std::string strFolder = ":\r\n" + m_strQueue;
    const Case aCases[] = {
        {"one cut short, one of random bytes", {"cut", "random"},
         "2 queued documents cannot be read and are not listed. They stay unchanged in the folder" + strFolder},
        {"one of random bytes", {"random"},
         "One queued document cannot be read and is not listed. It stays unchanged in the folder" + strFolder},
        {"an empty file", {"empty"}, ""},
    };
    StoreDocuments(2);
    const std::string strDocument = OrvReadFile(Queued("042.KTF"));
    std::mt19937 random(56);
    std::string strRandom(strDocument.size(), '\0');
    for (char& ch : strRandom)
        ch = static_cast<char>(random());
    const CUniqueHandle hWriter(CreateFileA(Queued("043.KTF").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hWriter && OrvLockFileExclusive(hWriter.Get()));   // as while a program of the user's reads it
    // What the store action is still writing, or left cut short when it was killed, is under its
    // working name: neither listed nor counted.
    OrvWriteFile(Queued(".044.KTF.part"), strDocument.substr(0, strDocument.size() / 2));
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        for (const char* pszName : {"050.KTF", "051.KTF", "052.KTF"})
            std::filesystem::remove(Queued(pszName));
        for (const std::string& strBroken : c.astrBroken) {
            if (strBroken == "cut")
                OrvWriteFile(Queued("050.KTF"), strDocument.substr(0, strDocument.size() / 2));
            else if (strBroken == "random")
                OrvWriteFile(Queued("051.KTF"), strRandom);
            else
                OrvWriteFile(Queued("052.KTF"), "");
        }
        const std::set<std::string> astrBefore = QueueListing();
        m_dialogs.astrUnreadable.clear();
        Start();
        Refresh(0);
        EXPECT_EQ(Listed(), (std::vector<std::string>{"042.KTF"}));
        EXPECT_EQ(QueueListing(), astrBefore);
        if (c.strMessage.empty()) {
            EXPECT_TRUE(m_dialogs.astrUnreadable.empty());
        } else {
            EXPECT_EQ(m_dialogs.astrUnreadable, (std::vector<std::string>{c.strMessage, c.strMessage}));
        }
    }
}

// Another program holds a document to itself: the assistant cannot delete it then, and says so.
TEST_F(KAssistDlg, ADocumentHeldByItsWriterIsNotDeleted)
{
    StoreDocuments(2);
    CKAssistDlg& dlg = Start();
    const CUniqueHandle hWriter(CreateFileA(Queued("042.KTF").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hWriter && OrvLockFileExclusive(hWriter.Get()));
    dlg.OnDelete();
    ASSERT_EQ(m_dialogs.aErrors.size(), 1u);
    EXPECT_EQ(m_dialogs.aErrors[0].strCaption, "Unable to Complete Operation - Delete Failed");
    EXPECT_EQ(m_dialogs.aErrors[0].strMessage,
              "The Save-to-File Assistant is unable to delete the current document.\n");
    EXPECT_EQ(m_dialogs.aErrors[0].dwCode, ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(LogHas("CKAssistDlg::OnButtonDelete - DeleteFile failed, 32"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"042.KTF", "043.KTF"}));
    EXPECT_EQ(QueueListing(), (std::set<std::string>{"042.KTF", "043.KTF"}));
    EXPECT_EQ(dlg.IndicatorText(), "1 of 2");
}

// A document that arrives while a command's dialog is up is listed once the command ends, and
// the newest document is shown then; the list under the dialog does not change. Only a save that
// answered 0 takes its document out of the queue.
TEST_F(KAssistDlg, RefreshesWaitForTheCommandsDialogs)
{
    struct Case { const char* pszName; void (CKAssistDlg::*pfnCommand)(); HRESULT hrSaveAs; bool bConfirm;
                  std::vector<std::string> astrListed; };
    const Case aCases[] = {
        {"Info", &CKAssistDlg::OnInfo, S_OK, true, {"042.KTF", "043.KTF", "044.KTF"}},
        {"Delete, not confirmed", &CKAssistDlg::OnDelete, S_OK, false, {"042.KTF", "043.KTF", "044.KTF"}},
        {"Delete", &CKAssistDlg::OnDelete, S_OK, true, {"043.KTF", "044.KTF"}},
        {"Save to, cancelled", &CKAssistDlg::OnSaveTo, 1, true, {"042.KTF", "043.KTF", "044.KTF"}},
        {"Save to, failed: the document stays queued", &CKAssistDlg::OnSaveTo, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE),
         true, {"042.KTF", "043.KTF", "044.KTF"}},
        {"Save to: the saved document leaves the queue", &CKAssistDlg::OnSaveTo, S_OK, true, {"043.KTF", "044.KTF"}},
    };
    StoreDocuments(2);
    SetAnnounce(true);
    const std::string strQueued = OrvReadFile(Queued("042.KTF"));
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove(Queued("044.KTF"));
        OrvWriteFile(Queued("042.KTF"), strQueued);
        SetNextNumber(44);
        CKAssistDlg& dlg = Start();
        m_dialogs.hrSaveAs = c.hrSaveAs;
        m_dialogs.bConfirmDelete = c.bConfirm;
        m_dialogs.fnWhileUp = [&] {
            EXPECT_EQ(StoreInAnotherProcess(2, 9, PumpUntil), 0);
            EXPECT_TRUE(PumpUntil([&] { return dlg.IsRefreshPending(); }));
            EXPECT_EQ(Listed(), (std::vector<std::string>{"042.KTF", "043.KTF"})) << "the list under the dialog";
            EXPECT_TRUE(dlg.IsBusy());
        };
        dlg.OnTimer(IDT_POSITION);
        (dlg.*c.pfnCommand)();
        ASSERT_TRUE(PumpUntil([&] { return ListRead() && !dlg.IsRefreshPending(); }));
        EXPECT_EQ(Listed(), c.astrListed);
        EXPECT_EQ(ShownName(), "044.KTF");
        EXPECT_FALSE(dlg.IsBusy());
    }
}

// What the exit routine keeps: the window's place (back on the desktop when it was off it) and
// the position, whatever is answered.
TEST_F(KAssistDlg, TheExitSavesTheWindowsPlaceAndThePosition)
{
    StoreDocuments(3);
    struct Case { POINT ptTopLeft; DWORD dwLeft, dwTop; };
    const Case aCases[] = {
        {{300, 200}, 300, 200},
        {{0, 0}, 0, 0},
        {{-500, 10}, 40, 40},
        {{1024, 100}, 40, 40},
        {{100, 900}, 40, 40},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::to_string(c.ptTopLeft.x) + ", " + std::to_string(c.ptTopLeft.y));
        CKAssistDlg& dlg = Start(true);
        EXPECT_TRUE(dlg.OnOk(c.ptTopLeft, DESKTOP));
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT), c.dwLeft);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP), c.dwTop);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_LAST_THUMB_POS), 2u);
        EXPECT_TRUE(dlg.IsEnded());
    }
    EXPECT_EQ(KAssistWindowPlace({-1, 5}, {-1280, 0, 1024, 768}), (POINT{-1, 5})) << "a screen left of the first";
    EXPECT_TRUE(m_dialogs.astrShown.empty()) << "no question with PromptOnExit 0";
    EXPECT_EQ(QueueListing().size(), 3u);
}

// A window kept on a screen: where it lies on one it stays; otherwise it moves the least way onto
// the screen it overlaps most, or the nearest. Two screens side by side: a first with a panel
// along its bottom, a smaller second on its right, and below that a gap that is on no screen.
TEST(KAssistOnScreen, MovesAWindowTheLeastWayOntoAScreen)
{
    const RECT aScreens[] = {{0, 0, 1280, 994}, {1280, 0, 2304, 768}};
    struct Case { const char* pszName; RECT rcWindow; POINT ptExpected; };
    const Case aCases[] = {
        {"on the first screen: stays", {100, 100, 400, 300}, {100, 100}},
        {"on the second screen: stays", {1500, 100, 1800, 300}, {1500, 100}},
        {"on the first screen's very edges: stays", {980, 794, 1280, 994}, {980, 794}},
        {"over the first's panel: up above it", {100, 900, 400, 1100}, {100, 794}},
        {"above the first's top: down onto it", {100, -30, 400, 170}, {100, 0}},
        {"mostly on the second: onto the second", {1200, 100, 1500, 300}, {1280, 100}},
        {"mostly on the first: onto the first", {1100, 100, 1400, 300}, {980, 100}},
        {"in the gap, nearer the second: up onto it", {1500, 900, 1800, 1100}, {1500, 568}},
        {"far left of every screen: onto the first", {-3000, 100, -2700, 300}, {0, 100}},
        {"far off both at once: onto the nearer", {5000, 5000, 5300, 5200}, {2004, 568}},
        {"larger than the first: its left and top edges on it", {-50, -50, 1400, 1100}, {0, 0}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(KAssistOnScreen(c.rcWindow, aScreens), c.ptExpected);
    }
    const RECT rcOff = {-3000, -3000, -2700, -2800};
    EXPECT_EQ(KAssistOnScreen(rcOff, {}), (POINT{-3000, -3000})) << "without screens the window stays";
}

// The question at exit: "Delete remaining documents" deletes the documents listed when it opened;
// one that the store action queued while it was up stays.
TEST_F(KAssistDlg, TheExitQuestionDeletesOnlyWhatItWasAskedAbout)
{
    struct Case { const char* pszName; int iAnswer; bool bEnds; std::set<std::string> astrLeft; };
    const Case aCases[] = {
        {"keep", UNPROCESSED_KEEP, true, {"042.KTF", "043.KTF", "044.KTF"}},
        {"delete the remaining documents", UNPROCESSED_DELETE, true, {"044.KTF"}},
        {"cancel: the dialog stays, and lists the new document", IDCANCEL, false, {"042.KTF", "043.KTF", "044.KTF"}},
    };
    StoreDocuments(2);
    SetAnnounce(true);
    SetPromptOnExit(1);
    const std::string strQueued = OrvReadFile(Queued("042.KTF"));
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove(Queued("044.KTF"));
        OrvWriteFile(Queued("042.KTF"), strQueued);
        OrvWriteFile(Queued("043.KTF"), strQueued);
        SetNextNumber(44);
        CKAssistDlg& dlg = Start();
        m_dialogs.iUnprocessedAnswer = c.iAnswer;
        m_dialogs.fnWhileUp = [&] {
            EXPECT_EQ(StoreInAnotherProcess(1, 5, PumpUntil), 0);
            EXPECT_TRUE(PumpUntil([&] { return dlg.IsRefreshPending(); }));
        };
        EXPECT_EQ(dlg.OnOk({40, 40}, DESKTOP), c.bEnds);
        EXPECT_EQ(m_dialogs.astrShown.back(), "unprocessed");
        EXPECT_EQ(QueueListing(), c.astrLeft);
        if (c.bEnds) {
            EXPECT_TRUE(dlg.Documents().empty());
            PumpUntil([] { return false; }, 100);
            EXPECT_FALSE(dlg.IsReading()) << "no refresh after the end";
        } else {
            ASSERT_TRUE(PumpUntil([&] { return ListRead() && dlg.Documents().size() == 3; }));
            EXPECT_EQ(ShownName(), "044.KTF");
        }
    }
}

TEST_F(KAssistDlg, AStartWithoutTheSettingsShowsProgramErrorAndCloses)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    RegDeleteValue(hKey, ASSIST_WND_LEFT);
    RegCloseKey(hKey);
    CKAssistDlg dlg(m_dialogs, false);
    CKAssistWindow window(dlg);
    EXPECT_EQ(dlg.OnInitDialog(window.Get()), ORVERR1_HR_API_FAILED);
    ASSERT_EQ(m_dialogs.aErrors.size(), 1u);
    EXPECT_EQ(m_dialogs.aErrors[0].strCaption, "Program Error - Unable to Start");
    EXPECT_EQ(m_dialogs.aErrors[0].strMessage, "Program Error - Unable to Start");
    EXPECT_EQ(m_dialogs.aErrors[0].dwCode, static_cast<DWORD>(ORVERR1_HR_API_FAILED));
    EXPECT_TRUE(LogHas("CKAssistDlg::OnInitDialog - GetRegSettings failed"));
    EXPECT_TRUE(PumpUntil([&] { return window.IsCloseAsked(); }));
    EXPECT_FALSE(dlg.IsIndicatorShown()) << "no list read";
}

TEST_F(KAssistDlg, TheScrollBarMovesOneDocumentAtATime)
{
    StoreDocuments(3);
    CKAssistDlg& dlg = Start();
    struct Case { EKAssistScroll eCode; int iThumb; int iPosition; };
    const Case aCases[] = {
        {EKAssistScroll::eLineLeft, 0, 0},    // at the first already
        {EKAssistScroll::eLineRight, 0, 1},
        {EKAssistScroll::ePageRight, 0, 2},
        {EKAssistScroll::eLineRight, 0, 2},   // at the last already
        {EKAssistScroll::ePageLeft, 0, 1},
        {EKAssistScroll::eThumbTrack, 0, 1},  // dragging changes nothing
        {EKAssistScroll::eLeft, 0, 1},
        {EKAssistScroll::eRight, 0, 1},
        {EKAssistScroll::eThumbPosition, 2, 2},
        {EKAssistScroll::eThumbPosition, 0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(static_cast<int>(c.eCode));
        const CKTFDoc* pShownBefore = dlg.Shown();
        dlg.OnHScroll(c.eCode, c.iThumb);
        EXPECT_EQ(dlg.Position(), c.iPosition);
        EXPECT_EQ(dlg.Shown(), pShownBefore) << "the thumbnail changes at the end of the scroll";
        dlg.OnHScroll(EKAssistScroll::eEndScroll);
        EXPECT_EQ(dlg.Shown(), &dlg.Documents()[c.iPosition]);
        EXPECT_EQ(dlg.IndicatorText(), std::to_string(c.iPosition + 1) + " of 3");
        EXPECT_EQ(dlg.IndicatorMs(), KASSIST_SHOW_AFTER_SCROLL_MS);
    }
    dlg.OnTimer(IDT_POSITION);
    dlg.OnFrameClick();
    EXPECT_TRUE(dlg.IsIndicatorShown());
    EXPECT_EQ(dlg.IndicatorMs(), KASSIST_SHOW_AFTER_SCROLL_MS);
}

TEST_F(KAssistDlg, TheMenuRefreshesToTheFirstDocumentAndOpensTheAboutBox)
{
    StoreDocuments(2);
    CKAssistDlg& dlg = Start(true);
    Store(WithThumbnails(MakeDocument(1, 3)));
    dlg.OnTimer(IDT_POSITION);
    dlg.OnSysCommand(IDM_REFRESH + 3);   // the low four bits do not count
    ASSERT_TRUE(PumpUntil([&] { return ListRead(); }));
    EXPECT_EQ(Listed().size(), 3u);
    EXPECT_EQ(dlg.Position(), 0);
    dlg.OnSysCommand(IDM_ABOUTBOX);
    EXPECT_EQ(m_dialogs.astrShown, (std::vector<std::string>{"about"}));
}

// The thumbnail below the frame's top, centred; the outlines of the pages behind it start at its
// corner, each as large as its page's thumbnail; the marker of several pages above it.
TEST_F(KAssistDlg, TheDrawingPlacesTheThumbnailAndThePagesBehindIt)
{
    Store(WithThumbnails(MakeDocument(3, 1)));   // thumbnails of 5 x 7, 41 x 52 and 42 x 52
    Store(WithThumbnails(MakeDocument(1, 2)));
    CKAssistDlg& dlg = Start();
    KAssistDrawing drawing = dlg.Drawing({0, 0, 200, 150});
    ASSERT_TRUE(drawing.bThumbnail);
    EXPECT_TRUE(drawing.bMultiPage);
    // The pages' union is 42 wide, 44 with the outline: centred, it starts at 100 - 22.
    EXPECT_EQ(drawing.arcPages[0], (RECT{78, 29, 85, 38}));
    EXPECT_EQ(drawing.arcPages[1], (RECT{78, 29, 121, 83}));
    EXPECT_EQ(drawing.arcPages[2], (RECT{78, 29, 122, 83}));
    EXPECT_TRUE(drawing.arcPages[3].IsEmpty());
    EXPECT_EQ(drawing.ptThumbnail, (POINT{79, 30}));
    EXPECT_EQ(drawing.ptMarker, (POINT{80, 25}));
    EXPECT_EQ(dlg.Drawing({10, 20, 211, 170}).ptThumbnail, (POINT{89, 50})) << "in a frame that does not start at 0";

    dlg.OnHScroll(EKAssistScroll::eLineRight);
    dlg.OnHScroll(EKAssistScroll::eEndScroll);
    drawing = dlg.Drawing({0, 0, 200, 150});
    EXPECT_FALSE(drawing.bMultiPage);
    EXPECT_EQ(drawing.arcPages[0], (RECT{97, 29, 104, 38}));   // 7 wide: 100 - 3
}

// Documents read on the worker are the ones a plain read finds; a read that is told to stop
// gives nothing.
TEST_F(KAssistDlg, TheQueueIsReadWithItsProgress)
{
    StoreDocuments(4);
    std::vector<std::pair<size_t, size_t>> aProgress;
    const KAssistQueue queue = CKAssistDlg::ReadQueue(m_strQueue, "ktf", [&](size_t nDone, size_t nTotal) {
        aProgress.emplace_back(nDone, nTotal);
        return true;
    });
    EXPECT_EQ(queue.aDocs.size(), 4u);
    EXPECT_EQ(aProgress, (std::vector<std::pair<size_t, size_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_TRUE(CKAssistDlg::ReadQueue(m_strQueue, "KTF", [](size_t nDone, size_t) { return nDone < 2; }).aDocs.empty());
    EXPECT_TRUE(CKAssistDlg::ReadQueue(Root() + "none", "KTF", [](size_t, size_t) { return true; }).aDocs.empty());
}

// Only a queue of the user's alone is read: one that others could use is made the user's alone
// first; another user's is not read, whatever it holds.
TEST_F(KAssistDlg, OnlyAQueueOfTheUsersAloneIsRead)
{
    StoreDocuments(2);
    const auto fnRead = [](const std::string& strQueue) {
        return CKAssistDlg::ReadQueue(strQueue, "KTF", [](size_t, size_t) { return true; }).aDocs.size();
    };
    ASSERT_EQ(chmod(m_strQueue.c_str(), 0777), 0);
    EXPECT_EQ(fnRead(m_strQueue), 2u);
    struct stat st{};
    ASSERT_EQ(stat(m_strQueue.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    const std::string strForeign = OrvTestForeignFolder(Root() + "foreign");
    if (strForeign != "/")   // as root: a queue of documents that another user owns
        std::filesystem::copy(m_strQueue, strForeign);
    EXPECT_EQ(fnRead(strForeign), 0u);
    EXPECT_TRUE(LogHas("CKAssistDlg::OnRefreshDocList - SelSavePath " + strForeign + " Not The User's - Not Read"));
}
