// The fixture of every test with widgets: COrvTest's fresh installation root, and the process's
// application object (COrvUiApplication, on the offscreen platform unless QT_QPA_PLATFORM names
// another), made by the first such test and kept for the others of the binary.
//
//     class CAssistView : public COrvUiTest {};
//     TEST_F(CAssistView, ShowsTheNewestDocument)
//     {
//         CKAssistDlgView view(dlg);
//         OrvUiTestPng(&view, "assistant");                 // a picture of it, in one line
//         QTest::mouseClick(OrvUiControl<QPushButton>(&view, 1008), Qt::LeftButton);
//         ...
//     }
#pragma once

#include <orv/platform/Module.h>
#include <orv/testing/OrvTest.h>

#include <QString>

#include <functional>
#include <string>

class QMenu;
class QWidget;

class COrvUiTest : public COrvTest {
protected:
    void SetUp() override;
};

// Makes the process's application object if no test has made it yet, for fixtures with another
// base (one that starts programs, say).
void OrvUiTestApplication();

// Renders the widget to "<name>.png" in $ORV_TEST_PNG_DIR when that is set (to keep and look at
// the pictures), else in the test's root; fails the test when it cannot, and answers the path.
QString OrvUiTestPng(QWidget* pWidget, const std::string& strName);

// Runs fnAct on the next modal dialog once it is shown (a message box, a DoModal dialog), from
// inside its own loop; fnAct must end it (click a button). Call it before the code that opens the
// dialog.
void OrvUiWhenModal(std::function<void(QWidget* pModal)> fnAct);

// The popup menu that is shown (OrvUiTrackPopupMenu's), or null.
QMenu* OrvUiShownMenu();

// Processes events until fnDone answers true; false when iTimeoutMs passed first.
bool OrvUiWaitUntil(const std::function<bool()>& fnDone, int iTimeoutMs = 10000);

// A program's texts in a language while the object lives, as its start-up sets them up: its
// language library ("<title>_<language>.so" in the folder <language> beside the test program) as
// the test program's resource module, Qt's own texts and dates in the language, and the
// registry's "Language" for the plug-ins it loads. "en" leaves the program's own texts.
//
//     for (const char* pszLanguage : {"en", "de", "fr"}) {
//         const COrvUiTestLanguage language("OrvKUtil", pszLanguage);
//         ...
class COrvUiTestLanguage {
public:
    COrvUiTestLanguage(const std::string& strTitle, const std::string& strLanguage);
    ~COrvUiTestLanguage();
    COrvUiTestLanguage(const COrvUiTestLanguage&) = delete;
    COrvUiTestLanguage& operator=(const COrvUiTestLanguage&) = delete;

private:
    HMODULE m_hLibrary = nullptr;
};
