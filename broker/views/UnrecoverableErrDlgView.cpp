#include "broker/views/UnrecoverableErrDlgView.h"

#include "broker/BrokerResource.h"
#include "broker/dialogs/UnrecoverableErrDlg.h"

#include <QLabel>

CUnrecoverableErrDlgView::CUnrecoverableErrDlgView(CUnrecoverableErrDlg& dlg) : CBrokerDialogView(dlg.Parent())
{
    dlg.OnInitDialog();
    setWindowTitle(BrokerViewString(IDS_UNRECOVERABLE_CAPTION));
    LayOutError(BrokerViewString(IDS_UNRECOVERABLE_TEXT), dlg.CodeText())->setObjectName("text");
}
