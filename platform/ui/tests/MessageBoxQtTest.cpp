// MessageBox with an application object: a Qt box with the type's buttons; and the headless back
// end for code that runs without one.
#include <orv/platform/MessageBox.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <thread>

namespace {

using CMessageBoxQt = COrvUiTest;

// The buttons of the box, by their answers, in their order on the box.
QStringList ButtonIds(QMessageBox* pBox)
{
    QStringList astrIds;
    for (QAbstractButton* pButton : pBox->buttons())
        astrIds << pButton->objectName();
    // Sorting as strings makes the comparison independent of the order the box lays its buttons
    // out in. "2" < "6" < "7".
    astrIds.sort();
    return astrIds;
}

} // namespace

TEST_F(CMessageBoxQt, ShowsTheTypesButtonsIconAndDefaultAndAnswersTheOneClicked)
{
    QWidget owner;
    owner.show();
    // The Qt widget's handle stands in for a Win32 owner window. The box is expected to become a
    // child of that same widget.
    const HWND hwndOwner = OrvUiWindowHandle(&owner);
    // The callback must be registered before the call at 86. MessageBox does not return until a
    // button on the box is pressed.
    OrvUiWhenModal([&](QWidget* pModal) {
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->parentWidget(), &owner);
        EXPECT_EQ(pBox->windowTitle(), "Delete Confirmation");
        EXPECT_EQ(pBox->text(), "Are you sure you want to delete the current document?");
        EXPECT_EQ(pBox->icon(), QMessageBox::Question);
        // The object names are the Win32 answer values: IDCANCEL 2, IDYES 6, IDNO 7.
        EXPECT_EQ(ButtonIds(pBox), (QStringList{"2", "6", "7"}));
        // MB_DEFBUTTON2 picks the second button of Yes/No/Cancel, which is No (7).
        EXPECT_EQ(pBox->defaultButton()->objectName(), "7");
        OrvUiTestPng(pBox, "messagebox-yes-no-cancel");
        // Clicking button "6" is what makes MessageBox return IDYES below.
        QTest::mouseClick(pBox->findChild<QPushButton*>("6"), Qt::LeftButton);
    });
    EXPECT_EQ(MessageBox(hwndOwner, "Are you sure you want to delete the current document?", "Delete Confirmation",
                         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDYES);
    EXPECT_TRUE(OrvUiLastBoxes().empty()) << "the headless back end saw nothing";
}

TEST_F(CMessageBoxQt, EscapeAnswersCancelOrTheOnlyButton)
{
    struct Case { UINT uType; int iAnswer; };
    // Escape gives IDCANCEL when the box has a Cancel button. A box with only OK gives IDOK.
    for (const Case& c : {Case{MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL}, Case{MB_OK | MB_ICONERROR, IDOK},
                          Case{MB_RETRYCANCEL, IDCANCEL}}) {
        SCOPED_TRACE(c.uType);
        OrvUiWhenModal([](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Escape); });
        EXPECT_EQ(MessageBox(0, "Unable to complete operation", "OV Vellora I/O Broker", c.uType), c.iAnswer);
    }
}

TEST_F(CMessageBoxQt, WorkersBoxIsShownByTheGuiThread)
{
    // "4" is IDRETRY, the answer expected at 110.
    OrvUiWhenModal([](QWidget* pModal) { QTest::mouseClick(pModal->findChild<QPushButton*>("4"), Qt::LeftButton); });
    int iAnswer = 0;
    // The box is requested from a second thread. The test thread waits for the answer while the
    // modal callback clicks Retry, and joins only once iAnswer is set.
    std::thread worker([&] { iAnswer = MessageBox(0, "Retry?", "Worker", MB_RETRYCANCEL); });
    ASSERT_TRUE(OrvUiWaitUntil([&] { return iAnswer != 0; }));
    worker.join();
    EXPECT_EQ(iAnswer, IDRETRY);
}

TEST_F(CMessageBoxQt, HeadlessBackEndAnswersWhatTheTestScripted)
{
    // Clearing the back end returns the Qt one, so it can be put back at 119. Later calls in this
    // test then go to the headless back end.
    const OrvMessageBoxBackEnd pfnQt = OrvUiSetBackEnd(nullptr);
    ASSERT_NE(pfnQt, nullptr) << "the application object installed its own";
    // The scripted IDNO is what the headless MessageBox returns. The box's caption is also
    // recorded in OrvUiLastBoxes.
    OrvUiScriptAnswer(IDNO);
    EXPECT_EQ(MessageBox(0, "Keep the documents?", "Unprocessed Documents", MB_YESNO), IDNO);
    OrvUiSetBackEnd(pfnQt);
    ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
    EXPECT_EQ(OrvUiLastBoxes()[0].strCaption, "Unprocessed Documents");
    // With the Qt back end restored, this type is expected to return 0 at once. No modal callback
    // is set up for it.
    EXPECT_EQ(MessageBox(0, "text", "caption", 0x7), 0) << "an unknown set of buttons shows nothing";
}
