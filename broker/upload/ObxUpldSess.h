// CObxUpldSess: one OBEX session of the appliance as one session of the action plug-in the user
// chose. The port state machine creates it at the appliance's CONNECT, hands it every received
// object and every receive-progress event, ends it and deletes it. It loads the plug-in, parses
// the upload objects, calls the plug-in, builds the responses, keeps the progress dialog up to
// date (through the main window, UploadProgress.h) and keeps the plug-in's message when the
// plug-in declines the session, which the main window shows once the appliance has its answer.
//
// Calling order: construct, InitSession, any number of ProcessOBEXRead and ProcessOBEXFeedback,
// EndSession, destroy. A failed ProcessOBEXRead leaves no response: the caller answers the final
// PUT without a body and cancels the transfer; an ignored object also leaves none, and the session
// goes on.
//
// Upload states (UploadSessState) and what moves them:
//   1 idle          -- session header (accepted or declined) -->  2
//   2 in session    -- document header -->                        3
//   3 in document   -- page header -->                            4
//   4 page expected -- page -->                                   3, or 2 after the page numbered
//                                                                 as the document's last
//   any             -- EndSession -->                             1
// A failed object moves nothing. Apart from the upload state the session keeps what the plug-in
// itself has open, from the plug-in's own answers: every Begin it accepted gets exactly one End
// (from the session, or from EndSession or the destructor with the status given), and none it
// refused gets one.
//
// The progress bar: "Connecting ..." at 0 of 100 until the plug-in takes the session; then it runs
// to 100 x NumPagesThisSess, starts at a tenth of that, and every page adds 90, every tenth of a
// page received 9, so that the bar moves with every page of a session of any length and reaches
// its end with the last.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "broker/upload/UploadProgress.h"
#include "broker/upload/UploadProtocol.h"
#include "plugin/VpiImport.h"
#include "plugin/VpiSdk.h"

#include <string>
#include <utility>
#include <vector>

class CObxUpldSess {
public:
    // in_hMainWnd: the broker's main window, owner of the plug-in's message box; in_progress: what
    // the session reports its progress to.
    CObxUpldSess(HWND in_hMainWnd, IUploadProgress& in_progress);
    // Ends what the plug-in still has open with VPI_E_INCOMPLETE (the broker is going away with a
    // session open), uninitialises and frees the plug-in. Leaves the progress dialog to its owner.
    ~CObxUpldSess();
    CObxUpldSess(const CObxUpldSess&) = delete;
    CObxUpldSess& operator=(const CObxUpldSess&) = delete;

    // Reads the settings, loads and initialises the plug-in. 0x80070057 when they name no plug-in
    // file in a plain way: SelActionPlugin a file name "*.vpi" without a folder, PathToPlugins an
    // absolute folder that holds it. 0x80041001 when the plug-in cannot be loaded or initialised.
    HRESULT InitSession();

    // One received object: in_pszOBEXObjectType its OBEX Type as narrow text, in_pbyBuffer and
    // in_dwLength its bytes (the caller's; only read during the call). On success
    // *out_pabyResponse holds the response object to send, or is empty for an ignored object; on
    // failure it is empty.
    HRESULT ProcessOBEXRead(const char* in_pszOBEXObjectType, BYTE* in_pbyBuffer, DWORD in_dwLength,
                            std::vector<BYTE>* out_pabyResponse);

    // The plug-in's reason for declining the last session header, for the user once the header is
    // answered; empty when there is none (it is handed out once).
    std::string TakeDeclinedMessage() { return std::exchange(m_strDeclinedMessage, {}); }

    // A receive-progress event, 30 to 39 (tenths of the current object received).
    HRESULT ProcessOBEXFeedback(DWORD in_dwEvent);

    // Ends what the plug-in has open with in_hrStatus (0: the appliance ended the session;
    // VPI_E_FAILED: the link or the server failed; VPI_E_INCOMPLETE: the transfer was cancelled),
    // closes the progress dialog, uninitialises and frees the plug-in. Always 0.
    HRESULT EndSession(HRESULT in_hrStatus);

    UploadSessState State() const { return m_eState; }
    // Whether the appliance still has something to send that the session waits for: the session
    // header, or a page of the session the plug-in took. A declined session awaits nothing, nor
    // one whose pages have all arrived and whose last document has ended.
    bool AwaitsMore() const;

private:
    HRESULT GetRegSettings();
    void LoadPlugIn(const std::string& strPlugIn);
    void EndPlugIn(HRESULT hrStatus);

    HRESULT ProcessSessionHeader(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse);
    EUploadAnswer BeginPlugInSession(BYTE* pbyBuffer, DWORD dwLength);
    HRESULT ProcessDocumentHeader(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse);
    HRESULT ProcessPageHeader(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse);
    HRESULT ProcessPage(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse);

    void OpenProgressDlg();
    void UpdateProgress(bool bPageCompleted, DWORD dwEvent);
    void ShowDocumentLine(WORD wPageNumber);
    void ShowProgress();

    const HWND m_hMainWnd;
    IUploadProgress& m_progress;
    HWND m_hProgressDlg = 0;                  // the session's progress dialog; 0 until made
    UploadProgress m_progressShown;           // what it shows
    std::string m_strDeclinedMessage;         // the plug-in's reason, until taken
    char m_szPathToPlugins[MAX_PATH] = "";    // "PathToPlugins"
    char m_szSelActionPlugin[64] = "";        // "SelActionPlugin"
    UploadSessState m_eState = UploadSessState::Idle;
    UploadSessionHeader m_sessionHeader{};    // the last ones parsed, host order
    UploadDocumentHeader m_documentHeader{};
    UploadPageHeader m_pageHeader{};

    DWORD m_dwPagesDone = 0;         // pages the plug-in took in this session
    int m_iProgressShown = 0;        // position last sent to the bar

    DWORD m_dwDocumentPages = 0;     // pages the plug-in took in the open document
    DWORD m_cbDocumentBytes = 0;     // their bytes

    bool m_bPlugInInitialized = false;   // VpiSdkUninit is owed
    bool m_bPlugInSessionOpen = false;   // VpiSdkEndSession is owed
    bool m_bPlugInDocumentOpen = false;  // VpiSdkEndDocument is owed
    CVpiImport m_vpi;
    VpiSdkAddPageInfo m_pageInfo{};
    VpiSdkBeginDocumentInfo m_kDocInfo{};
    VpiSdkBeginSessionInfo m_sessionInfo{};
    VpiSdkInitInfo m_initInfo{};     // kept: its out_dwSessionOption is answered at the session header
};
