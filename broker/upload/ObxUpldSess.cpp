/*
 * Drives one upload session: each received object is classified, checked against the upload state,
 * parsed and handed to the loaded action plug-in, and a response object is built from the outcome.
 * Every step runs inside RunStep, so failures raised deep inside come back as an HRESULT that
 * LastHrSet also records. Three flags hold which plug-in Begin calls were accepted, and EndPlugIn
 * pays whichever End is still owed, innermost first. Progress numbers live in m_progressShown and
 * go to the dialog through IUploadProgress when they change. InitSession must come before any
 * object, and EndSession or the destructor releases the plug-in.
 */
#include "broker/upload/ObxUpldSess.h"

#include <orv/platform/Unicode.h>

#include "broker/BrokerResource.h"
#include "broker/upload/BrokerText.h"
#include "broker/upload/ConnTerminatedCounter.h"
#include "common/BrokerSettings.h"
#include "common/DynOrvReg1.h"
#include "common/HelpFormat.h"
#include "common/HelpGetLanguage1.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxEvent1.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>

namespace {

// Proposed to the plug-in in BeginDocument's in-out name buffer; the name read back afterwards is
// the one displayed.
constexpr const char* PROPOSED_DOCUMENT_NAME = "Kesta.TIF";
// Receive-progress events form a run of ten numbers starting here, so an event minus this value
// gives the tenths received, 0 to 9.
constexpr DWORD FIRST_PROGRESS_EVENT = static_cast<DWORD>(ObxEvent1::OBEXObject);   // + tenths received
constexpr DWORD LAST_PROGRESS_EVENT = FIRST_PROGRESS_EVENT + 9;
constexpr int PROGRESS_START = 10;           // percent shown once the session has begun
constexpr int PROGRESS_PAGES = 90;           // percent shared by the session's pages
constexpr int PROGRESS_END = PROGRESS_START + PROGRESS_PAGES;
static_assert(PROGRESS_PAGES % 10 == 0, "a tenth of a page moves the bar a whole step");

// The display name is cut at its folders to this many characters; a name still longer (a long
// file name) is cut to the display line's size.
constexpr size_t DISPLAY_NAME_CCH = 40;
// Byte limit applied by CutUtf8 after the folder cutting, whatever the name's length in
// characters.
constexpr size_t DISPLAY_NAME_MAX_BYTES = 127;
// The trailing space is overwritten with '/' once cutting ends, so a cut name starts with ".../".
constexpr std::string_view DISPLAY_CUT = "... ";

// A text of the broker's string table; empty (logged) when it cannot be loaded.
std::string BrokerString(UINT uId)
{
    // The text is returned even when loading fails; BrokerLoadString has already emptied it.
    std::string strText;
    if (!BrokerLoadString(uId, strText))
        LogErrorApi("CObxUpldSess::LoadString %u Failed", uId);
    return strText;
}

// Cuts a UTF-8 text to at most cbMax bytes, at the start of a character.
void CutUtf8(std::string& str, size_t cbMax)
{
    if (str.size() <= cbMax)
        return;
    size_t cb = cbMax;
    // str[cb] is in range because the size exceeds cbMax. Bytes of the form 10xxxxxx continue a
    // character, so stepping back over them puts the cut at a character's first byte. For example,
    // cbMax 5 landing on the second byte of a two-byte character cuts at 4.
    while (cb > 0 && (static_cast<unsigned char>(str[cb]) & 0xC0) == 0x80)
        --cb;
    str.resize(cb);
}

// The name as the progress dialog shows it. A long name loses its leading folders, each replaced
// by the three dots in turn, until it fits or has no folder left: "/home/u/Documents/Scans/
// Received/Kesta0001.tif" becomes ".../Scans/Received/Kesta0001.tif".
std::string DisplayName(std::string strName)
{
    bool bCut = false;
    // The search restarts at the front each time because the replacement holds no '/'. The tested
    // name "/home/u/Documents/Scans/Received/Kesta0001.tif" has 46 characters and shrinks through
    // 49, 44 and 42 to 32, where it stops.
    for (size_t iSeparator = strName.find('/'); strName.size() > DISPLAY_NAME_CCH && iSeparator != std::string::npos;
         iSeparator = strName.find('/')) {
        strName.replace(0, iSeparator + 1, DISPLAY_CUT);
        bCut = true;
    }
    if (bCut)
        strName[DISPLAY_CUT.size() - 1] = '/';
    CutUtf8(strName, DISPLAY_NAME_MAX_BYTES);
    return strName;
}

// A response object as it travels; 0x80041004 (with the caller's text) when there is no memory.
template <class TResponse>
std::vector<BYTE> ResponseBytes(const TResponse& response, const char* pszNoMemory)
{
    try {
        // The response is copied byte for byte as it lies in memory, so its layout is its wire
        // form.
        const BYTE* const pby = reinterpret_cast<const BYTE*>(&response);
        return std::vector<BYTE>(pby, pby + sizeof response);
    } catch (const std::bad_alloc&) {
        LogErrorDev("%s", pszNoMemory);
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

// Runs one processing step: its failures are raised inside and returned here.
template <class TStep>
HRESULT RunStep(const char* pszFunction, TStep fnStep)
{
    try {
        fnStep();
        // Every outcome, including success, is stored by LastHrSet and returned, so a nested
        // step's caller sees its result both ways.
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (const std::bad_alloc&) {
        LogErrorDev("CObxUpldSess::%s - Out Of Memory - Failed", pszFunction);
        return LastHrSet(ORVERR1_HR_OUT_OF_MEMORY);
    } catch (...) {
        LogErrorDev("CObxUpldSess::%s - Unexpected Exception - Failed", pszFunction);
        return LastHrSet(E_UNEXPECTED);
    }
}

} // namespace

CObxUpldSess::CObxUpldSess(HWND in_hMainWnd, IUploadProgress& in_progress)
    : m_hMainWnd(in_hMainWnd), m_progress(in_progress)
{
}

CObxUpldSess::~CObxUpldSess()
{
    // After EndSession the three flags are already clear, so only FreeLibrary runs again here.
    EndPlugIn(VPI_E_INCOMPLETE);
}

HRESULT CObxUpldSess::InitSession()
{
    return RunStep("InitSession", [&] {
        // GetRegSettings is itself a RunStep and returns its failure instead of raising it, so it
        // is raised again here.
        const HRESULT hrSettings = GetRegSettings();
        if (FAILED(hrSettings)) {
            LogErrorDev("CObxUpldSess::InitSession - GetRegSettings Failed");
            ThrowHr(hrSettings);
        }
        // The settings name the library to run: only a plain file name in an absolute folder.
        const std::string strPlugIn = std::string(m_szPathToPlugins) + "/" + m_szSelActionPlugin;
        std::error_code ec;
        // A separator in the name could leave the plug-in folder. is_regular_file is given an
        // error_code, so a missing path yields false instead of throwing.
        if (std::strpbrk(m_szSelActionPlugin, "/\\") != nullptr || !VpiIsPlugInPath(strPlugIn) ||
            !std::filesystem::is_regular_file(strPlugIn, ec)) {
            LogErrorDev("CObxUpldSess::InitSession - Invalid registry settings");
            ThrowHr(E_INVALIDARG);
        }
        try {
            LoadPlugIn(strPlugIn);
        } catch (const CHrError&) {
            // Init never succeeded here, because m_bPlugInInitialized is set only at the end of
            // LoadPlugIn; so only the loaded library has to go.
            m_vpi.FreeLibrary();   // never initialised: nothing owed to the plug-in
            throw;
        }
    });
}

HRESULT CObxUpldSess::GetRegSettings()
{
    return RunStep("GetRegSettings", [&] {
        PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
        const HRESULT hrLoad = DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
        if (FAILED(hrLoad)) {
            LogErrorDev("CObxUpldSess::GetRegSettings - DynOrvReg1Load failed");
            ThrowHr(hrLoad);
        }
        const CDynOrvReg1Loaded reg1;
        const auto fnRead = [&](const char* pszValue, char* pszTarget, DWORD cbTarget) {
            // cbTarget is the lambda's own copy, so the size the call writes back never reaches
            // the caller's buffer size.
            const HRESULT hr = pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, pszValue, pszTarget,
                                               &cbTarget, TRUE);
            if (FAILED(hr)) {
                LogErrorDev("CObxUpldSess::GetRegSettings - procHelpRegGetSz failed");
                ThrowHr(hr);
            }
        };
        // The folder is read before the plug-in name; a failed read raises at once, so the name is
        // not read at all.
        fnRead(IOB_VALUE_PATH_TO_PLUGINS, m_szPathToPlugins, sizeof m_szPathToPlugins);
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CObxUpldSess::GetRegSettings - m_szPathToPlugins = %s", m_szPathToPlugins);
        fnRead(IOB_VALUE_SEL_ACTION_PLUGIN, m_szSelActionPlugin, sizeof m_szSelActionPlugin);
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CObxUpldSess::GetRegSettings - m_szSelActionPlugin = %s", m_szSelActionPlugin);
    });
}

void CObxUpldSess::LoadPlugIn(const std::string& strPlugIn)
{
    LogStatusDev("CObxUpldSess::InitSession - Loading Plug-In %s", strPlugIn.c_str());
    if (FAILED(m_vpi.LoadLibrary(strPlugIn.c_str())))
        ThrowHr(ORVERR1_HR_FAILED);
    m_initInfo = {};
    m_initInfo.in_dwSize = VPI_INIT_INFO_SIZE;
    m_initInfo.in_pParentWnd = 0;
    m_initInfo.in_dwCreatePanel = 0;
    // The program's own version record; programs here have no extension to force on its name.
    ThrowIfFailed(HelpGetLanguageFromVersion(nullptr, "", &m_initInfo.in_dwLanguage));
    const HRESULT hrInit = m_vpi.Init(&m_initInfo);
    // A plug-in that declines at Init still counts as initialised, so Uninit is owed in both
    // cases.
    if (hrInit != S_OK && hrInit != VPI_E_DECLINED)   // declined: initialised all the same
        ThrowHr(ORVERR1_HR_FAILED);
    m_bPlugInInitialized = true;
}

// Ends what the plug-in has open, then lets it go. The document's own failure ends the session
// with it when the caller had no failure to pass.
void CObxUpldSess::EndPlugIn(HRESULT hrStatus)
{
    // Each flag is cleared before its End call, so a second EndPlugIn (EndSession, then the
    // destructor) never ends anything twice. For example, with hrStatus 0 and a failing
    // EndDocument, the session then ends with the document's failure.
    if (m_bPlugInDocumentOpen) {
        m_bPlugInDocumentOpen = false;
        const HRESULT hrEnd = m_vpi.EndDocument(hrStatus);
        if (hrStatus == S_OK && FAILED(hrEnd))
            hrStatus = hrEnd;
    }
    if (m_bPlugInSessionOpen) {
        m_bPlugInSessionOpen = false;
        m_vpi.EndSession(hrStatus);
    }
    if (m_bPlugInInitialized) {
        m_bPlugInInitialized = false;
        m_vpi.Uninit();
    }
    // Called whether or not anything was loaded.
    m_vpi.FreeLibrary();
}

HRESULT CObxUpldSess::EndSession(HRESULT in_hrStatus)
{
    EndPlugIn(in_hrStatus);
    // The handle is zeroed so that the next session header, seeing Idle and no dialog, opens a new
    // one.
    if (m_hProgressDlg != 0)
        m_progress.CloseProgress(m_hProgressDlg);
    m_hProgressDlg = 0;
    m_eState = UploadSessState::Idle;
    return LastHrSet(S_OK);
}

bool CObxUpldSess::AwaitsMore() const
{
    // Idle awaits a session header; the document and page states await the rest of a document.
    if (m_eState != UploadSessState::InSession)
        return true;
    // A declined session never set m_bPlugInSessionOpen, so it awaits nothing.
    return m_bPlugInSessionOpen && m_dwPagesDone < m_sessionHeader.NumPagesThisSess;
}

HRESULT CObxUpldSess::ProcessOBEXRead(const char* in_pszOBEXObjectType, BYTE* in_pbyBuffer, DWORD in_dwLength,
                                      std::vector<BYTE>* out_pabyResponse)
{
    return RunStep("ProcessOBEXRead", [&] {
        if (out_pabyResponse == nullptr || in_pszOBEXObjectType == nullptr) {
            LogErrorDev("CObxUpldSess::ProcessOBEXRead - Invalid Argument - Failed");
            ThrowHr(E_INVALIDARG);
        }
        // Cleared before any check, so every failure path below leaves the response empty.
        out_pabyResponse->clear();
        if (in_pbyBuffer == nullptr) {
            LogErrorDev("CObxUpldSess::ProcessOBEXRead - Unexpected NULL Buffer - Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        LogStatusDev("CObxUpldSess::ProcessOBEXRead - Read %lu Bytes", static_cast<unsigned long>(in_dwLength));
        LogStatusDev("CObxUpldSess::ProcessOBEXRead - szOBEXObjectType = %s", in_pszOBEXObjectType);
        EUploadObject eObject = EUploadObject::UnknownType;
        if (FAILED(UploadClassifyObject(in_pszOBEXObjectType, in_pbyBuffer, in_dwLength, &eObject))) {
            LogErrorDev("CObxUpldSess::ProcessOBEXRead - Read Failed, insufficient data size");
            ThrowHr(HR_INVALID_DATA);
        }
        std::vector<BYTE> abyResponse;
        HRESULT hr = S_OK;
        switch (eObject) {
        case EUploadObject::SessionHeader:
            // Opened before the header is processed, so the dialog also shows while a declined or
            // failing header is answered.
            OpenProgressDlg();
            hr = ProcessSessionHeader(in_pbyBuffer, in_dwLength, abyResponse);
            if (FAILED(hr))
                LogErrorDev("CObxUpldSess::ProcessOBEXRead - ProcessSessionHeader Failed = %lXh", UL(hr));
            break;
        case EUploadObject::DocumentHeader:
            hr = ProcessDocumentHeader(in_pbyBuffer, in_dwLength, abyResponse);
            if (FAILED(hr))
                LogErrorDev("CObxUpldSess::ProcessOBEXRead - ProcessDocumentHeader Failed = %lXh", UL(hr));
            break;
        case EUploadObject::PageHeader:
            hr = ProcessPageHeader(in_pbyBuffer, in_dwLength, abyResponse);
            if (FAILED(hr))
                LogErrorDev("CObxUpldSess::ProcessOBEXRead - ProcessPageHeader Failed = %lXh", UL(hr));
            break;
        case EUploadObject::Page:
            hr = ProcessPage(in_pbyBuffer, in_dwLength, abyResponse);
            if (FAILED(hr))
                LogErrorDev("CObxUpldSess::ProcessOBEXRead - ProcessPageData Failed = %lXh", UL(hr));
            break;
        // Unknown objects leave hr at 0 and the response empty: they are ignored, and the session
        // continues.
        case EUploadObject::UnknownId:
            LogWarningDev("CObxUpldSess::ProcessOBEXRead - Unrecognized ObjHdr = %lXh",
                          static_cast<unsigned long>(in_pbyBuffer[1]));
            break;
        case EUploadObject::UnknownType:
            LogWarningDev("CObxUpldSess::ProcessOBEXRead - Unknown object type = %s", in_pszOBEXObjectType);
            break;
        }
        ThrowIfFailed(hr);
        *out_pabyResponse = std::move(abyResponse);
    });
}

HRESULT CObxUpldSess::ProcessSessionHeader(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse)
{
    return RunStep("ProcessSessionHeader", [&] {
        LogStatusDev("CObxUpldSess::ProcessSessionHeader");
        // The state is checked before anything else, so an out-of-order header changes nothing.
        ThrowIfFailed(UploadCheckState(EUploadObject::SessionHeader, m_eState));
        EUploadAnswer eAnswer = EUploadAnswer::Declined;
        // With such a dialog open the header is declined without being parsed or shown to the
        // plug-in.
        if (CConnTerminatedCounter::OpenDialogs() > 0)
            LogWarningDev("CObxUpldSess::ProcessSessionHeader - Connection Terminated Dialog Open - Declined");
        else
            eAnswer = BeginPlugInSession(pbyBuffer, dwLength);
        abyResponse = ResponseBytes(
            UploadMakeSessionHeaderResponse(eAnswer, m_sessionHeader.Vers, m_initInfo.out_dwSessionOption),
            "CObxUpldSess::ProcessSessionHeader - new UploadSessionHeaderResponse failed");
        // Reached for both accepted and declined answers, so a declined session also leaves Idle.
        m_eState = UploadSessState::InSession;
    });
}

// Parses the header and begins the plug-in's session: accepted, or declined by the plug-in
// (whose message, if any, the user sees). Any other outcome is raised.
EUploadAnswer CObxUpldSess::BeginPlugInSession(BYTE* pbyBuffer, DWORD dwLength)
{
    const HRESULT hrParse = ParseSessionHeader(pbyBuffer, dwLength, &m_sessionHeader);
    if (FAILED(hrParse)) {
        LogErrorDev("CObxUpldSess::ProcessSessionHeader - ParseSessionHeader Failed = %lXh",
                    UL(hrParse));
        ThrowHr(hrParse);
    }
    // Parsing comes first, so a malformed header fails with the parse error even without a
    // plug-in.
    if (!m_bPlugInInitialized) {
        LogErrorDev("CObxUpldSess::ProcessSessionHeader - Invalid State - Failed");
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
    m_sessionInfo = {};
    m_sessionInfo.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
    m_sessionInfo.in_dwTotalDocuments = m_sessionHeader.NumDocumentsThisSess;
    const HRESULT hr = m_vpi.BeginSession(&m_sessionInfo);
    if (hr == VPI_E_DECLINED) {
        // The last element is forced to 0 so that the conversion cannot read past the array
        // whatever the plug-in wrote.
        m_sessionInfo.out_wszMessage[VPI_MESSAGE_CCH - 1] = u'\0';   // the plug-in's text, ended within its array
        std::string strMessage;
        if (OrvUtf16ToUtf8(m_sessionInfo.out_wszMessage, strMessage) == ERROR_SUCCESS)
            m_strDeclinedMessage = std::move(strMessage);
        else
            LogErrorDev("CObxUpldSess::ProcessSessionHeader - Invalid out_wszMessage");
        // m_bPlugInSessionOpen stays false, so no EndSession is owed for a refused session.
        return EUploadAnswer::Declined;
    }
    if (FAILED(hr))
        ThrowHr(VpiHostResult(hr));
    m_bPlugInSessionOpen = true;
    LogStatusDev("CObxUpldSess::ProcessSessionHeader - BeginSessProc successful");

    // NumPagesThisSess is at least 1 once parsed; the bar's steps are a percent over it.
    const int nPages = m_sessionHeader.NumPagesThisSess;
    m_dwPagesDone = 0;
    m_iProgressShown = PROGRESS_START * nPages;
    m_progressShown.iPos = m_iProgressShown;
    // Positions count percent times pages, so they stay whole numbers; for 3 pages the bar starts
    // at 30 of 300.
    m_progressShown.iRange = PROGRESS_END * nPages;
    ShowProgress();
    return EUploadAnswer::Accepted;
}

HRESULT CObxUpldSess::ProcessDocumentHeader(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse)
{
    return RunStep("ProcessDocumentHeader", [&] {
        LogStatusDev("CObxUpldSess::ProcessDocumentHeader");
        ThrowIfFailed(UploadCheckState(EUploadObject::DocumentHeader, m_eState));
        const HRESULT hrParse = ParseDocumentHeader(pbyBuffer, dwLength, &m_documentHeader);
        if (FAILED(hrParse)) {
            LogErrorDev("CObxUpldSess::ProcessDocumentHeader - ParseDocumentHeader Failed = %lXh",
                        UL(hrParse));
            ThrowHr(hrParse);
        }
        // A declined session has no plug-in session to hold the document.
        if (!m_bPlugInInitialized || !m_bPlugInSessionOpen || m_bPlugInDocumentOpen) {
            LogErrorDev("CObxUpldSess::ProcessDocumentHeader - Invalid State - Failed");
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        m_kDocInfo = {};
        m_kDocInfo.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
        m_kDocInfo.in_dwTotalPages = m_documentHeader.TotalPages;
        m_kDocInfo.in_dwTotalBytes = m_documentHeader.TotalBytes;
        // A negative result means the conversion failed; BeginDocument is not called then.
        if (HelpMbsToWcs(m_kDocInfo.inout_wszDocumentName, PROPOSED_DOCUMENT_NAME, VPI_DOCUMENT_NAME_CCH) < 0)
            ThrowHr(ORVERR1_HR_API_FAILED);
        const HRESULT hr = m_vpi.BeginDocument(&m_kDocInfo);
        if (FAILED(hr))
            ThrowHr(VpiHostResult(hr));
        // Set straight after BeginDocument succeeds, so a failure in the later steps still leaves
        // EndDocument owed to EndPlugIn.
        m_bPlugInDocumentOpen = true;
        m_dwDocumentPages = 0;
        m_cbDocumentBytes = 0;

        std::string strName;
        // The name is read back after BeginDocument because the plug-in may have replaced the
        // proposed one in the in-out buffer.
        if (OrvUtf16ToUtf8(m_kDocInfo.inout_wszDocumentName, strName) != ERROR_SUCCESS) {
            LogErrorDev("CObxUpldSess::ProcessDocumentHeader - Invalid inout_wszDocumentName");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        LogStatusDev("CObxUpldSess::ProcessDocumentHeader - kDocInfo: inout_wszDocumentName = %s\n"
                     "\tin_dwTotalPages = %lu\n\tin_dwTotalBytes = %lu",
                     strName.c_str(), static_cast<unsigned long>(m_kDocInfo.in_dwTotalPages),
                     static_cast<unsigned long>(m_kDocInfo.in_dwTotalBytes));
        m_progressShown.strCaption = BrokerString(IDS_RECEIVING);
        m_progressShown.strDestination = BrokerString(IDS_TO) + DisplayName(strName);
        // Page 1 is shown until the first page header names its own number.
        ShowDocumentLine(1);
        abyResponse = ResponseBytes(UploadMakeStatusResponse(EUploadObject::DocumentHeader, EUploadAnswer::Accepted),
                                    "CObxUpldSess::ProcessDocumentHeader - new UploadDocumentHeaderResponse failed");
        m_eState = UploadSessState::InDocument;
    });
}

HRESULT CObxUpldSess::ProcessPageHeader(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse)
{
    return RunStep("ProcessPageHeader", [&] {
        ThrowIfFailed(UploadCheckState(EUploadObject::PageHeader, m_eState));
        const HRESULT hrParse = ParsePageHeader(pbyBuffer, dwLength, &m_pageHeader);
        if (FAILED(hrParse)) {
            LogErrorDev("CObxUpldSess::ProcessPageHeader - ParsePageHeader Failed = %lXh",
                        UL(hrParse));
            ThrowHr(hrParse);
        }
        // The document header announced its pages; one more is not part of it.
        if (m_dwDocumentPages >= m_documentHeader.TotalPages) {
            LogErrorDev("CObxUpldSess::ProcessPageHeader - More Pages Than TotalPages = %u - Failed",
                        static_cast<unsigned>(m_documentHeader.TotalPages));
            ThrowHr(HR_INVALID_DATA);
        }
        ShowDocumentLine(m_pageHeader.PageNumber);
        abyResponse = ResponseBytes(UploadMakeStatusResponse(EUploadObject::PageHeader, EUploadAnswer::Accepted),
                                    "CObxUpldSess::ProcessPageHeader - new UploadPageHeaderResponse failed");
        m_eState = UploadSessState::PageExpected;
    });
}

HRESULT CObxUpldSess::ProcessPage(BYTE* pbyBuffer, DWORD dwLength, std::vector<BYTE>& abyResponse)
{
    return RunStep("ProcessPage", [&] {
        ThrowIfFailed(UploadCheckState(EUploadObject::Page, m_eState));
        if (pbyBuffer == nullptr)
            ThrowHr(HR_INVALID_DATA);
        // The document header announced the bytes of all its pages.
        if (uint64_t{m_cbDocumentBytes} + dwLength > m_documentHeader.TotalBytes) {
            LogErrorDev("CObxUpldSess::ProcessPage - More Bytes Than TotalBytes = %lu - Failed",
                        static_cast<unsigned long>(m_documentHeader.TotalBytes));
            ThrowHr(HR_INVALID_DATA);
        }
        m_pageInfo = {};
        m_pageInfo.in_dwSize = VPI_ADD_PAGE_INFO_SIZE;
        m_pageInfo.in_dwTotalBytes = dwLength;
        m_pageInfo.in_dwPageFormat = VPI_PAGE_FORMAT_TIFF;
        m_pageInfo.in_pbyPageData = pbyBuffer;   // the caller's buffer, valid during the call only
        const HRESULT hrPage = m_vpi.AddPage(&m_pageInfo);
        // Cleared after the call so that no pointer to the caller's buffer is kept past it.
        m_pageInfo.in_pbyPageData = nullptr;
        if (FAILED(hrPage))
            ThrowHr(VpiHostResult(hrPage));
        ++m_dwDocumentPages;
        m_cbDocumentBytes += dwLength;
        // Moves the session's page count before the document ends, so the bar reaches its end with
        // the last page.
        UpdateProgress(true, 0);
        m_eState = UploadSessState::InDocument;
        // The document ends when the page header carried its last number, not when the count of
        // added pages reaches it.
        if (m_pageHeader.PageNumber == m_documentHeader.TotalPages) {
            // The flag is cleared before EndDocument, so its End is paid once, whatever it
            // returns.
            m_bPlugInDocumentOpen = false;
            const HRESULT hrEnd = m_vpi.EndDocument(S_OK);
            m_eState = UploadSessState::InSession;
            if (FAILED(hrEnd))
                ThrowHr(VpiHostResult(hrEnd));
        }
        abyResponse = ResponseBytes(UploadMakeStatusResponse(EUploadObject::Page, EUploadAnswer::Accepted),
                                    "CObxUpldSess::ProcessPage - new UploadPageResponse failed");
    });
}

HRESULT CObxUpldSess::ProcessOBEXFeedback(DWORD in_dwEvent)
{
    return RunStep("ProcessOBEXFeedback", [&] {
        // Only the ten events from FIRST_PROGRESS_EVENT are accepted; any other number is an
        // invalid argument.
        if (in_dwEvent < FIRST_PROGRESS_EVENT || in_dwEvent > LAST_PROGRESS_EVENT) {
            LogErrorDev("CObxUpldSess::ProcessOBEXFeedback - Invalid - in_dwEvent");
            ThrowHr(E_INVALIDARG);
        }
        UpdateProgress(false, in_dwEvent);
    });
}

// The pages done, and the tenths received of the current page, from the session's start; a
// session that sends more pages than it announced stays at the end. Nothing moves before the
// plug-in has taken a session.
void CObxUpldSess::UpdateProgress(bool bPageCompleted, DWORD dwEvent)
{
    // Before an accepted session, m_sessionHeader may describe nothing, so no position is computed
    // from it.
    if (!m_bPlugInSessionOpen)
        return;
    int iTenths = 0;
    if (bPageCompleted)
        ++m_dwPagesDone;
    else
        iTenths = static_cast<int>(dwEvent - FIRST_PROGRESS_EVENT);
    const int64_t nPages = m_sessionHeader.NumPagesThisSess;
    // Computed in 64 bits and capped at the end. For example, with 3 pages, 1 done and 5 tenths
    // received: 30 + 90 + 45 = 165 of 300.
    const int iPosition = static_cast<int>(std::min(
        PROGRESS_START * nPages + PROGRESS_PAGES * int64_t{m_dwPagesDone} + PROGRESS_PAGES / 10 * iTenths,
        PROGRESS_END * nPages));
    // An unchanged position is not sent again, so repeated events do not redraw the dialog.
    if (iPosition == m_iProgressShown)
        return;
    m_iProgressShown = iPosition;
    m_progressShown.iPos = iPosition;
    ShowProgress();
}

void CObxUpldSess::ShowDocumentLine(WORD wPageNumber)
{
    // Four numbers in order: this document, the session's documents, the page shown, and the
    // document's announced pages.
    m_progressShown.strDocument =
        HelpFormat(BrokerString(IDS_DOCUMENT_PAGE), {int{m_documentHeader.DocumentNumber},
                                                     int{m_sessionHeader.NumDocumentsThisSess}, int{wPageNumber},
                                                     int{m_documentHeader.TotalPages}});
    ShowProgress();
}

// One dialog per session, made by the header that can begin one: a second session header, out of
// order, must not leave the first dialog behind.
void CObxUpldSess::OpenProgressDlg()
{
    // Outside Idle a session header fails its state check anyway, and an existing dialog would be
    // orphaned by a new handle.
    if (m_eState != UploadSessState::Idle || m_hProgressDlg != 0)
        return;
    m_progressShown = {BrokerString(IDS_CONNECTING), "", "", 0};
    m_hProgressDlg = m_progress.OpenProgress(m_progressShown);
    // A zero handle counts as failure and is reported as out of memory; the session header is then
    // not processed.
    if (m_hProgressDlg == 0) {
        LogErrorDev("CObxUpldSess::ProcessOBEXRead - New Progress Dialog Failed");
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

// Without a dialog nothing is shown; the numbers are still kept.
void CObxUpldSess::ShowProgress()
{
    // Every change to the numbers goes through here, so they stay current for a dialog opened
    // later.
    if (m_hProgressDlg != 0)
        m_progress.ShowProgress(m_hProgressDlg, m_progressShown);
}
