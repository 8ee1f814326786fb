/*
 * Initialises the dialog before reading it, then shows its caption as the window title and its
 * message with the code text under IDC_TERMINATED_MESSAGE.
 */
#include "broker/ConnTerminatedDlgView.h"

#include <orv/ui/DialogText.h>

#include "broker/BrokerResource.h"
#include "broker/ConnTerminatedDlg.h"

#include <QLabel>

CConnTerminatedDlgView::CConnTerminatedDlgView(CConnTerminatedDlg& dlg) : CBrokerDialogView(dlg.Parent())
{
    dlg.OnInitDialog();
    setWindowTitle(QString::fromStdString(dlg.Caption()));
    OrvUiSetId(LayOutError(QString::fromStdString(dlg.Message()), dlg.CodeText()), IDC_TERMINATED_MESSAGE);
}
