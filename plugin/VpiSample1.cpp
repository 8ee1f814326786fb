// The entry points every plug-in exports, as the skeleton implements them: state and argument
// checks, then the hand-over to the plug-in's VpiCustom layer. Linked into each plug-in, so each
// loaded plug-in keeps its own state. A host calls one plug-in from one thread at a time, so the
// state needs no lock. The plug-in's texts come from its own resource module whatever the host's
// is (each module keeps its own, StringTable.h), so the entry points need not switch it.
//
// States (g_eState) and the calls that move between them:
//   0 uninitialised  -- VpiSdkInit (0 or VPI_E_DECLINED) -->      1
//   1 initialised    -- VpiSdkBeginSession -->                    2
//   2 in session     -- VpiSdkBeginDocument (documents left) -->  3
//   3 in document    -- VpiSdkEndDocument -->                     2
//   2 or 3           -- VpiSdkEndSession -->                      1
//   any              -- VpiSdkUninit -->                          0
// Any other call is refused with VPI_E_INVALID_STATE and changes nothing. The end calls always
// reach the custom layer (with VPI_E_INVALID_STATE as the status when out of order), but only
// ever lower the state: an end call out of order must not make an uninitialised plug-in accept
// sessions or documents.
#include "plugin/VpiSdk.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "plugin/VpiCustom.h"

#include <cstring>

namespace {

enum EVpiState : int { eUninitialised = 0, eInitialised = 1, eInSession = 2, eInDocument = 3 };

// The skeleton's state; module data, one copy per loaded plug-in.
EVpiState g_eState = eUninitialised;
VpiSdkBeginSessionInfo g_beginSession{};     // the session record as accepted
VpiSdkBeginDocumentInfo g_beginDocument{};   // the document record as the custom layer left it
DWORD g_dwDocumentsLeft = 0;                 // set at the session's start, less one per document
DWORD g_dwPagesLeft = 0;                     // set at the document's start, less one per page

void LeaveDocument()
{
    g_beginDocument = {};
    g_dwPagesLeft = 0;
}

void LeaveSession()
{
    LeaveDocument();
    g_beginSession = {};
    g_dwDocumentsLeft = 0;
}

// The body of the four notifications from the host's settings (VpiSdkOnApply ...): valid only
// while initialised; the custom call's result is returned, a failure also logged.
HRESULT Notify(const char* pszEntryPoint, const char* pszCustom, HRESULT (*pfnCustom)()) noexcept
{
    try {
        if (g_eState != eInitialised) {
            LogErrorDev("VpiSample1--%s - Invalid g_eState = %i", pszEntryPoint, static_cast<int>(g_eState));
            ThrowHr(VPI_E_INVALID_STATE);
        }
        const HRESULT hr = pfnCustom();
        if (FAILED(hr))
            LogErrorDev("VpiSample1--%s - %s Failed = %lXh", pszEntryPoint, pszCustom, UL(static_cast<DWORD>(hr)));
        return LastHrSet(hr);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("VpiSample1--%s - Unexpected Exception", pszEntryPoint);
        return LastHrSet(VPI_E_UNEXPECTED);
    }
}

} // namespace

HRESULT VpiSdkInit(VpiSdkInitInfo* inout_pInit) noexcept
{
    return RunHr("VpiSample1--VpiSdkInit - Unexpected Exception", [&] {
        if (g_eState != eUninitialised) {
            LogErrorDev("VpiSample1--VpiSdkInit - Invalid g_eState = %i", static_cast<int>(g_eState));
            ThrowHr(VPI_E_INVALID_STATE);
        }
        if (inout_pInit == nullptr) {
            LogErrorDev("VpiSample1--VpiSdkInit - Invalid inout_pInit");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (inout_pInit->in_dwSize < VPI_INIT_INFO_SIZE) {
            LogErrorDev("VpiSample1--VpiSdkInit - Invalid in_dwSize = %lu",
                        static_cast<unsigned long>(inout_pInit->in_dwSize));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        inout_pInit->out_dwReserved1 = 1;
        inout_pInit->out_dwReserved2 = 0;
        inout_pInit->out_dwPlugInType = 0;
        inout_pInit->out_dwMultiPage = 0;
        inout_pInit->out_dwSessionOption = 0;
        inout_pInit->out_wszDescription[0] = u'\0';
        inout_pInit->out_wszFileExtension[0] = u'\0';
        inout_pInit->out_pPanel = 0;
        const HRESULT hr = VpiCustomInit(inout_pInit);
        if (hr != S_OK && hr != VPI_E_DECLINED) {
            LogErrorDev("VpiSample1--VpiSdkInit - VpiCustomInit Failed = %lXh", UL(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        g_eState = eInitialised;
        return LastHrSet(hr);
    }, VPI_E_UNEXPECTED);
}

HRESULT VpiSdkBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession) noexcept
{
    return RunHr("VpiSample1--VpiSdkBeginSession - Unexpected Exception", [&] {
        if (g_eState != eInitialised) {
            LogErrorDev("VpiSample1--VpiSdkBeginSession - Invalid g_eState = %i", static_cast<int>(g_eState));
            ThrowHr(VPI_E_INVALID_STATE);
        }
        if (in_pBeginSession == nullptr) {
            LogErrorDev("VpiSample1--VpiSdkBeginSession - Invalid in_pBeginSession");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pBeginSession->in_dwSize < VPI_BEGIN_SESSION_INFO_SIZE) {
            LogErrorDev("VpiSample1--VpiSdkBeginSession - Invalid in_dwSize = %lu",
                        static_cast<unsigned long>(in_pBeginSession->in_dwSize));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pBeginSession->in_dwTotalDocuments == 0) {
            LogErrorDev("VpiSample1--VpiSdkBeginSession - Invalid in_dwTotalDocuments = %lu",
                        static_cast<unsigned long>(in_pBeginSession->in_dwTotalDocuments));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const HRESULT hr = VpiCustomBeginSession(in_pBeginSession);
        if (FAILED(hr)) {
            LogErrorDev("VpiSample1--VpiSdkBeginSession - VpiCustomBeginSession Failed = %lXh",
                        UL(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        std::memcpy(&g_beginSession, in_pBeginSession, sizeof g_beginSession);
        g_dwDocumentsLeft = in_pBeginSession->in_dwTotalDocuments;
        g_eState = eInSession;
        return LastHrSet(hr);
    }, VPI_E_UNEXPECTED);
}

HRESULT VpiSdkBeginDocument(VpiSdkBeginDocumentInfo* in_pBeginDocument) noexcept
{
    return RunHr("VpiSample1--VpiSdkBeginDocument - Unexpected Exception", [&] {
        if (g_eState != eInSession) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Invalid g_eState = %i", static_cast<int>(g_eState));
            ThrowHr(VPI_E_INVALID_STATE);
        }
        if (g_dwDocumentsLeft == 0) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Too Many Documents");
            ThrowHr(VPI_E_INVALID_STATE);
        }
        if (in_pBeginDocument == nullptr) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Invalid in_pBeginDocument");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pBeginDocument->in_dwSize < VPI_BEGIN_DOCUMENT_INFO_SIZE) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Invalid in_dwSize = %lu",
                        static_cast<unsigned long>(in_pBeginDocument->in_dwSize));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pBeginDocument->in_dwTotalPages == 0) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Invalid in_dwTotalPages = %lu",
                        static_cast<unsigned long>(in_pBeginDocument->in_dwTotalPages));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pBeginDocument->in_dwTotalBytes == 0) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Invalid in_dwTotalBytes = %lu",
                        static_cast<unsigned long>(in_pBeginDocument->in_dwTotalBytes));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pBeginDocument->inout_wszDocumentName[0] == u'\0') {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - Invalid Empty inout_wszDocumentName");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const HRESULT hr = VpiCustomBeginDocument(in_pBeginDocument);
        if (FAILED(hr)) {
            LogErrorDev("VpiSample1--VpiSdkBeginDocument - VpiCustomBeginDocument Failed = %lXh",
                        UL(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        std::memcpy(&g_beginDocument, in_pBeginDocument, sizeof g_beginDocument);
        g_dwPagesLeft = in_pBeginDocument->in_dwTotalPages;
        g_eState = eInDocument;
        return LastHrSet(hr);
    }, VPI_E_UNEXPECTED);
}

HRESULT VpiSdkAddPage(VpiSdkAddPageInfo* in_pAddPage) noexcept
{
    return RunHr("VpiSample1--VpiSdkAddPage - Unexpected Exception", [&] {
        if (g_eState != eInDocument) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Invalid g_eState = %i", static_cast<int>(g_eState));
            ThrowHr(VPI_E_INVALID_STATE);
        }
        if (g_dwPagesLeft == 0) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Too Many Pages");
            ThrowHr(VPI_E_INVALID_STATE);
        }
        if (in_pAddPage == nullptr) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Invalid in_pAddPage");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pAddPage->in_dwSize < VPI_ADD_PAGE_INFO_SIZE) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Invalid in_dwSize = %lu",
                        static_cast<unsigned long>(in_pAddPage->in_dwSize));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pAddPage->in_dwTotalBytes == 0) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Invalid in_dwTotalBytes = %lu",
                        static_cast<unsigned long>(in_pAddPage->in_dwTotalBytes));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (in_pAddPage->in_dwPageFormat != VPI_PAGE_FORMAT_TIFF) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Invalid in_dwPageFormat = %lu",
                        static_cast<unsigned long>(in_pAddPage->in_dwPageFormat));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        // A page without its bytes would make every custom layer read through a null pointer.
        if (in_pAddPage->in_pbyPageData == nullptr) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - Invalid in_pAddPage Data");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const HRESULT hr = VpiCustomAddPage(in_pAddPage);
        if (FAILED(hr)) {
            LogErrorDev("VpiSample1--VpiSdkAddPage - VpiCustomAddPage Failed = %lXh", UL(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        --g_dwPagesLeft;
        return LastHrSet(hr);
    }, VPI_E_UNEXPECTED);
}

HRESULT VpiSdkEndDocument(HRESULT in_hrStatus) noexcept
{
    HRESULT hrStatus = in_hrStatus;
    HRESULT hrResult = S_OK;
    try {
        if (g_eState != eInDocument) {
            LogErrorDev("VpiSample1--VpiSdkEndDocument - Invalid g_eState = %i", static_cast<int>(g_eState));
            hrStatus = hrResult = VPI_E_INVALID_STATE;
        } else if (g_dwPagesLeft > 0) {
            LogWarningDev("VpiSample1--VpiSdkEndDocument - Did Not Process %lu Pages - Canceling",
                          static_cast<unsigned long>(g_dwPagesLeft));
            if (hrStatus == S_OK)
                hrStatus = hrResult = VPI_E_INCOMPLETE;
        }
        const HRESULT hrCustom = VpiCustomEndDocument(hrStatus);
        if (FAILED(hrCustom)) {
            LogErrorDev("VpiSample1--VpiSdkEndDocument - VpiCustomEndDocument Failed");
            // A document the host ends as complete that could not be finished is a failure
            // the host must see; a document it ends as failed is discarded either way.
            if (hrStatus == S_OK)
                hrResult = hrCustom;
        }
    } catch (...) {
        LogErrorDev("VpiSample1--VpiSdkEndDocument - Unexpected Exception");
        hrResult = VPI_E_UNEXPECTED;
    }
    if (g_eState == eInDocument) {
        LeaveDocument();
        --g_dwDocumentsLeft;   // not 0: the document began only while documents were left
        g_eState = eInSession;
    }
    return LastHrSet(hrResult);
}

HRESULT VpiSdkEndSession(HRESULT in_hrStatus) noexcept
{
    HRESULT hrStatus = in_hrStatus;
    HRESULT hrResult = S_OK;
    try {
        if (g_eState != eInSession) {
            LogErrorDev("VpiSample1--VpiSdkEndSession - Invalid g_eState = %i", static_cast<int>(g_eState));
            hrStatus = hrResult = VPI_E_INVALID_STATE;
        } else if (g_dwDocumentsLeft > 0) {
            LogWarningDev("VpiSample1--VpiSdkEndSession - Did Not Process %lu Documents",
                          static_cast<unsigned long>(g_dwDocumentsLeft));
            if (hrStatus == S_OK)
                hrStatus = hrResult = VPI_E_INCOMPLETE;
        }
        if (FAILED(VpiCustomEndSession(hrStatus)))
            LogErrorDev("VpiSample1--VpiSdkEndSession - VpiCustomEndSession Failed");
    } catch (...) {
        LogErrorDev("VpiSample1--VpiSdkEndSession - Unexpected Exception");
        hrResult = VPI_E_UNEXPECTED;
    }
    if (g_eState == eInSession || g_eState == eInDocument) {
        LeaveSession();
        g_eState = eInitialised;
    }
    return LastHrSet(hrResult);
}

HRESULT VpiSdkOnApply(void) noexcept
{
    return Notify("VpiSdkOnApply", "VpiCustomOnApply", VpiCustomOnApply);
}

HRESULT VpiSdkOnCancel(void) noexcept
{
    return Notify("VpiSdkOnCancel", "VpiCustomOnCancel", VpiCustomOnCancel);
}

HRESULT VpiSdkOnOk(void) noexcept
{
    return Notify("VpiSdkOnOk", "VpiCustomOnOk", VpiCustomOnOk);
}

HRESULT VpiSdkOnTrayIcon(void) noexcept
{
    return Notify("VpiSdkOnTrayIcon", "VpiCustomOnTrayIcon", VpiCustomOnTrayIcon);
}

HRESULT VpiSdkUninit(void) noexcept
{
    HRESULT hrResult = S_OK;
    try {
        if (g_eState != eInitialised)
            LogErrorDev("VpiSample1--VpiSdkUninit - Invalid g_eState = %i", static_cast<int>(g_eState));
        hrResult = VpiCustomUninit();
        if (FAILED(hrResult))
            LogErrorDev("VpiSample1--VpiSdkUninit - VpiCustomUninit Failed = %lXh",
                        UL(static_cast<DWORD>(hrResult)));
    } catch (...) {
        LogErrorDev("VpiSample1--VpiSdkUninit - Unexpected Exception");
        hrResult = VPI_E_UNEXPECTED;
    }
    LeaveSession();
    g_eState = eUninitialised;
    return LastHrSet(hrResult);
}

HRESULT DllRegisterServer(void) noexcept
{
    try {
        const HRESULT hr = VpiCustomDllRegisterServer();
        if (FAILED(hr))
            LogErrorDev("CVpiSample1--DllRegisterServer - VpiCustomDllRegisterServer Failed = %lXh",
                        UL(static_cast<DWORD>(hr)));
        return LastHrSet(hr);
    } catch (...) {
        LogErrorDev("CVpiSample1--DllRegisterServer - Unexpected Exception");
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT DllUnregisterServer(void) noexcept
{
    try {
        const HRESULT hr = VpiCustomDllUnregisterServer();
        if (FAILED(hr))
            LogErrorDev("CVpiSample1--DllUnregisterServer - VpiCustomDllUnregisterServer Failed = %lXh",
                        UL(static_cast<DWORD>(hr)));
        return LastHrSet(hr);
    } catch (...) {
        LogErrorDev("CVpiSample1--DllUnregisterServer - Unexpected Exception");
        return LastHrSet(E_UNEXPECTED);
    }
}
