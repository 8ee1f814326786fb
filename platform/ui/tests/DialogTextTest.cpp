// Controls found by identifier and given their texts from a module's string table.
#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "tests/SampleStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using CDialogText = COrvUiTest;

// Each kind of control that shows a text, and one without.
struct CDialog : QWidget {
    // A group box with id 1000 holds a column of six controls with ids 1001 to 1006. The combo
    // box, 1006, is the one control without a text of its own.
    CDialog()
    {
        auto* pGroup = new QGroupBox(this);
        OrvUiSetId(pGroup, 1000);
        auto* pLayout = new QVBoxLayout(pGroup);
        // The controls are made without a parent; addWidget reparents each to pGroup, which then
        // owns them.
        for (auto [pControl, iId] : std::initializer_list<std::pair<QWidget*, int>>{
                 {new QLabel, 1001}, {new QPushButton, 1002}, {new QCheckBox, 1003},
                 {new QLineEdit, 1004}, {new QPlainTextEdit, 1005}, {new QComboBox, 1006}}) {
            OrvUiSetId(pControl, iId);
            pLayout->addWidget(pControl);
        }
    }
};

} // namespace

TEST_F(CDialogText, EveryKindOfControlTakesItsTextFromTheTable)
{
    CDialog dialog;
    // Each entry pairs a control id with a string id. 1006 has no entry because a combo box has no
    // text to set.
    const OrvUiText aTexts[] = {
        {1000, IDS_SAMPLE_GROUP}, {1001, IDS_SAMPLE_INTRO}, {1002, IDS_SAMPLE_NEXT},
        {1003, IDS_SAMPLE_RETAIN}, {1004, IDS_SAMPLE_NAME}, {1005, IDS_SAMPLE_CONFIRM},
    };
    // Reads the strings from this test binary's own string table.
    EXPECT_TRUE(OrvUiLoadTexts(&dialog, OrvThisModule(), aTexts));
    EXPECT_EQ(OrvUiControl<QGroupBox>(&dialog, 1000)->title(), "Automatic Save-to-File");
    EXPECT_EQ(OrvUiControl<QLabel>(&dialog, 1001)->text(),
              "This wizard sets up the connection to your OV Vellora appliance.\n\nClick Next to continue.")
        << "Windows line ends become Qt's";
    EXPECT_EQ(OrvUiControl<QPushButton>(&dialog, 1002)->text(), "&Next >");
    EXPECT_EQ(OrvUiControl<QCheckBox>(&dialog, 1003)->text(), "&Retain multipage groupings");
    EXPECT_EQ(OrvUiControl<QLineEdit>(&dialog, 1004)->text(), "&Name:");
    // A plain text edit shows the string as its content, not as a label.
    EXPECT_EQ(OrvUiControl<QPlainTextEdit>(&dialog, 1005)->toPlainText(),
              "You can change the settings you just made by opening the OV Vellora Utility.");
}

TEST_F(CDialogText, ReportsWhatItCouldNotSetAndSetsTheRest)
{
    struct Case { const char* pszName; int iControlId; UINT uStringId; };
    // Each case puts one pair that cannot be set before a good one. The result must be false, yet
    // button 1002 must still get its text.
    const Case aCases[] = {
        {"no such control", 1999, IDS_SAMPLE_NAME},
        {"no such string", 1001, 9999},
        {"a control without a text", 1006, IDS_SAMPLE_NAME},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A fresh dialog for each case, so the Back text cannot be left over from an earlier case.
        CDialog dialog;
        const OrvUiText aTexts[] = {{c.iControlId, c.uStringId}, {1002, IDS_SAMPLE_BACK}};
        EXPECT_FALSE(OrvUiLoadTexts(&dialog, OrvThisModule(), aTexts));
        EXPECT_EQ(OrvUiControl<QPushButton>(&dialog, 1002)->text(), "< &Back");
    }
    // A null module has no table, so the answer is an empty string and not an error.
    EXPECT_EQ(OrvUiLoadString(nullptr, IDS_SAMPLE_NAME), "") << "a module without a table";
}

TEST_F(CDialogText, LanguageLibraryGivesItsOwnTexts)
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // The German library from the folder "de" beside the test program answers the same string id
    // with its own text.
    const HMODULE hGerman = LoadLibrary((strFolder + "de/UiTests_de.so").c_str());
    ASSERT_NE(hGerman, nullptr);
    EXPECT_EQ(OrvUiLoadString(hGerman, IDS_SAMPLE_PROGRESS), "Empfang läuft ...") << "UTF-8 kept";
    EXPECT_EQ(OrvUiLoadString(OrvThisModule(), IDS_SAMPLE_PROGRESS), "Receiving ...");
    // Freed only after both strings have been loaded.
    FreeLibrary(hGerman);
}
