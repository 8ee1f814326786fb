// How an upload session (CObxUpldSess) reports its progress: a dialog per session, opened at the
// session header, told what it shows after every change and closed when the session ends. The
// broker's main window owns the dialogs and shows them (ProgressDlgView.h); the session only
// reports. The user's Cancel there closes the dialog and tells the main window, which cancels the
// transfer; what the session reports for a dialog that has gone is ignored.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// What the progress dialog shows.
struct UploadProgress {
    std::string strCaption;       // "Connecting ...", then "Receiving ..."
    std::string strDocument;      // static 1000: "Document %d of %d; Page %d of %d"
    std::string strDestination;   // static 1001: "To: " and the document's name
    int iPos = 0;                 // progress bar 1003, 0 to iRange
    int iRange = 100;             // the bar's end; a session's own from its header on (ObxUpldSess.h)

    bool operator==(const UploadProgress&) const = default;
};

class IUploadProgress {
public:
    // A new dialog showing in_progress: its window, never the number of another; 0 when it could
    // not be made.
    virtual HWND OpenProgress(const UploadProgress& in_progress) = 0;
    // The dialog shows in_progress now.
    virtual void ShowProgress(HWND in_hDialog, const UploadProgress& in_progress) = 0;
    virtual void CloseProgress(HWND in_hDialog) = 0;

protected:
    ~IUploadProgress() = default;
};
