// CCloseSignals: the signals that ask a program to end, as the broker's main window takes them.
// SIGTERM (logout, shutdown, kill), SIGINT (Ctrl+C) and SIGHUP (its terminal gone) each become a
// WM_CLOSE, so that the broker ends as when it is closed: a transfer in progress is cancelled and
// its session ended with the action plug-in, the plug-ins unloaded and the port released, rather
// than everything stopping at once.
//
// A signal handler may do next to nothing safely: it writes a byte to a pipe whose other end the
// GUI thread watches. One object per process, from the main window's creation to its end; the
// signals get their default action back when it goes. GUI thread only.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <QObject>

class QSocketNotifier;

class CCloseSignals : public QObject {
    Q_OBJECT

public:
    explicit CCloseSignals(HWND hWnd);
    ~CCloseSignals() override;
    CCloseSignals(const CCloseSignals&) = delete;
    CCloseSignals& operator=(const CCloseSignals&) = delete;

    // Whether the signals are caught: the pipe and the handlers are in place.
    bool IsCatching() const { return m_pNotifier != nullptr; }

private slots:
    void OnSignal();

private:
    const HWND m_hWnd;
    CUniqueFd m_fdRead;    // the GUI thread's end
    CUniqueFd m_fdWrite;   // the handler's end
    QSocketNotifier* m_pNotifier = nullptr;   // child of this object
};
