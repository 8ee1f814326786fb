// The benchmark's action plug-in: takes every session, document and page and keeps nothing, so that
// a run measures the receive path alone. The custom functions not here are the skeleton's defaults.
#include "common/HelpResDll.h"
#include "common/HelpWc1.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"

ORV_LOG_MODULE_TEXT("ORVNULLACT");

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
    HelpMbsToWcs(inout_pInit->out_wszDescription, "Discard", VPI_DESCRIPTION_CCH);
    inout_pInit->out_wszFileExtension[0] = u'\0';
    return S_OK;
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo*)
{
    return S_OK;
}

HRESULT VpiCustomAddPage(VpiSdkAddPageInfo*)
{
    return S_OK;
}

HRESULT VpiCustomEndDocument(HRESULT)
{
    return S_OK;
}
