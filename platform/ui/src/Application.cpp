/*
 * Runs the layer's message queue inside the Qt event loop. A socket notifier on the queue's
 * descriptor calls DispatchMessages whenever messages wait, and WM_QUIT ends every loop of the
 * thread. An event filter on the application itself watches every widget's Show and
 * WindowTitleChange, so window records and title fitting follow the widgets. While the application
 * lives, MessageBox goes to the Qt back end and the language chosen with UseLanguage sets the
 * default locale and Qt's translator; the destructor undoes all three.
 */
#include <orv/ui/Application.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

#include "UiInternal.h"

#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <cstdlib>
#include <system_error>

namespace orv::ui {

// True only while an application exists and the caller is on that application's thread; before the
// application is made, or after it is gone, every thread answers false.
bool IsGuiThread() noexcept
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    return pApp != nullptr && QThread::currentThread() == pApp->thread();
}

} // namespace orv::ui

bool OrvUiHasDisplay() noexcept
{
    // Any of these set to a non-empty value counts as a display, even QT_QPA_PLATFORM naming
    // offscreen; a variable set to an empty string counts as unset.
    for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* const pszValue = std::getenv(pszName);
        if (pszValue != nullptr && *pszValue != '\0')
            return true;
    }
    return false;
}

bool OrvUiWindowsSeen() noexcept
{
    if (QGuiApplication::instance() == nullptr)
        return false;
    const QString strPlatform = QGuiApplication::platformName();
    // Without a GUI application nothing is seen; with one, only the offscreen and minimal
    // platforms answer false.
    return strPlatform != "offscreen" && strPlatform != "minimal";
}

bool OrvUiUseLanguage(const char* pszLanguage)
{
    auto* pApplication = dynamic_cast<COrvUiApplication*>(QCoreApplication::instance());
    // False when no application runs or it is not a COrvUiApplication, as well as when the
    // language fails to load.
    return pApplication != nullptr && pApplication->UseLanguage(QString::fromUtf8(pszLanguage));
}

COrvUiApplication::COrvUiApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    const int fdQueue = OrvGetMessageQueueFd();
    // A missing queue descriptor ends construction with a std::system_error carrying the last
    // error, since without it no message would ever be dispatched.
    if (fdQueue < 0)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "OrvGetMessageQueueFd");
    // The descriptor stays readable while anything waits, so every activation empties the queue.
    m_pQueueNotifier = std::make_unique<QSocketNotifier>(fdQueue, QSocketNotifier::Read);
    connect(m_pQueueNotifier.get(), &QSocketNotifier::activated, this, [this] { DispatchMessages(); });
    // Installed on the application, the filter sees the events of every object of the thread, not
    // just this one's.
    installEventFilter(this);
    // The back end in force before is kept so that the destructor can put it back.
    m_pfnPreviousBackEnd = OrvUiSetBackEnd(orv::ui::QtMessageBox);
}

COrvUiApplication::~COrvUiApplication()
{
    // The language is dropped first, so the locale and translator are restored before the back end
    // and the filter go.
    UseLanguage("");
    OrvUiSetBackEnd(m_pfnPreviousBackEnd);
    removeEventFilter(this);
}

bool COrvUiApplication::UseLanguage(const QString& strLanguage)
{
    // Each call first undoes the previous language, so languages never stack; an empty name only
    // undoes.
    if (m_pQtTranslator) {
        removeTranslator(m_pQtTranslator.get());
        m_pQtTranslator.reset();
    }
    if (m_localeBefore) {
        QLocale::setDefault(*m_localeBefore);
        m_localeBefore.reset();
    }
    if (strLanguage.isEmpty())
        return true;
    const QLocale language(strLanguage);
    // The default locale changes only for a real language that differs from the current one.
    // Example: "de" under an English default makes German the default and remembers English; "en"
    // there leaves the locale alone and only loads the translator.
    if (language.language() != QLocale::C && language.language() != QLocale().language()) {
        m_localeBefore = QLocale();
        QLocale::setDefault(language);
    }
    auto pTranslator = std::make_unique<QTranslator>();
    // The translator is installed only once it has loaded; after a failed load no Qt translator is
    // installed.
    if (!pTranslator->load("qtbase_" + strLanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installTranslator(pTranslator.get());
    m_pQtTranslator = std::move(pTranslator);
    return true;
}

bool COrvUiApplication::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Show || pEvent->type() == QEvent::WindowTitleChange) {
        if (pWatched->isWidgetType()) {
            auto* pWidget = static_cast<QWidget*>(pWatched);
            const bool bShow = pEvent->type() == QEvent::Show;
            if (bShow)
                orv::ui::OnWidgetShown(pWidget);
            else
                orv::ui::OnWidgetTitleChanged(pWidget);
            // A window shown again by the window system (restored) keeps the size it has.
            const Qt::WindowType eType = pWidget->windowType();
            // Only top-level windows and dialogs have titles to fit. A show that comes from the
            // window system (a restore) is treated as a change, so the window is not resized as on
            // its first showing.
            if (eType == Qt::Window || eType == Qt::Dialog)
                orv::ui::FitTitle(pWidget, bShow && !pEvent->spontaneous() ? orv::ui::ETitleFit::Showing
                                                                            : orv::ui::ETitleFit::Changed);
        }
    }
    // The event is always handed on to the base class's filter and never swallowed here.
    return QApplication::eventFilter(pWatched, pEvent);
}

void COrvUiApplication::DispatchMessages() noexcept
{
    // A procedure may open a nested loop (a dialog, a message box): that loop comes back here for
    // the messages that arrive meanwhile, as a modal loop of the layer would.
    MSG msg;
    // Drains everything queued, not just one message per activation.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Messages behind WM_QUIT stay in the queue; its wParam becomes the loop's exit code.
            QCoreApplication::exit(static_cast<int>(msg.wParam));   // ends every loop of the thread
            return;
        }
        DispatchMessage(&msg);
    }
}
