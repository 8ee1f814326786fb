#include "broker/views/ConnTerminatedDlgView.h"

#include <orv/ui/DialogText.h>
#include <orv/ui/DialogView.h>

#include "broker/BrokerResource.h"
#include "broker/dialogs/ConnTerminatedDlg.h"

#include <QLabel>

CConnTerminatedDlgView::CConnTerminatedDlgView(CConnTerminatedDlg& dlg)
    : CBrokerDialogView(dlg.Parent()), m_pMessage(LayOutError({}, {})),
      m_pCode(OrvUiControl<QLabel>(this, IDC_ERROR_CODE))
{
    OrvUiSetId(m_pMessage, IDC_TERMINATED_MESSAGE);
    OrvUiLeaveTheKeyboard(this);   // it comes by itself: a key typed elsewhere must not close it unread
    Show(dlg);
}

void CConnTerminatedDlgView::Show(CConnTerminatedDlg& dlg)
{
    dlg.OnInitDialog();
    setWindowTitle(QString::fromStdString(dlg.Caption()));
    m_pMessage->setText(QString::fromStdString(dlg.Message()));
    m_pCode->setText(QString::fromStdString(dlg.CodeText()));
    if (isVisible())
        adjustSize();   // the new reason may take more lines
}
