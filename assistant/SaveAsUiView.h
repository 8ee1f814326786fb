// What the save-as flow shows, on the screen (SaveAsUi.h): Qt's own file dialog (not the desktop's,
// so that it works wherever Qt runs and its OK can be refused) with one file type per formatter,
// and the assistant's dialogs. One per request, or one for the program's run.
//
//     CSaveAsUiView ui(hMainWnd);
//     CSaveAs saveAs(hMainWnd, &doc, shared, ui);
#pragma once

#include <orv/platform/Types.h>

#include "assistant/SaveAsUi.h"

class QWidget;

class CSaveAsUiView : public ISaveAsUi {
public:
    // hOwner: the main dialog, which owns the dialogs; the saving progress is centred on its
    // position indicator.
    explicit CSaveAsUiView(HWND hOwner) : m_hOwner(hOwner) {}

    bool RunSaveDialog(const SaveDialogSetup& setup, ISaveDialogHook& hook, std::string& out_strPath,
                       size_t& out_iType) override;
    int MultiPageWarning() override;
    void ErrorBox(const std::string& strCaption, const std::string& strMessage, DWORD dwCode) override;
    void SavingProgress() override;

    // The save dialog's object name, by which tests find it, and its line's that says a name is
    // too long.
    static constexpr const char* SAVE_DIALOG_NAME = "SaveToDialog";
    static constexpr const char* NAME_TOO_LONG_NAME = "NameTooLong";

private:
    const HWND m_hOwner;
    QWidget* m_pSaveDialog = nullptr;   // while the save dialog runs: the warning's parent
};
