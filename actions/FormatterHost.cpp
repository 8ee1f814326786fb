/*
 * Drives a loaded formatter through CVpiImport and keeps three flags for the calls still owed to
 * it. Release makes those calls in order (end the document, end the session, uninitialise) before
 * freeing the library. Each Begin call sets its flag only after the formatter succeeds, and each
 * End call clears its flag before calling, so no end is made twice.
 */
#include "actions/FormatterHost.h"

#include "common/LastHr.h"
#include "common/LogClient.h"

void CFormatterHost::Load(const std::string& strPath, DWORD dwLanguage, const char* pszFunction)
{
    ThrowIfFailed(m_vpi.LoadLibrary(strPath.c_str()));   // logged by the loader
    VpiSdkInitInfo init{};
    init.in_dwSize = VPI_INIT_INFO_SIZE;
    init.in_pParentWnd = 0;
    init.in_dwLanguage = dwLanguage;
    init.in_dwCreatePanel = 0;
    const HRESULT hr = m_vpi.Init(&init);
    // A formatter that declines is initialised all the same, and is uninitialised before it goes.
    m_bInitialised = hr == S_OK || hr == VPI_E_DECLINED;
    if (hr != S_OK) {
        LogErrorDev("VpiCustom--%s - procInit Failed = %lXh", pszFunction, UL(hr));
        // An answer that is not S_OK but not a failure code either is raised as VPI_E_FAILED, so
        // the caller always sees a failure.
        const HRESULT hrFailure = FAILED(hr) ? hr : VPI_E_FAILED;
        // Release undoes the load: Uninit when the answer was a decline, then FreeLibrary.
        Release(hrFailure);
        ThrowHr(hrFailure);
    }
    // The init record is stored only after a successful Init.
    m_info = init;
}

void CFormatterHost::BeginSession(VpiSdkBeginSessionInfo session)
{
    const HRESULT hr = m_vpi.BeginSession(&session);
    if (FAILED(hr)) {
        LogErrorDev("VpiCustom--BeginFormatterSession - procBeginSession Failed = %lXh", UL(hr));
        ThrowHr(hr);
    }
    m_bSessionBegun = true;
}

void CFormatterHost::BeginDocument(VpiSdkBeginDocumentInfo* inout_pDocument)
{
    const HRESULT hr = m_vpi.BeginDocument(inout_pDocument);
    if (FAILED(hr)) {
        LogErrorDev("VpiCustom--BeginFormatterDocument - procBeginDocument Failed = %lXh", UL(hr));
        ThrowHr(hr);
    }
    m_bDocumentOpen = true;
}

HRESULT CFormatterHost::EndDocument(HRESULT hrStatus)
{
    if (!m_bDocumentOpen)
        return VPI_E_INVALID_STATE;
    // The flag is cleared before the call, so Release does not repeat an EndDocument that was
    // already made.
    m_bDocumentOpen = false;
    return m_vpi.EndDocument(hrStatus);
}

void CFormatterHost::EndSession(HRESULT hrStatus)
{
    if (!m_bSessionBegun)
        return;
    // Cleared before the call, so a failed EndSession is not retried by Release.
    m_bSessionBegun = false;
    const HRESULT hr = m_vpi.EndSession(hrStatus);
    if (FAILED(hr))
        LogErrorDev("VpiCustom--EndFormatterSession - procEndSession Failed = %lXh", UL(hr));
}

void CFormatterHost::Release(HRESULT hrStatus)
{
    EndDocument(hrStatus);
    EndSession(hrStatus);
    if (m_bInitialised) {
        m_bInitialised = false;
        const HRESULT hr = m_vpi.Uninit();
        if (FAILED(hr))
            LogErrorDev("VpiCustom--ReleaseFormatter - procUninit Failed = %lXh", UL(hr));
    }
    // FreeLibrary runs even when nothing was initialised, because a failed Init still left the
    // library loaded.
    m_vpi.FreeLibrary();
}
