// The main dialog on the screen (offscreen): what it draws, compared with the thumbnails that
// libtiff finds in the queued files; its buttons, scroll bar, indicator and window wired to the
// dialog; a long read that leaves the window answering; its pictures.
#include "assistant/KAssistDlgView.h"

#include <orv/platform/Handle.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Process.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Render.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "Desktop.h"
#include "KAssistTestSupport.h"
#include "TiffTools.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/KAssistDialogs.h"
#include "assistant/KAssistDlg.h"
#include "assistant/OrvKSTFAApp.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

using namespace fixtures;

namespace {

// The class of the assistant's window, by which other programs find it.
constexpr const char* STFA_WINDOW_CLASS = "OVVelloraSTFA-Class";

// The first page's thumbnail of a queued file, as libtiff reads its bytes.
GreyImage StoredThumbnail(const std::string& strPath)
{
    const std::string str = OrvReadFile(strPath);
    const std::vector<DecodedImage> aImages = DecodeWithLibtiff(Bytes(str.begin(), str.end()));
    return aImages.empty() ? GreyImage{} : GreyFromThumbnailBytes(aImages[0].abyThumbnail);
}

// What a picture shows in the rectangle at that corner, in grey levels.
GreyImage Drawn(const QImage& picture, POINT ptCorner, DWORD dwWidth, DWORD dwHeight)
{
    GreyImage image{dwWidth, dwHeight, {}};
    for (DWORD y = 0; y < dwHeight; ++y)
        for (DWORD x = 0; x < dwWidth; ++x) {
            const QRgb rgb = picture.pixel(ptCorner.x + static_cast<int>(x), ptCorner.y + static_cast<int>(y));
            EXPECT_TRUE(qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb)) << "grey at " << x << ", " << y;
            image.abyLevels.push_back(static_cast<BYTE>(qRed(rgb)));
        }
    return image;
}

} // namespace

class KAssistDlgView : public CKAssistTest {
protected:
    void SetUp() override
    {
        CKAssistTest::SetUp();
        OrvUiTestApplication();
    }

    void TearDown() override
    {
        m_pView.reset();
        m_pDlg.reset();
        CKAssistTest::TearDown();
    }

    // The dialog shown, once its first list is read; its dialogs scripted, or the program's.
    CKAssistDlgView& Open(bool bViewMostRecent = false) { return Open(m_dialogs, bViewMostRecent); }
    CKAssistDlgView& Open(IKAssistDialogs& dialogs, bool bViewMostRecent = false)
    {
        m_pView.reset();
        m_pDlg = std::make_unique<CKAssistDlg>(dialogs, bViewMostRecent);
        m_pView = std::make_unique<CKAssistDlgView>(*m_pDlg);
        m_pView->show();
        EXPECT_TRUE(OrvUiWaitUntil([&] { return ListRead(); }));
        return *m_pView;
    }

    bool ListRead() const { return m_pDlg->IsIndicatorShown() && !m_pDlg->IsReading(); }

    template <class T = QWidget>
    T* Control(int iId) const
    {
        T* pControl = OrvUiControl<T>(m_pView.get(), iId);
        EXPECT_NE(pControl, nullptr) << iId;
        return pControl;
    }

    HWND Window() const { return OrvUiWindowHandle(m_pView.get()); }

    CScriptedDialogs m_dialogs;
    std::unique_ptr<CKAssistDlg> m_pDlg;
    std::unique_ptr<CKAssistDlgView> m_pView;
};

// Five documents of the store action: each is shown in turn with its own thumbnail, pixel for
// pixel in the picture as the queued file holds it, in its outline, with the marker when it has
// several pages. Delete, once the box is answered, takes one file and one place away; Save to goes
// through the save-as flow and the saved document leaves the queue.
TEST_F(KAssistDlgView, FiveQueuedDocumentsShowTheirThumbnailsAndLeaveByDeleteOrSave)
{
    struct Shape { DWORD nPages; WORD wWidth, wHeight; };
    const Shape aQueued[] = {{1, 62, 80}, {3, 62, 80}, {2, 80, 62}, {5, 48, 64}, {1, 70, 90}};
    std::vector<std::string> astrNames;
    for (DWORD i = 0; i < std::size(aQueued); ++i)
        astrNames.push_back(Store(DocumentWithPageThumbnails(aQueued[i].nPages, i, aQueued[i].wWidth,
                                                             aQueued[i].wHeight)));
    CKAssistDialogs dialogs;
    CKAssistDlgView& view = Open(dialogs);
    ASSERT_EQ(m_pDlg->Documents().size(), 5u);
    auto* pScroll = Control<QScrollBar>(IDC_THUMB_SCROLL);
    EXPECT_EQ(pScroll->maximum(), 4);
    const QPoint ptFrame = Control(IDC_THUMB_FRAME)->mapTo(&view, QPoint(0, 0));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(astrNames[i]);
        EXPECT_EQ(m_pDlg->Position(), i);
        EXPECT_EQ(pScroll->value(), i);
        EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), QString("%1 of 5").arg(i + 1));
        const QString strPicture = QString::fromStdString(Root() + "document-" + std::to_string(i) + ".png");
        ASSERT_TRUE(OrvUiRenderToPng(&view, strPicture));
        const QImage picture(strPicture);
        const QRect rcArea = view.FrameArea().translated(ptFrame);
        const KAssistDrawing drawing =
            m_pDlg->Drawing({rcArea.left(), rcArea.top(), rcArea.right() + 1, rcArea.bottom() + 1});
        ASSERT_TRUE(drawing.bThumbnail);
        const GreyImage stored = StoredThumbnail(Queued(astrNames[i]));
        EXPECT_EQ(stored.dwWidth, aQueued[i].wWidth);
        EXPECT_TRUE(Drawn(picture, drawing.ptThumbnail, stored.dwWidth, stored.dwHeight) == stored);
        // The first page's outline, one pixel round the thumbnail.
        EXPECT_EQ(picture.pixel(drawing.ptThumbnail.x - 1, drawing.ptThumbnail.y - 1) & RGB_MASK, 0x010101u);
        EXPECT_EQ(picture.pixel(drawing.ptThumbnail.x + static_cast<int>(stored.dwWidth),
                                drawing.ptThumbnail.y + static_cast<int>(stored.dwHeight)) & RGB_MASK, 0x010101u);
        EXPECT_EQ(drawing.bMultiPage, aQueued[i].nPages > 1);
        if (drawing.bMultiPage) {
            EXPECT_EQ(picture.pixel(drawing.ptMarker.x + 3, drawing.ptMarker.y + 3) & RGB_MASK, 0x404048u)
                << "the marker's nearer sheet";
        }
        pScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    EXPECT_EQ(m_pDlg->Position(), 4) << "the last stays the last";

    OrvUiWhenModal([](QWidget* pBox) {
        EXPECT_EQ(pBox->windowTitle(), "Delete Confirmation");
        QTest::mouseClick(OrvUiControl<QPushButton>(pBox, IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(IDC_DELETE), Qt::LeftButton);
    EXPECT_EQ(m_pDlg->Documents().size(), 4u);
    EXPECT_EQ(pScroll->maximum(), 3);
    EXPECT_EQ(QueueListing().count(astrNames[4]), 0u);
    EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), "4 of 4");

    // The document of five pages, as one multi-page TIFF.
    OrvUiWhenModal([](QWidget* pModal) {
        auto* pName = pModal->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(pName, nullptr);
        EXPECT_EQ(pName->text().toStdString(), "OV Capture 045");
        pName->setText("Saved");
        QTest::keyClick(pName, Qt::Key_Return);
    });
    QTest::mouseClick(Control<QPushButton>(IDC_SAVE_TO), Qt::LeftButton);
    EXPECT_EQ(TiffImageCount(Out("Saved.TIF")), 5);
    EXPECT_EQ(QueueListing(), (std::set<std::string>{astrNames[0], astrNames[1], astrNames[2]}));
    EXPECT_EQ(m_pDlg->Documents().size(), 3u);
    EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), "3 of 3");
}

// A document that another program queues is listed at once and shown; one that arrives while the
// question at exit is up is not among the documents it deletes.
TEST_F(KAssistDlgView, ADocumentFromAnotherProgramIsListedAndSurvivesTheExitQuestion)
{
    Store(DocumentWithPageThumbnails(1, 0));
    Store(DocumentWithPageThumbnails(2, 1));
    SetAnnounce(true);
    SetPromptOnExit(1);
    CKAssistDialogs dialogs;
    Open(dialogs);
    EXPECT_EQ(m_pDlg->Position(), 0);

    m_pDlg->OnTimer(IDT_POSITION);
    EXPECT_EQ(StoreInAnotherProcess(1, 2, OrvUiWaitUntil), 0);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return ListRead(); }));
    EXPECT_EQ(m_pDlg->Documents().size(), 3u);
    EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), "3 of 3") << "the newest shown";

    OrvUiWhenModal([&](QWidget* pQuestion) {
        EXPECT_EQ(pQuestion->windowTitle(), "Unprocessed Documents Remaining");
        EXPECT_EQ(StoreInAnotherProcess(2, 3, OrvUiWaitUntil), 0);
        EXPECT_TRUE(OrvUiWaitUntil([&] { return m_pDlg->IsRefreshPending(); }));
        EXPECT_EQ(m_pDlg->Documents().size(), 3u) << "the list under the question";
        QTest::mouseClick(OrvUiControl<QRadioButton>(pQuestion, IDC_UNPROCESSED_DELETE), Qt::LeftButton);
        QTest::mouseClick(OrvUiControl<QPushButton>(pQuestion, IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(IDC_CLOSE), Qt::LeftButton);
    EXPECT_TRUE(OrvUiWaitUntil([&] { return !m_pView->isVisible(); }));
    EXPECT_EQ(QueueListing(), std::set<std::string>{"045.KTF"});
}

TEST_F(KAssistDlgView, AnEmptyQueueLeavesOnlyClose)
{
    CKAssistDlgView& view = Open(true);
    for (const int iId : {IDC_SAVE_TO, IDC_INFO, IDC_DELETE})
        EXPECT_FALSE(Control<QPushButton>(iId)->isEnabled()) << iId;
    EXPECT_TRUE(Control<QPushButton>(IDC_CLOSE)->isDefault());
    EXPECT_FALSE(Control<QPushButton>(IDC_SAVE_TO)->isDefault());
    EXPECT_FALSE(Control<QScrollBar>(IDC_THUMB_SCROLL)->isEnabled());
    auto* pIndicator = Control<QLabel>(IDC_POSITION_INDICATOR);
    EXPECT_TRUE(pIndicator->isVisible());
    EXPECT_EQ(pIndicator->text(), "0 of 0");
    OrvUiTestPng(&view, "assistant-empty");
    // The indicator's timer, through the window as the layer delivers it.
    SendMessage(Window(), WM_TIMER, IDT_POSITION, 0);
    EXPECT_FALSE(pIndicator->isVisible());
    EXPECT_EQ(view.windowTitle(), "OV Vellora Save-to-File Assistant");
    EXPECT_EQ(FindWindow(STFA_WINDOW_CLASS, nullptr), Window());
}

// The window opens where it was closed (its client area's place), unless that place is off the
// desktop.
TEST_F(KAssistDlgView, TheWindowOpensWhereItWasLeftWhenThatIsOnTheDesktop)
{
    const QRect rcDesktop = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case { int iLeft, iTop; QPoint ptExpected; };
    const Case aCases[] = {
        {120, 90, {120, 90}},
        {rcDesktop.right() + 10, 90, {40, 40}},
        {-3000, 90, {40, 40}},
        {120, rcDesktop.bottom() + 1, {40, 40}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::to_string(c.iLeft) + ", " + std::to_string(c.iTop));
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT, static_cast<DWORD>(c.iLeft));
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP, static_cast<DWORD>(c.iTop));
        EXPECT_EQ(Open().geometry().topLeft(), c.ptExpected);
    }
}

// Closed and opened again and again, the window stays where it was: the place saved is the place
// restored (the frame's place was saved and restored as the client area's, and the window crept
// up and left by its frame at every opening, its title bar off the screen after a few).
TEST_F(KAssistDlgView, TheWindowStaysWhereItWasOverFiveOpenings)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT, 120);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP, 90);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pView.get()));
    const QRect rcFirst = m_pView->frameGeometry();
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE("opening " + std::to_string(i + 1));
        QTest::mouseClick(Control<QPushButton>(IDC_CLOSE), Qt::LeftButton);
        ASSERT_TRUE(OrvUiWaitUntil([&] { return !m_pView->isVisible(); }));
        Open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pView.get()));
        EXPECT_EQ(m_pView->frameGeometry(), rcFirst);
    }
}

// A window left where it would be off the screen comes back onto it, moved the least way, with
// room above it for its title bar; one on the screen stays where it was.
TEST_F(KAssistDlgView, AWindowLeftOffTheScreenComesBackOntoIt)
{
    const QRect rcArea = QGuiApplication::primaryScreen()->availableGeometry();
    const int cyTitle = Open().style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_pView.get());
    const QSize size = m_pView->size();
    struct Case { const char* pszName; QPoint ptLeft, ptExpected; };
    const Case aCases[] = {
        {"on the screen", {120, 90}, {120, 90}},
        {"past the right and bottom edges", rcArea.bottomRight() - QPoint(10, 10),
         rcArea.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height())},
        {"its title bar above the top", {120, rcArea.top()}, {120, rcArea.top() + cyTitle}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT, static_cast<DWORD>(c.ptLeft.x()));
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP, static_cast<DWORD>(c.ptLeft.y()));
        CKAssistDlgView& view = Open();
        EXPECT_EQ(view.geometry().topLeft(), c.ptExpected);
        EXPECT_TRUE(rcArea.contains(view.geometry().adjusted(0, -cyTitle, 0, 0))) << "with its title bar";
    }
}

// In each language: the texts from the language library, the title too; the store action and a
// second start find the window by its class, which is the same in every language. (The title
// stayed English, since they looked for the window by its title.)
TEST_F(KAssistDlgView, TheDialogSpeaksEachLanguageAndIsFoundByItsClass)
{
    Store(DocumentWithPageThumbnails(1, 4));
    Store(DocumentWithPageThumbnails(4, 5, 70, 90));
    struct Language {
        const char* pszName;
        const char* pszTitle;
        const char* pszSaveTo;
        const char* pszClose;
        const char* pszPosition;
    };
    const Language aLanguages[] = {
        {"en", "OV Vellora Save-to-File Assistant", "&Save to ...", "&Close", "2 of 2"},
        {"de", "OV Vellora Speicherassistent", "&Speichern unter ...", "S&chließen", "2 von 2"},
        {"fr", "Assistant d'enregistrement OV Vellora", "&Enregistrer sous ...", "&Fermer", "2 sur 2"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        const COrvUiTestLanguage texts("OrvKSTFA", language.pszName);
        CKAssistDlgView& view = Open(true);
        EXPECT_EQ(Control<QPushButton>(IDC_SAVE_TO)->text(), language.pszSaveTo);
        EXPECT_EQ(Control<QPushButton>(IDC_CLOSE)->text(), language.pszClose);
        EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), language.pszPosition);
        EXPECT_EQ(view.windowTitle(), language.pszTitle);
        EXPECT_EQ(FindWindow(STFA_WINDOW_CLASS, nullptr), Window());
        OrvUiTestPng(&view, std::string("assistant-main-") + language.pszName);
    }
}

TEST_F(KAssistDlgView, TheButtonsScrollBarAndFrameReachTheDialog)
{
    for (DWORD i = 0; i < 3; ++i)
        Store(DocumentWithPageThumbnails(1 + i, i));
    Open(true);
    EXPECT_TRUE(Control<QPushButton>(IDC_SAVE_TO)->isDefault());
    auto* pScroll = Control<QScrollBar>(IDC_THUMB_SCROLL);
    struct Case { QAbstractSlider::SliderAction eAction; int iPosition; };
    const Case aCases[] = {
        {QAbstractSlider::SliderSingleStepSub, 1},
        {QAbstractSlider::SliderPageStepSub, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},
        {QAbstractSlider::SliderPageStepAdd, 1},
        {QAbstractSlider::SliderToMaximum, 1},   // no jumps to the ends
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.eAction);
        pScroll->triggerAction(c.eAction);
        EXPECT_EQ(m_pDlg->Position(), c.iPosition);
        EXPECT_EQ(pScroll->value(), c.iPosition);
        EXPECT_EQ(m_pDlg->IndicatorMs(), KASSIST_SHOW_AFTER_SCROLL_MS);
    }
    pScroll->setSliderDown(true);
    pScroll->setSliderPosition(2);
    EXPECT_EQ(m_pDlg->Position(), 1) << "dragging changes nothing";
    pScroll->setSliderDown(false);
    EXPECT_EQ(m_pDlg->Position(), 2) << "letting the thumb go shows its document";

    SendMessage(Window(), WM_TIMER, IDT_POSITION, 0);
    QTest::mouseClick(Control(IDC_THUMB_FRAME), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(Control<QLabel>(IDC_POSITION_INDICATOR)->isVisible());

    QTest::mouseClick(Control<QPushButton>(IDC_INFO), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(IDC_SAVE_TO), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.astrShown, (std::vector<std::string>{"info 3 of 3 (044.KTF)", "save 044.KTF"}));
}

// Close, Escape and the window's close (WM_CLOSE, as another program sends it) all run the exit
// routine; a cancelled question keeps the dialog.
TEST_F(KAssistDlgView, EveryWayOfClosingRunsTheExitRoutine)
{
    Store(DocumentWithPageThumbnails(1, 0));
    Store(DocumentWithPageThumbnails(1, 1));
    SetPromptOnExit(1);
    struct Case { const char* pszName; std::function<void()> fnClose; };
    const Case aCases[] = {
        {"Close", [this] { QTest::mouseClick(Control<QPushButton>(IDC_CLOSE), Qt::LeftButton); }},
        {"Escape", [this] { QTest::keyClick(m_pView.get(), Qt::Key_Escape); }},
        {"WM_CLOSE", [this] { PostMessage(Window(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CKAssistDlgView& view = Open(true);
        view.setGeometry(QRect(QPoint(120, 90), view.size()));
        m_dialogs.astrShown.clear();
        m_dialogs.iUnprocessedAnswer = IDCANCEL;
        c.fnClose();
        EXPECT_TRUE(OrvUiWaitUntil([&] { return m_dialogs.astrShown.size() == 1; }));
        EXPECT_TRUE(view.isVisible()) << "the question was cancelled";
        m_dialogs.iUnprocessedAnswer = UNPROCESSED_KEEP;
        c.fnClose();
        EXPECT_TRUE(OrvUiWaitUntil([&] { return !view.isVisible(); }));
        EXPECT_EQ(m_dialogs.astrShown, (std::vector<std::string>{"unprocessed", "unprocessed"}));
        EXPECT_EQ(view.result(), IDOK);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT), 120u);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP), 90u);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_LAST_THUMB_POS), 1u);
        EXPECT_EQ(QueueListing().size(), 2u);
    }
}

// A queue of many documents is read while the window goes on answering, with the read's progress
// over the frame; the commands wait for the list.
TEST_F(KAssistDlgView, ABigQueueIsReadWhileTheWindowAnswers)
{
    constexpr int DOCUMENTS = 999;   // 000.KTF to 998.KTF, the stored one among them
    const std::string strStored = OrvReadFile(Queued(Store(DocumentWithPageThumbnails(5, 0))));   // five IFDs to read
    for (int i = 0; i < DOCUMENTS; ++i) {
        char szName[16];
        std::snprintf(szName, sizeof szName, "%03d.KTF", i);
        OrvWriteFile(Queued(szName), strStored);
    }
    m_pDlg = std::make_unique<CKAssistDlg>(m_dialogs, true);
    m_pView = std::make_unique<CKAssistDlgView>(*m_pDlg);
    m_pView->SetProgressDelayMs(0);
    m_pView->show();
    ASSERT_TRUE(OrvUiWaitUntil([&] { return m_pDlg->IsReading(); }));

    // Another thread's message is answered while the worker reads.
    std::atomic<bool> bAnswered = false;
    std::thread sender([&, hWnd = Window()] {
        DWORD_PTR dwResult = 0;
        bAnswered = SendMessageTimeout(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &dwResult) != 0;
    });
    bool bAnsweredWhileReading = false;
    bool bProgressShown = false;
    int iProgressMidway = -1;
    bool bPictured = false;
    EXPECT_TRUE(OrvUiWaitUntil([&] {
        if (m_pDlg->IsReading()) {
            bAnsweredWhileReading = bAnsweredWhileReading || bAnswered;
            auto* pProgress = Control<QProgressBar>(IDC_READ_PROGRESS);
            if (pProgress->isVisible()) {
                bProgressShown = true;
                if (pProgress->value() > 0 && pProgress->value() < DOCUMENTS)
                    iProgressMidway = pProgress->value();
            }
            EXPECT_FALSE(Control<QPushButton>(IDC_DELETE)->isEnabled());
            if (iProgressMidway > 0 && !std::exchange(bPictured, true))
                OrvUiTestPng(m_pView.get(), "assistant-reading");
        }
        return ListRead();
    }, 120000));
    sender.join();
    EXPECT_TRUE(bAnsweredWhileReading);
    EXPECT_TRUE(bProgressShown);
    EXPECT_GT(iProgressMidway, 0) << "the read's progress, while it went on";
    EXPECT_FALSE(Control<QProgressBar>(IDC_READ_PROGRESS)->isVisible());
    EXPECT_EQ(m_pDlg->Documents().size(), static_cast<size_t>(DOCUMENTS));
    EXPECT_TRUE(Control<QPushButton>(IDC_DELETE)->isEnabled());
}

// The program OrvKSTFA in a process of its own, beside this one.
class KAssistProgram : public KAssistDlgView {
protected:
    void TearDown() override
    {
        for (const CUniqueHandle& hProgram : m_ahPrograms)
            TerminateProcess(hProgram.Get(), 1);   // one that a failed test left running
        m_ahPrograms.clear();
        KAssistDlgView::TearDown();
    }

    HANDLE Start(const std::vector<std::string>& astrArgs)
    {
        m_ahPrograms.emplace_back(OrvCreateProcess(ActionProgramFolder() + "OrvKSTFA", astrArgs, nullptr, nullptr));
        EXPECT_TRUE(m_ahPrograms.back());
        return m_ahPrograms.back().Get();
    }

    // The program's exit code once it has ended; -1 when it runs on after the time limit.
    static int ExitCode(HANDLE hProgram)
    {
        DWORD dwExitCode = STILL_ACTIVE;
        const bool bEnded = OrvUiWaitUntil(
            [&] { return GetExitCodeProcess(hProgram, &dwExitCode) && dwExitCode != STILL_ACTIVE; }, 60000);
        return bEnded ? static_cast<int>(dwExitCode) : -1;
    }

    int Run(const std::vector<std::string>& astrArgs) { return ExitCode(Start(astrArgs)); }

    // The program's log, in the temporary folder.
    std::string ProgramLog() const { return OrvReadFile(Root() + "tmp/OrvKSTFA.log"); }
    bool ProgramLogHas(const std::string& strText) const
    {
        return ProgramLog().find("  : " + strText + "\n") != std::string::npos;
    }

private:
    std::vector<CUniqueHandle> m_ahPrograms;
};

// The first assistant is this process (its mutex and its window, minimised); the second start,
// whatever its command line, raises it and ends. It finds the first by its window's class: the
// first speaks French here, the second German.
TEST_F(KAssistProgram, ASecondStartBringsTheFirstForwardAndEnds)
{
    COrvKSTFAApp first;
    ASSERT_EQ(first.FirstInstance(), S_OK);
    const COrvUiTestLanguage french("OrvKSTFA", "fr");
    CKAssistDlgView& view = Open();
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", "de");
    view.showMinimized();
    ASSERT_TRUE(OrvUiWaitUntil([&] { return view.isMinimized(); }));
    const std::string strPathToExe = OrvTestReadSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PATH_TO_EXE);
    EXPECT_EQ(Run({"/RegServer"}), 0);
    EXPECT_TRUE(OrvUiWaitUntil([&] { return !view.isMinimized(); }));
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PATH_TO_EXE), strPathToExe)
        << "the second start's command line is not run";
    EXPECT_FALSE(ProgramLogHas("COrvKSTFAApp::InitInstance - Using Internal English Resource"));
}

// The program with "/ViewMostRecent" lists the queue; a document the store action queues from
// this process is listed, and the program, closed by its window, keeps the newest document's
// place.
TEST_F(KAssistProgram, TheProgramListsWhatTheStoreActionQueues)
{
    Store(DocumentWithPageThumbnails(1, 0));
    Store(DocumentWithPageThumbnails(1, 1));
    SetAnnounce(true);
    const HANDLE hProgram = Start({"/ViewMostRecent"});
    HWND hWnd = 0;
    ASSERT_TRUE(OrvUiWaitUntil([&] { return (hWnd = FindWindow(STFA_WINDOW_CLASS, nullptr)) != 0; }));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return ProgramLogHas("CKAssistDlg::OnRefreshDocList - Listed 2 Documents"); }))
        << ProgramLog();
    Store(DocumentWithPageThumbnails(3, 2));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return ProgramLogHas("CKAssistDlg::OnRefreshDocList - Listed 3 Documents"); }));
    ASSERT_TRUE(PostMessage(hWnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(ExitCode(hProgram), 0);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_LAST_THUMB_POS), 2u);
    EXPECT_TRUE(ProgramLogHas("COrvKSTFAApp::InitInstance - Using Internal English Resource"));
    EXPECT_EQ(QueueListing().size(), 3u);
}

// The program on a desktop with a window manager, closed (by Escape) and opened again five times:
// each time its window is where the saved place puts it, and the exit saves that place again, to
// the pixel. (Under icewm the window, run as a modal dialog, was told a place its title bar's
// height too low, and walked down the screen by that at every opening.)
class KAssistProgramOnDesktop : public KAssistProgram, public testing::WithParamInterface<const char*> {};

TEST_P(KAssistProgramOnDesktop, OpensWhereItWasClosedFiveTimesOver)
{
    CDesktop desktop(Root(), GetParam());
    ASSERT_EQ(desktop.Failure(), "");
    CXDisplay& display = desktop.Display();
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT, 120);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP, 90);
    for (int iOpening = 1; iOpening <= 6; ++iOpening) {
        SCOPED_TRACE("opening " + std::to_string(iOpening));
        const HANDLE hProgram = Start({});
        XWindowId window = 0;
        ASSERT_TRUE(OrvEventually(
            [&] { return (window = display.ShownWindow("OV Vellora Save-to-File Assistant")) != 0; }));
        display.Activate(window);
        ASSERT_TRUE(OrvEventually([&] { return display.ActiveWindow() == window; }));
        EXPECT_EQ(display.ClientPlace(window), std::make_pair(120, 90));
        display.Type({"Escape"});   // reaches it after all the window manager told it of its place
        ASSERT_EQ(ExitCode(hProgram), 0);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_LEFT), 120u);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_WND_TOP), 90u);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, KAssistProgramOnDesktop, testing::Values("icewm", "openbox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The registry commands run without a window and tell their outcome by the exit code.
TEST_F(KAssistProgram, TheRegistryCommandsTellTheirOutcome)
{
    EXPECT_EQ(Run({"-UNREGSERVER"}), 0);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_REFRESH_DOC_LIST_MSG), "");
    EXPECT_EQ(Run({"/unregserver"}), 0) << "nothing to delete";
    EXPECT_EQ(Run({"/RegServer"}), 0);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PATH_TO_EXE), ActionProgramFolder() + "OrvKSTFA");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT), 1u);
    // The user's documents folder cannot be made under a file.
    OrvWriteFile(Root() + "file", "");
    setenv("HOME", (Root() + "file/home").c_str(), 1);
    EXPECT_EQ(Run({"/RegServer"}), 1);
}
