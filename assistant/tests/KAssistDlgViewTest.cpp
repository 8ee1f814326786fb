// The main dialog on the screen (offscreen): what it draws, compared with the thumbnails that
// libtiff finds in the queued files; its buttons, scroll bar, indicator and window wired to the
// dialog; a long read that leaves the window answering; its pictures.
#include "assistant/KAssistDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "KAssistTestSupport.h"
#include "TiffTools.h"
#include "assistant/AssistSettings.h"
#include "assistant/KAssistDlg.h"
#include "assistant/AssistResource.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

using namespace fixtures;

namespace {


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

    // The dialog shown, once its first list is read.
    CKAssistDlgView& Open(bool bViewMostRecent = false)
    {
        m_pView.reset();
        m_pDlg = std::make_unique<CKAssistDlg>(m_dialogs, bViewMostRecent);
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
// pixel as the queued file holds it, in a white outline with the outlines of its further pages
// and, with several pages, the marker; Delete takes one file and one place away.
TEST_F(KAssistDlgView, FiveQueuedDocumentsShowTheirThumbnails)
{
    struct Shape { DWORD nPages; WORD wWidth, wHeight; };
    const Shape aQueued[] = {{1, 62, 80}, {3, 62, 80}, {2, 80, 62}, {5, 48, 64}, {1, 70, 90}};
    std::vector<std::string> astrNames;
    for (DWORD i = 0; i < std::size(aQueued); ++i)
        astrNames.push_back(Store(DocumentWithPageThumbnails(aQueued[i].nPages, i, aQueued[i].wWidth,
                                                             aQueued[i].wHeight)));
    CKAssistDlgView& view = Open();
    ASSERT_EQ(m_pDlg->Documents().size(), 5u);
    auto* pScroll = Control<QScrollBar>(IDC_THUMB_SCROLL);
    EXPECT_EQ(pScroll->maximum(), 4);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(astrNames[i]);
        EXPECT_EQ(m_pDlg->Position(), i);
        EXPECT_EQ(pScroll->value(), i);
        EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), QString("%1 of 5").arg(i + 1));
        const QImage frame = Control(IDC_THUMB_FRAME)->grab().toImage();
        const QRect rcArea = view.FrameArea();
        const KAssistDrawing drawing =
            m_pDlg->Drawing({rcArea.left(), rcArea.top(), rcArea.right() + 1, rcArea.bottom() + 1});
        ASSERT_TRUE(drawing.bThumbnail);
        const GreyImage stored = StoredThumbnail(Queued(astrNames[i]));
        EXPECT_EQ(stored.dwWidth, aQueued[i].wWidth);
        EXPECT_TRUE(Drawn(frame, drawing.ptThumbnail, stored.dwWidth, stored.dwHeight) == stored);
        // The first page's outline, one pixel round the thumbnail.
        EXPECT_EQ(frame.pixel(drawing.ptThumbnail.x - 1, drawing.ptThumbnail.y - 1) & RGB_MASK, 0x010101u);
        EXPECT_EQ(frame.pixel(drawing.ptThumbnail.x + static_cast<int>(stored.dwWidth),
                              drawing.ptThumbnail.y + static_cast<int>(stored.dwHeight)) & RGB_MASK, 0x010101u);
        EXPECT_EQ(drawing.bMultiPage, aQueued[i].nPages > 1);
        if (drawing.bMultiPage) {
            EXPECT_EQ(frame.pixel(drawing.ptMarker.x + 3, drawing.ptMarker.y + 3) & RGB_MASK, 0x404048u)
                << "the marker's nearer sheet";
        }
        if (i == 1)
            OrvUiTestPng(&view, "assistant-main");
        pScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    EXPECT_EQ(m_pDlg->Position(), 4) << "the last stays the last";

    QTest::mouseClick(Control<QPushButton>(IDC_DELETE), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.astrShown.back(), "confirm");
    EXPECT_EQ(m_pDlg->Documents().size(), 4u);
    EXPECT_EQ(pScroll->maximum(), 3);
    EXPECT_FALSE(std::filesystem::exists(Queued(astrNames[4])));
    EXPECT_EQ(QueueListing().size(), 4u);
    EXPECT_EQ(Control<QLabel>(IDC_POSITION_INDICATOR)->text(), "4 of 4");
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
    EXPECT_EQ(FindWindow(nullptr, "OV Vellora Save-to-File Assistant"), Window());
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
        view.move(120, 90);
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
