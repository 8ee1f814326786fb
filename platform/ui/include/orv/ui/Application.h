// The application object of every program with windows: a QApplication that also runs the layer's
// window messages and shows the layer's message boxes.
//
//     int main(int argc, char** argv)
//     {
//         COrvUiApplication app(argc, argv);
//         CMainFrameView view;   // its windows get their messages inside app.exec()
//         return app.exec();
//     }
//
// While it lives, on the thread that made it (the GUI thread):
// - the thread's window messages (posted, sent from other threads and processes, timers) are
//   dispatched inside Qt's event loop, nested loops (QDialog::exec, message boxes) included;
//   WM_QUIT (PostQuitMessage) ends every running loop, and exec() answers its exit code;
// - MessageBox shows a Qt box, from any thread (a worker's box waits for the GUI thread); the
//   headless back end answers again once the object is gone;
// - every top-level window (Qt::Window or Qt::Dialog) gets a window handle when first shown
//   (WidgetWindow.h), so FindWindow finds it by its title;
// - every top-level window laid out in a column or a grid (a dialog, a message box) is kept at
//   least as wide as its title needs, so that a window manager shows the title whole.
// One per process, made before any widget: plug-ins use their host's (qApp) and never make one.
#pragma once

#include <orv/platform/MessageBox.h>

#include <QApplication>
#include <QLocale>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTranslator;

// Whether windows can be shown: a desktop's display, or a platform named for Qt (offscreen in
// tests). A program whose modes also run without a window asks it before it makes its
// application object, which cannot be made without one.
bool OrvUiHasDisplay() noexcept;

// Whether a person sees the windows shown: false without an application object and on the
// platforms that draw nowhere (offscreen, minimal), as the tests and the demo run the programs.
bool OrvUiWindowsSeen() noexcept;

// The running application object's UseLanguage, for a program that has one; false without.
bool OrvUiUseLanguage(const char* pszLanguage);

class COrvUiApplication : public QApplication {
public:
    // Throws std::system_error when the thread's message queue cannot be made.
    COrvUiApplication(int& argc, char** argv);
    ~COrvUiApplication() override;

    // Qt's own texts (a file dialog's labels, the standard buttons) in the language of the
    // program's language library ("de"), from Qt's translations, and the dates Qt writes in it
    // (the user's own locale stays where it speaks the language); "" gives both back. False, with
    // English texts, when Qt has no translation for the language.
    bool UseLanguage(const QString& strLanguage);

private:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void DispatchMessages() noexcept;

    std::unique_ptr<QSocketNotifier> m_pQueueNotifier;   // the thread's message queue
    std::unique_ptr<QTranslator> m_pQtTranslator;        // installed while it exists
    std::optional<QLocale> m_localeBefore;               // while the default is the language's
    OrvMessageBoxBackEnd m_pfnPreviousBackEnd;           // restored on destruction
};
