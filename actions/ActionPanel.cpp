#include "actions/ActionPanel.h"

#include <orv/ui/WidgetWindow.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

void ActionCreatePanel(VpiSdkInitInfo* inout_pInit, const std::function<QWidget*(QWidget* pParent)>& fnMake,
                       QPointer<QWidget>& out_pPanel)
{
    QWidget* pPage = OrvUiWidget(inout_pInit->in_pParentWnd);
    if (inout_pInit->in_pParentWnd != 0 && pPage == nullptr) {
        LogErrorDev("VpiCustom--VpiCustomInit - CPlugInUI.Create Failed");   // no window of this process
        ThrowHr(VPI_E_FAILED);
    }
    out_pPanel = fnMake(pPage);
    inout_pInit->out_pPanel = OrvUiWindowHandle(out_pPanel);
    if (inout_pInit->out_pPanel == 0) {
        LogErrorDev("VpiCustom--VpiCustomInit - CPlugInUI.Create Failed");
        ThrowHr(VPI_E_FAILED);
    }
}
