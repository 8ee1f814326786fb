// CUnprocessedDlg: the question at exit while documents are still queued (dialog 139): keep them
// for later, or delete them; with "keep", the user may also ask never to be asked again. Its view
// (UnprocessedDlgView.h) runs it modally and answers what the main dialog does: UNPROCESSED_KEEP,
// UNPROCESSED_DELETE, or IDCANCEL (the program does not end).
#pragma once

#include <orv/platform/Types.h>

constexpr int UNPROCESSED_KEEP = 1;
constexpr int UNPROCESSED_DELETE = 255;

class CUnprocessedDlg {
public:
    enum class EChoice { Keep, Delete };   // radio buttons 1005 and 1006

    explicit CUnprocessedDlg(HWND in_hParent) : m_hParent(in_hParent) {}

    // "Keep" chosen, check box 1007 enabled and clear.
    void OnInitDialog();
    // "Delete" disables and clears the check box; "Keep" enables it.
    void Choose(EChoice in_eChoice);
    // Ignored while the check box is disabled.
    void SetAlwaysKeep(bool in_bAlwaysKeep);
    // With the check box checked, PromptOnExit becomes 0 (a failure to write it is passed over).
    // Answers UNPROCESSED_DELETE or UNPROCESSED_KEEP.
    int OnOk();
    // F1 or a right click on a control.
    void OnHelp(int in_iControlId) const;

    HWND Parent() const { return m_hParent; }
    EChoice Choice() const { return m_eChoice; }
    bool IsAlwaysKeepEnabled() const { return m_eChoice == EChoice::Keep; }
    bool AlwaysKeep() const { return m_bAlwaysKeep; }

private:
    const HWND m_hParent;
    EChoice m_eChoice = EChoice::Keep;
    bool m_bAlwaysKeep = false;   // check box 1007
};
