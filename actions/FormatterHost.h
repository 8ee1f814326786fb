// A formatter plug-in hosted by an action plug-in for one session: loaded with CVpiImport and
// initialised as a host initialises it (a record of 944 bytes, no parent, the action's language,
// no panel), then driven with the session's calls. It remembers every call it owes the formatter
// (an EndDocument for a document begun, an EndSession for a session begun, an Uninit for an Init
// that answered 0 or VPI_E_DECLINED), and Release makes them before the library goes, whatever way
// the session ends.
//
// States: empty -> loaded (Load) -> in session (BeginSession) -> in document (BeginDocument) ->
// in session (EndDocument) -> loaded (EndSession); Release goes back to empty from any of them.
// The action's calls come from one thread.
#pragma once

#include "plugin/VpiImport.h"
#include "plugin/VpiSdk.h"

#include <string>

class CFormatterHost {
public:
    // Loads and initialises the formatter; its answer in Info(). A failure (logged, the Init's as
    // "<pszFunction> - procInit Failed") leaves nothing loaded and is raised as CHrError: the
    // loader's or the Init's failure, or VPI_E_FAILED for a decline.
    void Load(const std::string& strPath, DWORD dwLanguage, const char* pszFunction);
    bool IsLoaded() const { return static_cast<bool>(m_vpi.AddPage); }
    const VpiSdkInitInfo& Info() const { return m_info; }

    // The formatter's failures are logged and raised.
    void BeginSession(VpiSdkBeginSessionInfo session);
    void BeginDocument(VpiSdkBeginDocumentInfo* inout_pDocument);
    HRESULT AddPage(VpiSdkAddPageInfo* in_pPage) { return m_vpi.AddPage(in_pPage); }

    bool IsSessionBegun() const { return m_bSessionBegun; }
    bool IsDocumentOpen() const { return m_bDocumentOpen; }
    // The formatter's answer; VPI_E_INVALID_STATE, and no call, with no document open.
    HRESULT EndDocument(HRESULT hrStatus);
    // Ends the session when one was begun; the formatter's failure is only logged.
    void EndSession(HRESULT hrStatus);

    // Ends what is open with the status, uninitialises and frees the formatter; nothing when none
    // is loaded.
    void Release(HRESULT hrStatus);

private:
    CVpiImport m_vpi;
    VpiSdkInitInfo m_info{};        // the formatter's answer to its Init
    bool m_bInitialised = false;    // its Uninit is owed
    bool m_bSessionBegun = false;   // its EndSession is owed
    bool m_bDocumentOpen = false;   // its EndDocument is owed
};
