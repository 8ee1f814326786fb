// CKAssistDlg: the Save-to-File Assistant's main dialog (dialog 140), without any widget (its view
// is KAssistDlgView.h). It lists the documents the store action queued, sorted by name, shows one
// at a time (its thumbnail, the outlines of its further pages, "2 of 5" for a moment) and runs
// the commands on it: Save to, Info, Delete. It is the program's main window for its whole run:
// the store action and a second start of the program find it by its title, and the store action
// posts it the refresh message after every document it queues.
//
// Refreshes read the queue on a worker thread, so that a big queue keeps the window responsive;
// the list shown stays as it was until the new one is read, and the commands on a document wait
// for it. A refresh that arrives while a command's dialog is up (Save to, Info, Delete, or the
// question at exit) or while the queue is read is deferred: one refresh that shows the newest
// document follows. So the question at exit deletes, when asked to, only the documents that were
// listed when it opened.
//
// The queue is outside input: only names a store action writes (three digits, a dot, the queue's
// extension in any case) are listed, and a file that cannot be read is left out and left alone;
// after each refresh that finds such files the user is told how many there are and where.
// A document is deleted only while the assistant holds it to itself (OrvLockFileExclusive), so a
// document the store action is still writing is never deleted.
//
// States: created -> OnInitDialog (settings read; the first refresh posted, or the error box and
// a close posted) -> running: idle, busy (a command's dialog is up), reading (the queue is read),
// or both -> OnOk answered true: ended (refreshes are ignored).
//
// User-interface thread only; the worker reads files and posts to the dialog's window.
#pragma once

#include <orv/platform/Types.h>

#include "assistant/KTFDoc.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The refresh message's lParam that shows the newest document.
constexpr LPARAM KASSIST_SHOW_NEWEST = 0xFFFF;

// What the main dialog asks of the user interface beyond its own window; each is modal over it.
class IKAssistDialogs {
public:
    // The document information dialog of the document at iPosition (from 0) of iCount.
    virtual void ShowInfo(HWND in_hOwner, const CKTFDoc& in_doc, int in_iCount, int in_iPosition) = 0;
    // "Are you sure you want to delete the current document?", with the exclamation beep: true for OK.
    virtual bool ConfirmDelete(HWND in_hOwner) = 0;
    // The unprocessed-documents question: UNPROCESSED_KEEP, UNPROCESSED_DELETE, or IDCANCEL (stay
    // open).
    virtual int AskUnprocessed(HWND in_hOwner) = 0;
    // The error box with its caption, message and code.
    virtual void ShowError(HWND in_hOwner, const std::string& in_strCaption, const std::string& in_strMessage,
                           DWORD in_dwCode) = 0;
    virtual void ShowAbout(HWND in_hOwner) = 0;
    // The save-as flow for the document: 0 once it is saved (it is then deleted from the queue).
    virtual HRESULT SaveAs(HWND in_hOwner, CKTFDoc& inout_doc) = 0;
    // The message that queued documents cannot be read, with the assistant's title and the
    // exclamation icon.
    virtual void TellUnreadable(HWND in_hOwner, const std::string& in_strMessage) = 0;

protected:
    ~IKAssistDialogs() = default;
};

struct POINT {
    LONG x;
    LONG y;
    bool operator==(const POINT&) const = default;
};

// The settings read at start: the store action's queue, the assistant's own.
struct KAssistSettings {
    std::string strQueue;            // SelSavePath of the store action: the queue folder
    std::string strExtension;        // STFAExtension: the queued files' extension
    std::string strHelpFile;         // PathToHelp
    std::string strRefreshMessage;   // RefreshDocListMsg: the refresh message's name
    DWORD dwLastThumbPos = 0;        // the position at start
    DWORD dwWndTop = 0;
    DWORD dwWndLeft = 0;
    DWORD dwPromptOnExit = 0;        // 1: ask at exit while documents are listed
};

// What a read of the queue finds: the documents it lists, sorted by name ignoring case, and how many
// queued files hold a document that cannot be read (damaged ones; not those still being written,
// gone meanwhile, or empty).
struct KAssistQueue {
    std::vector<CKTFDoc> aDocs;
    size_t nUnreadable = 0;
};

// The message for nUnreadable documents that cannot be read in the queue folder.
std::string KAssistUnreadableText(size_t nUnreadable, const std::string& strQueue);

// Where the window goes: the place given, or (40, 40) when its top-left corner is not on the
// desktop (which may be the union of several screens).
POINT KAssistWindowPlace(POINT in_ptTopLeft, const RECT& in_rcDesktop);

// Where a window of that rectangle goes so that it lies on a screen: moved the least way into the
// available area of the screen it overlaps most, or of the nearest when it overlaps none (the
// first on a tie: give the primary screen first). The left and top edges stay on the screen when
// the window is larger than it. Without screens the window stays.
POINT KAssistOnScreen(const RECT& in_rcWindow, std::span<const RECT> in_arcScreens);

// What the frame shows of the current document, in the frame's coordinates: the outlines of
// pages 1 to 5 (empty for pages that are not there; drawn from the last to the first), the
// thumbnail's top-left corner and the multi-page marker's.
struct KAssistDrawing {
    bool bThumbnail = false;   // nothing is drawn but the background without one
    bool bMultiPage = false;   // the further pages' outlines and the marker are drawn
    RECT arcPages[CKTFDoc::FRAME_PAGES] = {};
    POINT ptThumbnail = {};
    POINT ptMarker = {};
};

// The scroll bar's requests (WM_HSCROLL).
enum class EKAssistScroll { eLineLeft, eLineRight, ePageLeft, ePageRight, eThumbPosition, eThumbTrack, eLeft,
                            eRight, eEndScroll };

// The position indicator's durations, ms.
constexpr UINT KASSIST_SHOW_AFTER_REFRESH_MS = 1000;
constexpr UINT KASSIST_SHOW_AFTER_SCROLL_MS = 750;
// The indicator's timer.
constexpr UINT_PTR IDT_POSITION = 324;

class CKAssistDlg {
public:
    // in_bViewMostRecent: started with "/ViewMostRecent", the newest document is shown first.
    CKAssistDlg(IKAssistDialogs& in_dialogs, bool in_bViewMostRecent);
    ~CKAssistDlg();   // stops a read that is still going
    CKAssistDlg(const CKAssistDlg&) = delete;
    CKAssistDlg& operator=(const CKAssistDlg&) = delete;

    // Once the dialog has its window: reads the settings, registers the refresh message and posts
    // it to the window (the newest document, or LastThumbPos). A failure shows "Program Error -
    // Unable to Start" with its code and posts WM_CLOSE to the window.
    HRESULT OnInitDialog(HWND in_hWnd);
    // A message of the dialog's window; false for one the window's default handles.
    bool OnWindowMessage(UINT in_uMsg, WPARAM in_wParam, LPARAM in_lParam);

    // Rebuilds the list and shows the document at in_lParam: KASSIST_SHOW_NEWEST the last, one
    // beyond the last the first. Deferred while busy or reading.
    void OnRefreshDocList(LPARAM in_lParam);
    void OnHScroll(EKAssistScroll in_eCode, int in_iThumbPosition = 0);
    // A click inside the frame: the position for a moment.
    void OnFrameClick();
    void OnTimer(UINT_PTR in_nIDEvent);
    // A command of the window's menu (the low four bits are ignored): the about box, or a refresh
    // that shows the first document.
    void OnSysCommand(UINT in_nID);
    void OnSaveTo();
    void OnInfo();
    void OnDelete();
    // F1 or a right click on a control (0: the dialog).
    void OnHelp(int in_iControlId) const;
    // Close, the window's close button and Escape: saves the window's place (in_ptTopLeft, put
    // back on the desktop in_rcDesktop) and the position, asks about the documents still queued
    // when PromptOnExit says so and deletes them when told. True when the dialog ends; false when
    // the question was cancelled.
    bool OnOk(POINT in_ptTopLeft, const RECT& in_rcDesktop);

    // Called after every change that the view shows.
    void SetChangedCallback(std::function<void()> in_fnChanged) { m_fnChanged = std::move(in_fnChanged); }

    HWND Window() const { return m_hWnd; }
    const KAssistSettings& Settings() const { return m_settings; }
    UINT RefreshMessage() const { return m_uRefreshMessage; }
    const std::vector<CKTFDoc>& Documents() const { return m_aDocs; }
    int Position() const { return m_iPosition; }
    int ScrollMax() const { return m_iScrollMax; }
    bool IsBusy() const { return m_bBusy; }
    bool IsRefreshPending() const { return m_bRefreshPending; }
    bool IsEnded() const { return m_bEnded; }
    // Save to, Info and Delete: enabled while a document is listed and the queue is not being read.
    bool AreCommandsEnabled() const { return !m_aDocs.empty() && !IsReading(); }
    // Save to is the default button while documents are listed, Close otherwise.
    bool IsSaveDefault() const { return !m_aDocs.empty(); }

    // The queue is being read: of how many documents, how many are read.
    bool IsReading() const { return m_reader.joinable(); }
    size_t ReadTotal() const { return m_nReadTotal.load(std::memory_order_relaxed); }
    size_t ReadDone() const { return m_nReadDone.load(std::memory_order_relaxed); }

    // The position indicator: shown with its text, hidden by the window's timer IDT_POSITION after
    // IndicatorMs.
    bool IsIndicatorShown() const { return m_bIndicatorShown; }
    const std::string& IndicatorText() const { return m_strIndicator; }
    UINT IndicatorMs() const { return m_uIndicatorMs; }

    // The document whose thumbnail is shown; null with none.
    const CKTFDoc* Shown() const;
    // What the frame of that size shows of it.
    KAssistDrawing Drawing(const RECT& in_rcFrame) const;

    // The documents of the queue that the assistant lists, sorted by name ignoring case, none from
    // a queue that is not the user's (one of the user's is made the user's alone first); every
    // one read (in_fnProgress, so that the reading can be told of progress or stopped: false stops,
    // and nothing is found).
    // Callable from any thread.
    static KAssistQueue ReadQueue(const std::string& in_strQueue, const std::string& in_strExtension,
                                  const std::function<bool(size_t nDone, size_t nTotal)>& in_fnProgress);

private:
    class CBusy;

    HRESULT GetRegSettings();
    void StartReading(LPARAM lParam);
    void StopReading();
    void OnReadDone();
    void ApplyList(std::vector<CKTFDoc> aDocs, LPARAM lParam);
    void TellUnreadable(size_t nUnreadable);
    void SetDocumentsPresent();
    void UpdateThumbnail();
    void ShowPosition(UINT uDurationMs);
    void PostPendingRefresh();
    void OnButtonDelete();
    HRESULT SavePlacement(POINT ptTopLeft) const;
    void Changed() const;

    IKAssistDialogs& m_dialogs;
    const bool m_bViewMostRecent;
    HWND m_hWnd = 0;
    KAssistSettings m_settings;
    UINT m_uRefreshMessage = 0;
    std::vector<CKTFDoc> m_aDocs;      // sorted by file name, ignoring case
    int m_iPosition = 0;               // the current document
    int m_iScrollMax = 0;              // count - 1, or 0 for none
    int m_iShown = -1;                 // the document whose thumbnail is shown, -1 for none
    bool m_bBusy = false;              // a command's dialog is up
    bool m_bRefreshPending = false;    // a refresh arrived while busy or reading
    bool m_bEnded = false;
    bool m_bIndicatorShown = false;
    std::string m_strIndicator;
    UINT m_uIndicatorMs = 0;
    std::function<void()> m_fnChanged;

    // The worker that reads the queue: started by a refresh, joined when it has posted its end.
    std::thread m_reader;
    LPARAM m_lReadPosition = 0;                // where the read's list opens; set before the start
    std::atomic<bool> m_bStopRead{false};
    std::atomic<size_t> m_nReadTotal{0};
    std::atomic<size_t> m_nReadDone{0};
    std::atomic<bool> m_bProgressPosted{false};   // a progress message is on its way
    std::mutex m_mutexRead;
    KAssistQueue m_readQueue;                  // what the read found; m_mutexRead
};
