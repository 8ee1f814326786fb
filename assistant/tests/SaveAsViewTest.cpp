// The save-as flow on the screen (offscreen): Qt's file dialog with one type per formatter, the
// multi-page warning over it, the saving progress; driven as the user does it, in English and in
// German.
#include "assistant/SaveAsUiView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "SaveAsTestSupport.h"
#include "TiffTools.h"
#include "assistant/AssistDialogView.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace fixtures;

class SaveAsView : public CSaveAsTest {
protected:
    void SetUp() override
    {
        CSaveAsTest::SetUp();
        OrvUiTestApplication();
    }
};

// The user picks the single-page type for a document of two pages, cancels the warning, presses
// Save again and agrees, never to be asked again: two page files, and the document leaves the
// queue.
TEST_F(SaveAsView, UserSavesPageFilesThroughTheDialog)
{
    const Document document = MakeDocument(2, 9);
    const std::unique_ptr<CKTFDoc> pDoc = Queue(document);
    ASSERT_NE(pDoc, nullptr);
    CSaveAsUiView ui(0);
    int nWarnings = 0;
    OrvUiWhenModal([&](QWidget* pModal) {
        auto* pDialog = qobject_cast<QFileDialog*>(pModal);
        ASSERT_NE(pDialog, nullptr);
        EXPECT_EQ(pDialog->objectName(), CSaveAsUiView::SAVE_DIALOG_NAME);
        EXPECT_EQ(pDialog->windowTitle(), "Save to ...");
        EXPECT_EQ(pDialog->nameFilters(), (QStringList{"Multi-Page TIFF (*.TIF) (*.TIF *.tif)",
                                                       "Adobe Acrobat (*.PDF) (*.PDF *.pdf)",
                                                       "Single-Page TIFF (*.TIF) (*.TIF *.tif)"}));
        EXPECT_EQ(pDialog->directory().absolutePath().toStdString(), m_strOut);
        auto* pName = pDialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(pName, nullptr);
        EXPECT_EQ(pName->text(), "OV Capture 042");
        auto* pTypes = pDialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(pTypes, nullptr);
        EXPECT_EQ(pTypes->currentText(), "Multi-Page TIFF (*.TIF)");
        pTypes->setFocus();
        QTest::keyClick(pTypes, Qt::Key_Down);
        QTest::keyClick(pTypes, Qt::Key_Down);
        EXPECT_EQ(pTypes->currentText(), "Single-Page TIFF (*.TIF)");
        pName->setText("Shown");
        OrvUiTestPng(pDialog, "save-to-dialog-en");

        OrvUiWhenModal([&](QWidget* pWarning) {
            ++nWarnings;
            QTest::mouseClick(OrvUiControl<QPushButton>(pWarning, IDCANCEL), Qt::LeftButton);
        });
        QTest::keyClick(pName, Qt::Key_Return);
        EXPECT_TRUE(pDialog->isVisible()) << "back in the save dialog";
        OrvUiWhenModal([&](QWidget* pWarning) {
            ++nWarnings;
            OrvUiControl<QCheckBox>(pWarning, IDC_MULTI_PAGE_DONT_SHOW)->setChecked(true);
            QTest::mouseClick(OrvUiControl<QPushButton>(pWarning, IDOK), Qt::LeftButton);
        });
        QTest::keyClick(pName, Qt::Key_Return);
    });
    EXPECT_EQ(SaveTo(*pDoc, ui), S_OK);
    EXPECT_EQ(nWarnings, 2);
    ExpectTiffHoldsImages(Out("Shown_1.TIF"), {document.aImages[0]});
    ExpectTiffHoldsImages(Out("Shown_2.TIF"), {document.aImages[1]});
    EXPECT_EQ(QueueListing(), std::set<std::string>{});
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_SEL_FILTER_PLUGIN), "OrvK2TIF.vpi");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE), 0u);
}

TEST_F(SaveAsView, CancelledDialogSavesNothing)
{
    const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(1, 0));
    const COrvUiTestLanguage german("OrvKSTFA", "de");
    CSaveAsUiView ui(0);
    OrvUiWhenModal([](QWidget* pModal) {
        EXPECT_EQ(pModal->windowTitle(), "Speichern unter ...");
        OrvUiTestPng(pModal, "save-to-dialog-de");
        QTest::keyClick(pModal, Qt::Key_Escape);
    });
    EXPECT_EQ(SaveTo(*pDoc, ui), 1);
    EXPECT_EQ(OutListing(), std::set<std::string>{});
    EXPECT_EQ(QueueListing().size(), 1u);
}

// Qt greys Save out, without a word, for a name longer than the folder's file system takes: a line
// under the name says why, and Save on a name too long in bytes only is refused as well.
TEST_F(SaveAsView, NameTooLongToSaveIsExplainedAndRefused)
{
    for (const char* pszLanguage : {"en", "de", "fr"}) {
        SCOPED_TRACE(pszLanguage);
        const std::string strLanguage = pszLanguage;
        const std::unique_ptr<CKTFDoc> pDoc = Queue(MakeDocument(1, 0));
        const COrvUiTestLanguage language("OrvKSTFA", strLanguage);
        CSaveAsUiView ui(0);
        OrvUiWhenModal([&](QWidget* pModal) {
            auto* pName = pModal->findChild<QLineEdit*>("fileNameEdit");
            auto* pReason = pModal->findChild<QLabel*>(CSaveAsUiView::NAME_TOO_LONG_NAME);
            ASSERT_NE(pName, nullptr);
            ASSERT_NE(pReason, nullptr);
            EXPECT_FALSE(pReason->isVisible());
            EXPECT_EQ(pReason->text(), AssistViewString(IDS_NAME_TOO_LONG));
            pName->setText(QString(200, QChar(0xE9)));   // 400 bytes, 200 characters
            EXPECT_TRUE(pReason->isVisible());
            QTest::keyClick(pName, Qt::Key_Return);
            EXPECT_TRUE(pModal->isVisible()) << "refused";
            pName->setText(QString(300, 'x'));
            EXPECT_TRUE(pReason->isVisible());
            OrvUiTestPng(pModal, "save-to-name-too-long-" + strLanguage);
            pName->setText(QString::fromStdString("Short " + strLanguage));
            EXPECT_FALSE(pReason->isVisible());
            QTest::keyClick(pName, Qt::Key_Return);
        });
        EXPECT_EQ(SaveTo(*pDoc, ui), S_OK);
        EXPECT_TRUE(OutListing().contains("Short " + strLanguage + ".TIF"));
    }
}
