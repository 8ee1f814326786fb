// What the main dialog's tests share: a queue filled by the store action (driven as the broker
// drives it, in this process or in another), the settings the assistant reads, the dialog's
// window, and dialogs without a screen.
#pragma once

#include <orv/platform/Types.h>

#include "SaveAsTestSupport.h"
#include "ThumbnailTestSupport.h"
#include "assistant/KAssistDlg.h"
#include "assistant/UnprocessedDlg.h"

#include <functional>
#include <string>
#include <vector>

// The fixture: a whole installation (CSaveAsTest) with the window at (40, 40), no question at exit,
// and the list opening on the first document.
class CKAssistTest : public CSaveAsTest {
protected:
    void SetUp() override;

    // Queues the document as the broker's session would; its file name. With the assistant's
    // announcement on, the store action then finds the assistant's window and posts it a refresh.
    std::string Store(const fixtures::Document& document) const;
    // A document of nPages (DocumentWithPageThumbnails) queued by the store action in a process of
    // its own (StoreSession), waited for with fnWaitUntil (which keeps this process's messages
    // going: PumpUntil, or OrvUiWaitUntil with a screen); its exit code, 0 once it is queued.
    using FnWaitUntil = bool (*)(const std::function<bool()>& fnDone, int iTimeoutMs);
    int StoreInAnotherProcess(DWORD nPages, DWORD dwSeed, FnWaitUntil fnWaitUntil) const;

    void SetAnnounce(bool bAnnounce) const;
    void SetPromptOnExit(DWORD dwPrompt) const;
    void SetLastThumbPos(DWORD dwPosition) const;
    // The next document the store action queues gets this number.
    void SetNextNumber(DWORD dwNumber) const;
};

// The main dialog's window: a window of the layer, of the assistant's class and title, whose
// messages go to the dialog.
class CKAssistWindow {
public:
    explicit CKAssistWindow(CKAssistDlg& dlg);
    ~CKAssistWindow();
    CKAssistWindow(const CKAssistWindow&) = delete;
    CKAssistWindow& operator=(const CKAssistWindow&) = delete;

    HWND Get() const { return m_hWnd; }
    // Whether WM_CLOSE reached it.
    bool IsCloseAsked() const { return m_bCloseAsked; }

private:
    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;

    CKAssistDlg& m_dlg;
    HWND m_hWnd = 0;
    bool m_bCloseAsked = false;
};

// Dispatches the thread's messages until fnDone answers true; false after iTimeoutMs.
bool PumpUntil(const std::function<bool()>& fnDone, int iTimeoutMs = 10000);

// The dialogs without a screen: each call is recorded and answered as scripted; a dialog may run
// something while it is "up" (fnWhileUp), as the user's time in front of it.
class CScriptedDialogs : public IKAssistDialogs {
public:
    struct Error {
        std::string strCaption;
        std::string strMessage;
        DWORD dwCode;
    };

    void ShowInfo(HWND in_hOwner, const CKTFDoc& in_doc, int in_iCount, int in_iPosition) override;
    bool ConfirmDelete(HWND in_hOwner) override;
    int AskUnprocessed(HWND in_hOwner) override;
    void ShowError(HWND in_hOwner, const std::string& in_strCaption, const std::string& in_strMessage,
                   DWORD in_dwCode) override;
    void ShowAbout(HWND in_hOwner) override;
    HRESULT SaveAs(HWND in_hOwner, CKTFDoc& inout_doc) override;
    void TellUnreadable(HWND in_hOwner, const std::string& in_strMessage) override;

    bool bConfirmDelete = true;
    int iUnprocessedAnswer = UNPROCESSED_KEEP;
    HRESULT hrSaveAs = S_OK;
    std::function<void()> fnWhileUp;

    // What was shown: "info 2 of 5 (003.KTF)", "confirm", "unprocessed", "about", "save 003.KTF",
    // "unreadable".
    std::vector<std::string> astrShown;
    std::vector<Error> aErrors;
    std::vector<std::string> astrUnreadable;   // the unreadable documents' messages

private:
    void Up(const std::string& strWhat);
};
