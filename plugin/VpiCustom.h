// The VpiCustom layer: the fifteen functions each plug-in supplies and only the plug-in skeleton
// calls. The skeleton checks state and arguments first, so the layer sees the initialisation,
// begin, page and settings calls only in order; it sees every end call (with VPI_E_INVALID_STATE
// as the status when the call came out of order) and every uninitialise call.
//
// What every layer must do: VpiCustomInitInstance sets up the log (LogInit) and the language
// resources (HelpResDllAfxLoad) and answers FALSE when the log cannot be set up, which refuses the
// library's load; VpiCustomInit checks in_dwLanguage against the five VpiLanguage values (else
// VPI_E_INVALID_ARG), fills the plug-in type, the multi-page flag, the description (from its
// string table), for formatters the file extension, and creates its settings panel when asked;
// VpiCustomUninit destroys the panel; the end calls discard unfinished output when their status
// is a failure.
//
// The functions stay inside the plug-in's module (hidden); a failure they raise as an exception
// is caught by the skeleton.
//
// The skeleton supplies those marked "default" (VpiCustomDefaults.cpp): VpiCustomInitInstance
// calls VpiCustomStartUp, the others answer S_OK and do nothing. A layer that defines one of them
// replaces the default.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "plugin/VpiSdk.h"

BOOL VpiCustomInitInstance(HINSTANCE in_hInstance);   // default
BOOL VpiCustomExitInstance();
HRESULT VpiCustomDllRegisterServer();     // default
HRESULT VpiCustomDllUnregisterServer();   // default
// 0 or VPI_E_DECLINED: initialised.
HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit);
HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession);   // default
// May rewrite inout_wszDocumentName with the name it actually uses.
HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument);
HRESULT VpiCustomAddPage(VpiSdkAddPageInfo* in_pAddPage);
// Status 0, or a failure: discard the document (the session's unfinished output). A failure to
// end a document ended with status 0 reaches the host; otherwise the result is only logged.
HRESULT VpiCustomEndDocument(HRESULT in_hrStatus);
HRESULT VpiCustomEndSession(HRESULT in_hrStatus);   // default
HRESULT VpiCustomOnApply();       // default
HRESULT VpiCustomOnCancel();      // default
HRESULT VpiCustomOnOk();          // default
HRESULT VpiCustomOnTrayIcon();    // default
HRESULT VpiCustomUninit();        // default

// The start-up the layers share (the default VpiCustomInitInstance): the log set up for the plug-in
// and its language library loaded (its texts then come from there, else from the plug-in itself),
// which is logged. FALSE when the log cannot be set up. The layer's VpiCustomExitInstance unloads
// the language library (HelpResDllAfxUnload).
BOOL VpiCustomStartUp(HINSTANCE in_hInstance);
