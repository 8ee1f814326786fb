// What the save-as flow (SaveAs.h) shows the user, behind one seam, so that the flow's logic runs
// without a screen: the save-file dialog with its hook's two notifications, the multi-page warning,
// the error box and the saving progress. The program's is CSaveAsUiView (SaveAsUiView.h, Qt); a
// test scripts its own. The replace question and a formatter's own message are message boxes of
// the layer (orv/platform/MessageBox.h), as every box is.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <vector>

// One file type of the save dialog: a formatter's description ("Multi-Page TIFF (*.TIF)") and the
// extension of its files, without the dot.
struct SaveAsFileType {
    std::string strDescription;
    std::string strExtension;
};

// How the save dialog opens. File types count from 1, as the dialog's file-type index does.
struct SaveDialogSetup {
    std::string strTitle;
    std::vector<SaveAsFileType> aTypes;
    size_t iType = 1;            // the type chosen at first
    std::string strFolder;       // the folder shown at first
    std::string strFileName;     // the name proposed
};

// The save dialog's hook: what the flow decides while the dialog is open.
class ISaveDialogHook {
public:
    // The user chose another file type (from 1).
    virtual void OnTypeChange(size_t iType) = 0;
    // The user pressed Save on a file name; false keeps the dialog open.
    virtual bool OnFileOk() = 0;

protected:
    ~ISaveDialogHook() = default;
};

class ISaveAsUi {
public:
    // Runs the save dialog modally, without asking before a file is replaced and without adding an
    // extension. True with the path accepted and the file type (from 1) it was accepted with;
    // false when the user cancelled.
    virtual bool RunSaveDialog(const SaveDialogSetup& setup, ISaveDialogHook& hook, std::string& out_strPath,
                               size_t& out_iType) = 0;
    // The multi-page warning (MultiPageWarnDlg.h), over the save dialog: IDOK or IDCANCEL.
    virtual int MultiPageWarning() = 0;
    // The error box (ErrorBox.h).
    virtual void ErrorBox(const std::string& strCaption, const std::string& strMessage, DWORD dwCode) = 0;
    // The saving progress dialog (SavingDlg.h), centred on the main dialog's position indicator;
    // returns once it has ended itself.
    virtual void SavingProgress() = 0;

protected:
    ~ISaveAsUi() = default;
};
