/*
 * Backs the widget tests with one application object per process, PNG pictures of widgets, helpers
 * that act on modal dialogs or wait on conditions, and a scoped switch of the program's language.
 * OrvUiWhenModal and OrvUiWaitUntil both need Qt's event loop to run, either in a modal dialog's
 * loop or in the wait's own processEvents.
 */
#include <orv/ui/testing/UiTest.h>

#include <orv/platform/Folders.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/Application.h>
#include <orv/ui/Render.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* LANGUAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";

} // namespace

// Fontconfig keeps a cache for the life of the process that the leak checker reports at its end;
// it is not the project's. (Exported: the sanitizer's run-time looks it up by name.)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

void COrvUiTest::SetUp()
{
    COrvTest::SetUp();
    OrvUiTestApplication();
}

void OrvUiTestApplication()
{
    // The application lives as long as the process: Qt cannot make a second one.
    static int s_argc = 1;
    static char s_szProgram[] = "OrvUiTest";
    static char* s_argv[] = {s_szProgram, nullptr};
    static COrvUiApplication* s_pApp = nullptr;
    if (s_pApp == nullptr) {
        // The last argument 0 means a QT_QPA_PLATFORM already in the environment wins. The
        // variable has to be set before the application object exists.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Never deleted. argc and argv are static because QApplication keeps referring to them for
        // its whole life.
        s_pApp = new COrvUiApplication(s_argc, s_argv);
    }
}

QString OrvUiTestPng(QWidget* pWidget, const std::string& strName)
{
    const char* pszFolder = std::getenv("ORV_TEST_PNG_DIR");
    if (pszFolder == nullptr || *pszFolder == '\0')
        pszFolder = std::getenv("ORV_ROOT");   // set by COrvTest
    // With ORV_TEST_PNG_DIR unset and ORV_ROOT "/tmp/r", the name "assistant" gives
    // "/tmp/r/assistant.png"; with neither set it gives "./assistant.png".
    const QString strPath = QString::fromStdString(std::string(pszFolder != nullptr ? pszFolder : ".") + '/' + strName + ".png");
    EXPECT_TRUE(OrvUiRenderToPng(pWidget, strPath)) << strPath.toStdString();
    return strPath;
}

void OrvUiWhenModal(std::function<void(QWidget* pModal)> fnAct)
{
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    // Polls every 10 ms in whichever loop runs, the dialog's exec loop included. The timer stops
    // before fnAct runs, so a loop nested inside fnAct cannot tick it again and act twice.
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fnAct = std::move(fnAct)] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible())
            return;
        pTimer->stop();
        pTimer->deleteLater();
        fnAct(pModal);
    });
    pTimer->start();
}

bool OrvUiWaitUntil(const std::function<bool()>& fnDone, int iTimeoutMs)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    while (!fnDone()) {
        if (deadline.hasExpired())
            return false;
        // Blocks at most 10 ms waiting for events, so fnDone and the deadline are checked again
        // even when nothing arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

QMenu* OrvUiShownMenu()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pMenu = qobject_cast<QMenu*>(pWidget); pMenu != nullptr && pMenu->isVisible())
            return pMenu;
    }
    return nullptr;
}

COrvUiTestLanguage::COrvUiTestLanguage(const std::string& strTitle, const std::string& strLanguage)
{
    // Loads nothing, so m_hLibrary stays null and the destructor does nothing.
    if (strLanguage == "en")
        return;
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // The folder "/opt/t/" with title "OrvKUtil" and language "de" gives
    // "/opt/t/de/OrvKUtil_de.so". No separator is added after the folder.
    const std::string strLibrary = strFolder + strLanguage + "/" + strTitle + "_" + strLanguage + ".so";
    m_hLibrary = LoadLibrary(strLibrary.c_str());
    EXPECT_NE(m_hLibrary, nullptr) << strLibrary;
    AfxSetResourceHandle(m_hLibrary);
    EXPECT_TRUE(OrvUiUseLanguage(strLanguage.c_str()));
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language", strLanguage);
}

COrvUiTestLanguage::~COrvUiTestLanguage()
{
    if (m_hLibrary == nullptr)
        return;
    // Undoes the constructor's steps in reverse order. The resource handle is cleared before the
    // library it points into is freed.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language", "");
    OrvUiUseLanguage("");
    AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hLibrary);
}
