#include "broker/views/UnrecoverableErrDlgView.h"

#include <orv/ui/DialogView.h>

#include "broker/BrokerResource.h"
#include "broker/dialogs/UnrecoverableErrDlg.h"

#include <QLabel>

CUnrecoverableErrDlgView::CUnrecoverableErrDlgView(CUnrecoverableErrDlg& dlg) : CBrokerDialogView(dlg.Parent())
{
    dlg.OnInitDialog();
    OrvUiLeaveTheKeyboard(this);   // it comes by itself: a key typed elsewhere must not close it unread
    setWindowTitle(BrokerViewString(IDS_UNRECOVERABLE_CAPTION));
    LayOutError(BrokerViewString(IDS_UNRECOVERABLE_TEXT), dlg.CodeText())->setObjectName("text");
}
