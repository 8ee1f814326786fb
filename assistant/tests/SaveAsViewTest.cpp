// The save-as flow on the screen (offscreen): Qt's file dialog with one type per formatter, the
// multi-page warning over it, the saving progress; driven as the user does it, in English and in
// German.
#include "assistant/SaveAsUiView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "AssistTestSupport.h"
#include "SaveAsTestSupport.h"
#include "TiffTools.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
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
    const std::unique_ptr<CAssistGerman> pGerman = std::make_unique<CAssistGerman>();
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
