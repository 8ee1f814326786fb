// A plug-in with a settings panel (VpiPanelTest.vpi), for the tests of hosts that place plug-in
// panels in their pages. Asked for a panel, VpiCustomInit makes it inside the page whose window
// the host handed over (or without a parent, for a host that places it later) and hands back the
// panel's window; the panel's check box posts the settings-modified message to the page on every
// change; VpiCustomUninit destroys the panel, before the library can be unloaded. Its texts come
// from its string table, or from its language library.
#include "plugin/tests/VpiPanelPlugIn.h"

#include <orv/platform/StringTable.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "common/HelpResDll.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

ORV_LOG_MODULE_TEXT("VPIPANEL.VPI");
ORV_STRING_TABLE({
    {VPI_PANEL_IDS_RETAIN, "&Retain multipage groupings"},
});

namespace {

QPointer<QWidget> g_pPanel;   // the page may delete it first

QWidget* MakePanel(QWidget* pPage)
{
    auto* pPanel = new QWidget(pPage);
    auto* pRetain = new QCheckBox(pPanel);
    OrvUiSetId(pRetain, VPI_PANEL_IDC_RETAIN);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->addWidget(pRetain);
    static const OrvUiText TEXTS[] = {{VPI_PANEL_IDC_RETAIN, VPI_PANEL_IDS_RETAIN}};
    OrvUiLoadTexts(pPanel, AfxGetResourceHandle(), TEXTS);
    const UINT uModified = RegisterWindowMessage(VPI_PANEL_MODIFIED_MSG);
    QObject::connect(pRetain, &QCheckBox::toggled, pPanel, [pPanel, uModified] {
        if (QWidget* pParent = pPanel->parentWidget())
            PostMessage(OrvUiWindowHandle(pParent), uModified, 0, 0);
    });
    return pPanel;
}

} // namespace

BOOL VpiCustomExitInstance()
{
    HelpResDllAfxUnload();
    return TRUE;
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    if (!VpiIsLanguage(inout_pInit->in_dwLanguage))
        return VPI_E_INVALID_ARG;
    inout_pInit->out_dwPlugInType = VPI_PLUGIN_TYPE_ACTION;
    inout_pInit->out_dwMultiPage = 1;
    if (inout_pInit->in_dwCreatePanel != 1)
        return S_OK;
    QWidget* pPage = OrvUiWidget(inout_pInit->in_pParentWnd);
    if (inout_pInit->in_pParentWnd != 0 && pPage == nullptr)
        return VPI_E_INVALID_ARG;   // not a window of this process's widgets
    g_pPanel = MakePanel(pPage);
    inout_pInit->out_pPanel = OrvUiWindowHandle(g_pPanel);
    return inout_pInit->out_pPanel != 0 ? S_OK : VPI_E_FAILED;
}

HRESULT VpiCustomUninit()
{
    delete g_pPanel;   // now: its code goes with the library
    return S_OK;
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo*) { return S_OK; }
HRESULT VpiCustomAddPage(VpiSdkAddPageInfo*) { return S_OK; }
HRESULT VpiCustomEndDocument(HRESULT) { return S_OK; }
