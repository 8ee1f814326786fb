// The dialogs the main dialog opens (IKAssistDialogs), as the program shows them: the assistant's
// own dialogs, the delete question and the unreadable documents' message as message boxes, and the
// save-as flow with Qt's file dialog.
// One for the program's run: it keeps what one save-as request hands to the next.
#pragma once

#include "assistant/KAssistDlg.h"
#include "assistant/SaveAs.h"

class CKAssistDialogs : public IKAssistDialogs {
public:
    void ShowInfo(HWND in_hOwner, const CKTFDoc& in_doc, int in_iCount, int in_iPosition) override;
    bool ConfirmDelete(HWND in_hOwner) override;
    int AskUnprocessed(HWND in_hOwner) override;
    void ShowError(HWND in_hOwner, const std::string& in_strCaption, const std::string& in_strMessage,
                   DWORD in_dwCode) override;
    void ShowAbout(HWND in_hOwner) override;
    HRESULT SaveAs(HWND in_hOwner, CKTFDoc& inout_doc) override;
    void TellUnreadable(HWND in_hOwner, const std::string& in_strMessage) override;

private:
    SaveAsShared m_saveAsShared;
};
