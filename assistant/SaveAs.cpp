// The save-as flow. Divisions: the request and its two ways (whole document, page files); the
// session (settings, the save dialog and its hook, the formatter); one document (BeginDoc,
// ProcessFileData, EndDoc); the error box's classes.
#include "assistant/SaveAs.h"

#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Time.h>
#include <orv/platform/Unicode.h>

#include "actions/SaveNames.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/AssistText.h"
#include "assistant/KTFDoc.h"
#include "common/DynOrvReg1.h"
#include "common/HelpFormat.h"
#include "common/HelpGetLanguage1.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "ocr/OcrJobs.h"

#include <strings.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view NUMBER_FIELD = "###";
constexpr size_t NUMBER_CCH = 3;   // the queued file's number, the first characters of its name

// A formatter's answer as the flow's code: a full disk and a denied access keep their meaning,
// anything else but 0 is the plug-in's failure.
HRESULT PlugInResult(HRESULT hr)
{
    if (hr == S_OK)
        return S_OK;
    return FAILED(hr) ? VpiHostResult(hr) : ORVERR1_HR_FAILED;
}

// The temporary file of a split save's pages: created empty, removed on every path.
class CTempPageFile {
public:
    CTempPageFile() = default;
    CTempPageFile(const CTempPageFile&) = delete;
    CTempPageFile& operator=(const CTempPageFile&) = delete;
    ~CTempPageFile()
    {
        if (!m_strPath.empty() && !DeleteFileA(m_strPath.c_str()))
            LogErrorApi("CSaveAs::ProcessSaveAsRequest - DeleteFile failed, %lu", UL(GetLastError()));
    }

    // 0, or the Win32 error.
    DWORD Create() { return OrvCreateTempFile("ORV", ".tmp", m_strPath); }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

// Which error box a failure shows: its code (a Win32 error or an HRESULT) picks the caption and
// the text.
struct ErrorClass {
    std::initializer_list<DWORD> adwCodes;
    UINT uCaption;
    UINT uText;
};

const ErrorClass ERROR_CLASSES[] = {
    {{5, 12, 33, 65, 994, 998, 0x80070005}, IDS_ACCESS_DENIED_CAPTION, IDS_ACCESS_DENIED_TEXT},
    {{39, 112, 0x80030070, 0x80070070}, IDS_DISK_FULL_CAPTION, IDS_DISK_FULL_TEXT},
};

// The reader of a file type's documents: PDF or TIFF; none for a formatter of another kind.
std::optional<CKTIFUtil::EReader> ReaderOf(const std::string& strExtension)
{
    if (strcasecmp(strExtension.c_str(), "PDF") == 0)
        return CKTIFUtil::EReader::Pdf;
    if (strcasecmp(strExtension.c_str(), "TIF") == 0 || strcasecmp(strExtension.c_str(), "TIFF") == 0)
        return CKTIFUtil::EReader::Tiff;
    return std::nullopt;
}

// The folder and the file name of an output's path.
std::pair<std::string, std::string> SplitPath(const std::string& strPath)
{
    const size_t iSlash = strPath.rfind('/');
    if (iSlash == std::string::npos)
        return {".", strPath};
    return {iSlash == 0 ? "/" : strPath.substr(0, iSlash), strPath.substr(iSlash + 1)};
}

std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    return OrvUtf16ToUtf8(pwsz, str) == ERROR_SUCCESS ? str : std::string();
}

} // namespace

CSaveAs::CSaveAs(HWND in_hOwner, CKTFDoc* in_pDoc, SaveAsShared& inout_shared, ISaveAsUi& in_ui)
    : m_hOwner(in_hOwner), m_pDoc(in_pDoc), m_shared(inout_shared), m_ui(in_ui)
{
}

CSaveAs::~CSaveAs()
{
    ReleaseFormatter();
}

// ---- The request --------------------------------------------------------------------------------

HRESULT CSaveAs::ProcessSaveAsRequest()
{
    if (m_pDoc == nullptr) {
        LogErrorDev("CSaveAs::ProcessSaveAsRequest = m_pKTFDoc is NULL!");
        return LastHrSet(E_INVALIDARG);
    }
    m_bMultiPageDoc = m_pDoc->GetPageCount() > 1;
    // What an earlier save that was ended before it finished (the program killed) left.
    for (const std::string& strLeftover : COrvDocumentFolder::RemoveLeftoverWorkingFiles())
        LogStatusDev("CSaveAs::ProcessSaveAsRequest - Unfinished File Removed: %s", strLeftover.c_str());
    HRESULT hr = BeginSession();
    if (hr == 1)
        return hr;
    DWORD dwStatus = SAVEAS_STATUS_FAILED;
    if (hr != S_OK) {
        LogErrorDev("CSaveAs::ProcessSaveAsRequest - BeginSession failed");
    } else {
        hr = m_bSplit ? RunPages() : RunWholeDocument();
        if (hr == S_OK) {
            m_ui.SavingProgress();
            EndSession();   // the files are complete: what fails here is logged
            return LastHrSet(S_OK);
        }
        if (hr == 1)
            dwStatus = SAVEAS_STATUS_REFUSED;
    }
    if (EndDoc(dwStatus) != S_OK)
        LogErrorDev("CSaveAs::ProcessSaveAsRequest - EndDoc failed");
    if (EndSession() != S_OK)
        LogErrorDev("CSaveAs::ProcessSaveAsRequest - EndSession failed");
    return LastHrSet(hr);
}

HRESULT CSaveAs::RunWholeDocument()
{
    SetOutputName(0);
    HRESULT hr = BeginDoc(m_strDocumentName, 1, m_pDoc->GetFileSize());
    if (hr != S_OK) {
        if (hr != 1)
            LogErrorDev("CSaveAs::ProcessSaveAsRequest - BeginDoc failed");
        return hr;
    }
    hr = ProcessFileData(QueuedPath());
    if (hr != S_OK) {
        LogErrorDev("CSaveAs::ProcessSaveAsRequest - ProcessFileData failed");
        return hr;
    }
    hr = EndDoc(SAVEAS_STATUS_NORMAL);
    if (hr != S_OK)
        LogErrorDev("CSaveAs::ProcessSaveAsRequest - EndDoc failed");
    return hr;
}

// One formatter session per page: each page is extracted into the temporary file and handed over
// as a document of its own.
HRESULT CSaveAs::RunPages()
{
    CTempPageFile tempFile;
    if (const DWORD dwError = tempFile.Create()) {
        LogErrorApi("CSaveAs::ProcessSaveAsRequest - GetTempFileName failed");
        return static_cast<HRESULT>(dwError);   // the raw Win32 error, as a failed open gives it
    }
    const DWORD dwPages = m_pDoc->GetPageCount();
    for (DWORD dwPage = 1; dwPage <= dwPages; ++dwPage) {
        SetOutputName(dwPage);
        HRESULT hr = BeginDoc(m_strDocumentName, 1, m_pDoc->GetFileSize());
        if (hr != S_OK) {
            if (hr != 1)
                LogErrorDev("CSaveAs::ProcessSaveAsRequest - BeginDoc failed");
            return hr;
        }
        hr = m_pDoc->WritePageToFile(dwPage, tempFile.Path().c_str());
        if (hr != S_OK) {
            LogErrorDev("CSaveAs::ProcessSaveAsRequest - WritePageToFile failed");
            ShowErrorBox(hr);
            return hr;
        }
        hr = ProcessFileData(tempFile.Path());
        if (hr != S_OK) {
            LogErrorDev("CSaveAs::ProcessSaveAsRequest - ProcessFileData failed");
            return hr;
        }
        hr = EndDoc(SAVEAS_STATUS_NORMAL);
        if (hr != S_OK) {
            LogErrorDev("CSaveAs::ProcessSaveAsRequest - EndDoc failed");
            return hr;
        }
        // The next page's session; none after the last, which EndSession would end unused.
        if (dwPage == dwPages)
            break;
        m_bSessionBegun = false;
        hr = PlugInResult(m_vpi.EndSession(S_OK));
        if (hr == S_OK)
            hr = BeginFormatterSession(true);
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

// ---- The session --------------------------------------------------------------------------------

HRESULT CSaveAs::BeginSession()
{
    LogStatusDev("CSaveAs::BeginSession");
    HRESULT hr = GetRegSettings();
    if (hr != S_OK) {
        LogErrorDev("CSaveAs::BeginSession - GetRegSettings Failed");
    } else {
        hr = DoSaveAsDlg();
        if (hr == 1) {
            LogStatusDev("CSaveAs::BeginSession - Cancelled by user");
            return hr;
        }
        if (hr != S_OK)
            LogErrorDev("CSaveAs::BeginSession - DoSaveAsDlg Failed");
    }
    if (hr == S_OK)
        hr = LoadFormatter();
    if (hr == S_OK)
        hr = BeginFormatterSession(false);
    if (hr != S_OK) {
        if (hr != 1)
            m_ui.ErrorBox(AssistString(IDS_PROGRAM_ERROR), AssistString(IDS_PROGRAM_ERROR_TEXT),
                          static_cast<DWORD>(hr));
        ReleaseFormatter();
    }
    return LastHrSet(hr);
}

HRESULT CSaveAs::EndSession()
{
    LogStatusDev("CSaveAs::EndSession");
    const HRESULT hr = SetRegSettings();
    if (hr != S_OK)
        LogErrorDev("CSaveAs::EndSession - SetRegSettings Failed");
    ReleaseFormatter();
    if (std::exchange(m_bHandedOver, false)) {
        if (const DWORD dwError = OcrStartWorker())
            LogErrorApi("CSaveAs::EndSession - Text Recognition Not Started = %lu", UL(dwError));
    }
    return LastHrSet(hr);
}

HRESULT CSaveAs::GetRegSettings()
{
    PFNHELPREGGETDWORD pfnGetDword = nullptr;
    PFNHELPREGGETSZ pfnGetSz = nullptr;
    const HRESULT hrLoad = DynOrvReg1Load(&pfnGetDword, &pfnGetSz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hrLoad)) {
        LogErrorApi("CSaveAs::GetRegSettings - DynOrvReg1Load failed");
        return LastHrSet(hrLoad);
    }
    const CDynOrvReg1Loaded loaded;
    const auto fnGetSz = [pfnGetSz](const char* pszKey, const char* pszValue, std::string& out_strValue) {
        char szValue[MAX_PATH] = "";
        DWORD cbValue = sizeof szValue;
        const HRESULT hr = pfnGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, szValue, &cbValue, TRUE);
        if (FAILED(hr)) {
            LogErrorApi("CSaveAs::GetRegSettings - procHelpRegGetSz failed");
            ThrowHr(hr);
        }
        out_strValue = szValue;
    };
    try {
        std::string strSaveAction;   // read as a sign that the save action is installed; not used
        fnGetSz(ASSIST_KEY, ASSIST_SEL_FILTER_PLUGIN, m_strSelFilterPlugin);
        fnGetSz(ASSIST_SAVE_ACTION_KEY, ASSIST_SAVE_ACTION_VALUE, strSaveAction);
        fnGetSz(ASSIST_RECEIVED_DOCUMENTS_KEY, ASSIST_PATH_TO_PLUGINS, m_strPathToPlugins);
        fnGetSz(ASSIST_KEY, ASSIST_SEL_SAVE_PATH, m_strSelSavePath);
        fnGetSz(ASSIST_KEY, ASSIST_NAME_TMPL1, m_strNameTmpl);
        const HRESULT hr = pfnGetDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE,
                                       &m_dwPromptOnMulti2Single, TRUE);
        if (FAILED(hr)) {
            LogErrorApi("CSaveAs::GetRegSettings - procHelpRegGetDword failed");
            ThrowHr(hr);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CSaveAs::SetRegSettings()
{
    PFNUTILREGCLOSEKEY pfnCloseKey = nullptr;
    PFNUTILREGOPENKEYEX pfnOpenKey = nullptr;
    PFNUTILREGSETVALUEEX pfnSetValue = nullptr;
    const HRESULT hrLoad = DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, &pfnCloseKey, nullptr, nullptr,
                                          nullptr, &pfnOpenKey, nullptr, nullptr, &pfnSetValue);
    if (FAILED(hrLoad)) {
        LogErrorApi("CSaveAs::SetRegSettings - DynOrvReg1Load failed");
        return LastHrSet(hrLoad);
    }
    const CDynOrvReg1Loaded loaded;
    HKEY hKey = nullptr;
    HRESULT hr = pfnOpenKey(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, KEY_WRITE, &hKey, TRUE);
    if (FAILED(hr)) {
        LogErrorApi("CSaveAs::GetRegSettings - procUtilRegOpenKeyEx failed");
        return LastHrSet(hr);
    }
    // Kept: the texts name GetRegSettings, as the logs always have.
    for (const auto& [pszValue, pstrData] : {std::pair{ASSIST_SEL_SAVE_PATH, &m_strSelSavePath},
                                             std::pair{ASSIST_SEL_FILTER_PLUGIN, &m_strSelFilterPlugin}}) {
        hr = pfnSetValue(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pstrData->c_str()),
                         static_cast<DWORD>(pstrData->size() + 1), TRUE);
        if (FAILED(hr)) {
            LogErrorApi("CSaveAs::GetRegSettings - procUtilRegSetValueEx failed");
            break;
        }
    }
    const HRESULT hrClose = pfnCloseKey(hKey, TRUE);
    if (FAILED(hrClose)) {
        LogErrorApi("CSaveAs::GetRegSettings - procUtilRegCloseKey failed");
        if (SUCCEEDED(hr))
            hr = hrClose;
    }
    return LastHrSet(hr);
}

HRESULT CSaveAs::DoSaveAsDlg()
{
    DWORD dwLanguage = 0;
    if (const HRESULT hr = HelpGetLanguageFromVersion(nullptr, "", &dwLanguage); FAILED(hr))
        return LastHrSet(hr);   // logged by the helper
    m_initInfo.in_dwLanguage = dwLanguage;
    m_shared.aFilters = {{"DummyFilter", "", "EXT", 0}};
    EnumerateFormatters(dwLanguage);
    if (m_shared.aFilters.size() == 1) {
        LogErrorDev("CSaveAs::DoSaveAsDlg - No filters found during enumeration");
        return LastHrSet(E_INVALIDARG);
    }
    if (m_shared.iSelectedFilter >= m_shared.aFilters.size())
        m_shared.iSelectedFilter = 1;   // the list is shorter than the last time

    SaveDialogSetup setup;
    setup.strTitle = AssistString(IDS_SAVE_TO);
    for (size_t i = 1; i < m_shared.aFilters.size(); ++i)
        setup.aTypes.push_back({m_shared.aFilters[i].strDescription, m_shared.aFilters[i].strExtension});
    setup.iType = m_shared.iSelectedFilter;
    setup.strFolder = m_strSelSavePath;
    setup.strFileName = ProposedName();
    std::string strPath;
    size_t iType = 0;
    if (!m_ui.RunSaveDialog(setup, *this, strPath, iType))
        return 1;
    if (iType >= 1 && iType < m_shared.aFilters.size())
        m_shared.iSelectedFilter = iType;
    const SaveAsFilter& filter = m_shared.aFilters[m_shared.iSelectedFilter];
    m_strExtension = filter.strExtension;
    m_strChosenPath = strPath;
    m_strSelSavePath = strPath.substr(0, strPath.rfind('/') + 1);
    m_strSelFilterPlugin = filter.strFileName;
    return LastHrSet(S_OK);
}

// Every "*.vpi" of the plug-ins' folder, in the order of their names, loaded and initialised once
// to ask what it is. A plug-in that cannot be loaded or initialised is left out of the list: one
// broken file must not take the others away.
void CSaveAs::EnumerateFormatters(DWORD dwLanguage)
{
    std::vector<std::string> astrNames;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_strPathToPlugins, ec)) {
        if (entry.path().extension() == ".vpi")
            astrNames.push_back(entry.path().filename().string());
    }
    std::ranges::sort(astrNames);
    for (const std::string& strName : astrNames) {
        const std::string strPath = SaveNamesJoin(m_strPathToPlugins, strName);
        CVpiImport vpi;
        if (FAILED(vpi.LoadLibrary(strPath.c_str()))) {
            LogErrorApi("CSaveAs::DoSaveAsDlg - LoadLibrary %s Failed", strPath.c_str());
            continue;
        }
        VpiSdkInitInfo init{};
        init.in_dwSize = VPI_INIT_INFO_SIZE;
        init.in_dwLanguage = dwLanguage;
        const HRESULT hr = vpi.Init(&init);
        if (hr != S_OK && hr != VPI_E_DECLINED) {
            LogErrorDev("CSaveAs::DoSaveAsDlg - Init Library %s Failed", strPath.c_str());
            continue;   // vpi unloads it
        }
        if (init.out_dwPlugInType == VPI_PLUGIN_TYPE_FORMATTER) {
            const std::string strDescription = Narrow(init.out_wszDescription);
            const std::string strExtension = Narrow(init.out_wszFileExtension);
            if (!strDescription.empty() && !strExtension.empty()) {
                if (strName == m_strSelFilterPlugin)
                    m_shared.iSelectedFilter = m_shared.aFilters.size();
                m_shared.aFilters.push_back({strName, strDescription, strExtension, init.out_dwMultiPage});
            }
        }
        if (FAILED(vpi.Uninit()))
            LogErrorDev("CSaveAs::DoSaveAsDlg - Uninit Library %s Failed", strPath.c_str());
    }
}

std::string CSaveAs::ProposedName() const
{
    std::string strDate;
    if (const DWORD dwError = OrvShortDate(std::time(nullptr), strDate))
        LogErrorApi("CSaveAs::DoSaveAsDlg - GetDateFormat Failed = %lu", UL(dwError));
    std::string strName = SaveNamesApplyDate(m_strNameTmpl, AssistString(IDS_DATE_TEMPLATE), strDate);
    const size_t iField = strName.find(NUMBER_FIELD);
    if (iField != std::string::npos && m_pDoc != nullptr)
        strName.replace(iField, NUMBER_FIELD.size(), m_pDoc->GetFileName().substr(0, NUMBER_CCH));
    return strName;
}

void CSaveAs::OnTypeChange(size_t iType)
{
    if (iType >= 1 && iType < m_shared.aFilters.size())
        m_shared.iSelectedFilter = iType;
}

// A document of several pages for a formatter of one page per file is split, once the user agreed
// (unless PromptOnMulti2Single says not to ask); refused, the save dialog stays open.
bool CSaveAs::OnFileOk()
{
    m_bSplit = false;
    if (!m_bMultiPageDoc || m_shared.aFilters.at(m_shared.iSelectedFilter).dwMultiPage != 0)
        return true;
    if (m_dwPromptOnMulti2Single != 0 && m_ui.MultiPageWarning() != IDOK)
        return false;
    m_bSplit = true;
    return true;
}

void CSaveAs::SetOutputName(DWORD in_dwPage)
{
    const std::string strSuffix = "." + m_strExtension;
    const std::string strPage = m_bSplit ? "_" + std::to_string(in_dwPage) : "";
    const std::string& strPath = m_strChosenPath;
    const bool bHasSuffix = strPath.size() >= strSuffix.size() &&
                            strcasecmp(strPath.c_str() + strPath.size() - strSuffix.size(), strSuffix.c_str()) == 0;
    if (!bHasSuffix)
        m_strDocumentName = strPath + strPage + strSuffix;
    else if (m_bSplit)
        m_strDocumentName = strPath.substr(0, strPath.size() - strSuffix.size()) + strPage + strSuffix;
    else
        m_strDocumentName = strPath;
}

HRESULT CSaveAs::LoadFormatter()
{
    const std::string strPath =
        SaveNamesJoin(m_strPathToPlugins, m_shared.aFilters.at(m_shared.iSelectedFilter).strFileName);
    if (FAILED(m_vpi.LoadLibrary(strPath.c_str()))) {
        LogErrorApi("CSaveAs::BeginSession - LoadLibrary %s Failed", strPath.c_str());
        return ORVERR1_HR_FAILED;
    }
    m_initInfo.in_dwSize = VPI_INIT_INFO_SIZE;
    m_initInfo.in_pParentWnd = 0;
    m_initInfo.in_dwCreatePanel = 0;
    const HRESULT hr = m_vpi.Init(&m_initInfo);
    // A formatter that declines is initialised all the same, and is uninitialised before it goes.
    m_bInitialised = hr == S_OK || hr == VPI_E_DECLINED;
    if (hr == VPI_E_DECLINED) {
        if (m_initInfo.out_wszMessage[0] != u'\0')
            m_vpi.UserFeedbackMessageBox(m_hOwner, m_initInfo.out_wszMessage, VPI_MESSAGE_CCH, hr, IDS_ASSIST_TITLE,
                                         -1);
        return 1;
    }
    return hr == S_OK ? S_OK : ORVERR1_HR_FAILED;
}

// A session of one document. A decline at the request's start ends it as a cancel does, with the
// formatter's message; a decline of a later page's session is a failure.
HRESULT CSaveAs::BeginFormatterSession(bool bDeclineIsFailure)
{
    m_sessionInfo = {};
    m_sessionInfo.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
    m_sessionInfo.in_dwTotalDocuments = 1;
    const HRESULT hr = m_vpi.BeginSession(&m_sessionInfo);
    if (hr == S_OK) {
        m_bSessionBegun = true;
        return S_OK;
    }
    if (hr == VPI_E_DECLINED && !bDeclineIsFailure) {
        if (m_sessionInfo.out_wszMessage[0] != u'\0')
            m_vpi.UserFeedbackMessageBox(m_hOwner, m_sessionInfo.out_wszMessage, VPI_MESSAGE_CCH, hr,
                                         IDS_ASSIST_TITLE, -1);
        return 1;
    }
    return PlugInResult(hr);
}

// Ends what the formatter still has open (a document open here did not end complete), then
// uninitialises and unloads it; nothing when none is loaded.
void CSaveAs::ReleaseFormatter()
{
    if (m_bDocumentOpen) {
        m_bDocumentOpen = false;
        m_vpi.EndDocument(VPI_E_FAILED);
    }
    if (m_bSessionBegun) {
        m_bSessionBegun = false;
        m_vpi.EndSession(S_OK);
    }
    if (m_bInitialised) {
        m_bInitialised = false;
        m_vpi.Uninit();
    }
    m_vpi.FreeLibrary();
}

// ---- One document -------------------------------------------------------------------------------

HRESULT CSaveAs::BeginDoc(std::string& inout_strName, DWORD in_dwTotalPages, DWORD in_dwTotalBytes)
{
    LogStatusDev("CSaveAs::BeginDoc");
    if (!m_vpi.BeginDocument) {
        LogErrorDev("CSaveAs::BeginDoc - m_procVpiSdkBeginDocument is NULL!");
        return LastHrSet(E_INVALIDARG);
    }
    LogStatusDev("CSaveAs::BeginDoc - File Path: %s", inout_strName.c_str());
    // The queued document itself would be emptied by its own save before it was read.
    if (NamesTheSource(inout_strName)) {
        LogErrorDev("CSaveAs::BeginDoc - %s Is The Document Being Saved - Refused", inout_strName.c_str());
        const std::string strText = HelpFormat(AssistString(IDS_SAVE_ONTO_SOURCE), {std::string_view(inout_strName)});
        MessageBox(m_hOwner, strText.c_str(), AssistString(IDS_SAVE_TO).c_str(), MB_OK | MB_ICONSTOP);
        return 1;
    }
    VpiSdkBeginDocumentInfo document{};
    document.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
    document.in_dwTotalPages = in_dwTotalPages;
    document.in_dwTotalBytes = in_dwTotalBytes;
    // The formatter writes the working file; the name is given to it once it is complete.
    HRESULT hr = TakeOutputName(inout_strName);
    if (hr == 1)
        return hr;
    const std::string strWorkingPath = m_folder.PathOf(m_strWorking);
    if (hr == S_OK && HelpMbsToWcs(document.inout_wszDocumentName, strWorkingPath.c_str(), VPI_DOCUMENT_NAME_CCH) < 0)
        hr = ORVERR1_HR_API_FAILED;
    if (hr == S_OK) {
        hr = PlugInResult(m_vpi.BeginDocument(&document));
        m_bDocumentOpen = hr == S_OK;
    }
    // A formatter that answers another name writes elsewhere than the working file, which then
    // would be given the user's name unwritten: the document fails (our formatters never do it).
    if (hr == S_OK && Narrow(document.inout_wszDocumentName) != strWorkingPath) {
        LogErrorDev("CSaveAs::BeginDoc - Document Name Changed To %s - Failed",
                    Narrow(document.inout_wszDocumentName).c_str());
        hr = ORVERR1_HR_FAILED;
    }
    if (hr != S_OK)
        ShowErrorBox(hr);
    return LastHrSet(hr);
}

// Makes the output's working file in the chosen folder. A file that has the name is replaced only
// once the user agreed, and then only that file, the user's own: it is held from the question on.
// A link, a folder or another user's file there is never replaced. 0, 1 when the user refused, or
// the failure, logged (a folder that is no longer at its path told to the user).
HRESULT CSaveAs::TakeOutputName(const std::string& strPath)
{
    const auto [strFolder, strFile] = SplitPath(strPath);
    DWORD dwError = m_folder.IsOpen() ? ERROR_SUCCESS : COrvDocumentFolder::Open(strFolder, m_folder);
    if (dwError == ERROR_SUCCESS && m_folder.Has(strFile)) {
        dwError = m_folder.HoldFile(strFile, m_fdReplaced);
        if (dwError == ERROR_SUCCESS && !IsReplaceAgreed(strPath)) {
            m_fdReplaced.Reset();
            LogStatusDev("CSaveAs::BeginSession - Cancelled by user");
            return 1;
        }
    }
    if (dwError == ERROR_SUCCESS && !m_folder.IsAtPath())
        return FolderMoved();
    if (dwError == ERROR_SUCCESS)
        dwError = m_folder.CreateWorkingFile(strFile, m_hOutput, m_strWorking);
    if (dwError != ERROR_SUCCESS) {
        LogErrorApi("CSaveAs::BeginDoc - CreateFile Failed = %lu", UL(dwError));
        return HRESULT_FROM_WIN32(dwError);
    }
    return S_OK;
}

// The chosen folder is no longer the one at its path (renamed and another put there, a link put
// there, a disk mounted there again): what would be saved would not be where the user looks, so
// nothing is, and the user is told. 1, as for a save refused: the document stays queued.
HRESULT CSaveAs::FolderMoved()
{
    LogErrorDev("CSaveAs::BeginDoc - %s Moved Or Replaced - Failed", m_folder.Path().c_str());
    const std::string strText = HelpFormat(AssistString(IDS_FOLDER_MOVED), {std::string_view(m_folder.Path())});
    MessageBox(m_hOwner, strText.c_str(), AssistString(IDS_SAVE_TO).c_str(), MB_OK | MB_ICONSTOP);
    return 1;
}

bool CSaveAs::IsReplaceAgreed(const std::string& strPath) const
{
    const std::string strQuestion = HelpFormat(AssistString(IDS_REPLACE_QUESTION), {std::string_view(strPath)});
    return MessageBox(m_hOwner, strQuestion.c_str(), AssistString(IDS_SAVE_TO).c_str(), MB_YESNO | MB_ICONWARNING) ==
           IDYES;
}

HRESULT CSaveAs::ProcessFileData(const std::string& in_strPath)
{
    LogStatusDev("CSaveAs::ProcessFileData");
    if (!m_vpi.AddPage) {
        LogErrorDev("CSaveAs::BeginDoc - m_procVpiSdkAddPage is NULL!");
        return LastHrSet(E_INVALIDARG);
    }
    LogStatusDev("CSaveAs::ProcessFileData - File Path: %s", in_strPath.c_str());
    // Opened to itself, as every program of the system holds a queued document it uses.
    HANDLE hFile = CreateFileA(in_strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE && !OrvLockFileExclusive(hFile)) {
        const DWORD dwError = GetLastError();
        CloseHandle(hFile);
        hFile = INVALID_HANDLE_VALUE;
        SetLastError(dwError);
    }
    if (hFile == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CSaveAs::ProcessFileData - CreateFile failed - %d", static_cast<int>(dwError));
        ShowErrorBox(static_cast<HRESULT>(dwError));
        return static_cast<HRESULT>(dwError);   // the raw Win32 error
    }
    HRESULT hr = S_OK;
    std::vector<BYTE> abyData;
    const DWORD cbFile = GetFileSize(hFile, nullptr);
    if (cbFile == INVALID_FILE_SIZE) {
        LogErrorApi("CSaveAs::BeginDoc - GetFileSize Failed = %lu", UL(GetLastError()));
        hr = ORVERR1_HR_API_FAILED;
    } else {
        try {
            abyData.resize(cbFile);
        } catch (const std::bad_alloc&) {
            LogErrorApi("CSaveAs::BeginDoc - new BYTE* Failed");
            hr = ORVERR1_HR_OUT_OF_MEMORY;
        }
    }
    DWORD cbRead = 0;
    if (hr == S_OK && !ReadFile(hFile, abyData.data(), cbFile, &cbRead, nullptr)) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CSaveAs::BeginDoc - ReadFile Failed = %lu", UL(dwError));
        hr = LastHrMapError(dwError, ORVERR1_HR_API_FAILED);
    } else if (hr == S_OK && cbRead != cbFile) {
        LogErrorApi("CKStream::Read - ReadFile Buffer = %lu Smaller Than Expected = %lu - Failed", UL(cbRead),
                    UL(cbFile));
        hr = ORVERR1_HR_API_FAILED;
    }
    if (hr == S_OK) {
        VpiSdkAddPageInfo page{};
        page.in_dwSize = VPI_ADD_PAGE_INFO_SIZE;
        page.in_dwTotalBytes = cbFile;
        page.in_dwPageFormat = VPI_PAGE_FORMAT_TIFF;
        page.in_pbyPageData = abyData.data();
        hr = PlugInResult(m_vpi.AddPage(&page));
    }
    if (!CloseHandle(hFile)) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CSaveAs::ProcessFileData - CloseHandle failed - %d", static_cast<int>(dwError));
        hr = static_cast<HRESULT>(dwError);
    }
    if (hr != S_OK)
        ShowErrorBox(hr);
    return LastHrSet(hr);
}

// Ends the open document; a failed one is discarded by its formatter. A complete one gets its name
// (PublishOutput); whatever does not, the working file goes. No document open (a replace refused,
// a failure before the formatter began one): nothing of the formatter's is ended, so no earlier
// file can be touched. The name's file, the user's or an earlier page's, is never removed here.
HRESULT CSaveAs::EndDoc(DWORD in_dwStatus)
{
    LogStatusDev("CSaveAs::EndDoc");
    HRESULT hr = S_OK;
    const bool bFailed = in_dwStatus == SAVEAS_STATUS_FAILED;
    if (!m_vpi.EndDocument) {
        LogErrorDev("CSaveAs::EndDoc - m_procVpiSdkEndDocument is NULL!");
        hr = E_INVALIDARG;
    } else if (m_bDocumentOpen) {
        m_bDocumentOpen = false;
        hr = PlugInResult(m_vpi.EndDocument(bFailed ? VPI_E_FAILED : S_OK));
        if (hr == S_OK && !bFailed)
            hr = PublishOutput();
    }
    DropOutput();
    return LastHrSet(hr);
}

// Gives the complete working file the document's name: in place of the file the user agreed to
// replace, else where nothing has the name; only while the folder is still the one at its path and
// the file holds what the formatter wrote (an empty one it never wrote). The file and then the
// folder are on the disk before the document counts as saved, and so before the queued document
// may go. A failure shows the error box by its class (a full disk says so).
HRESULT CSaveAs::PublishOutput()
{
    if (!m_folder.IsAtPath())
        return FolderMoved();
    if (GetFileSize(m_hOutput.Get(), nullptr) == 0) {
        LogErrorDev("CSaveAs::EndDoc - %s Was Not Written - Failed", m_folder.PathOf(m_strWorking).c_str());
        ShowErrorBox(ORVERR1_HR_FAILED);
        return ORVERR1_HR_FAILED;
    }
    const std::string strFile = SplitPath(m_strDocumentName).second;
    // The user asked for a file of that name: one the user removed meanwhile is made all the same.
    const DWORD dwError = m_fdReplaced ? m_folder.Replace(m_hOutput.Get(), m_strWorking, strFile, m_fdReplaced,
                                                          EOrvReplaceGone::Publish)
                                       : m_folder.Publish(m_hOutput.Get(), m_strWorking, strFile);
    // The user is told: the file was written, but the disk did not keep it under its name.
    if (dwError != ERROR_SUCCESS) {
        LogErrorApi("CSaveAs::EndDoc - MoveFile %s Failed = %lu", m_strDocumentName.c_str(), UL(dwError));
        ShowErrorBox(HRESULT_FROM_WIN32(dwError));
        return HRESULT_FROM_WIN32(dwError);
    }
    HandOverForRecognition(strFile);
    m_hOutput.Reset();
    return S_OK;
}

// A PDF saved complete waits to be made searchable, when the user asked for it (as the save action
// does); the worker starts once the request has ended. One that cannot be handed over stays as saved.
void CSaveAs::HandOverForRecognition(const std::string& strFile)
{
    const OcrChoice ocr = OcrReadChoice();
    if (!ocr.bOn || !OcrIsPdfName(strFile))
        return;
    if (!OcrJobAdd(m_folder.Path(), strFile, OrvFileDescriptor(m_hOutput.Get()), ocr.strLanguages)) {
        LogErrorApi("CSaveAs::EndDoc - %s Not Handed Over For Text Recognition", m_folder.PathOf(strFile).c_str());
        return;
    }
    m_bHandedOver = true;
}

// Removes the working file of a document that did not get its name, and lets go of the file the
// user agreed to replace.
void CSaveAs::DropOutput()
{
    m_fdReplaced.Reset();
    if (!m_hOutput)
        return;
    const DWORD dwError = m_folder.RemoveWorkingFile(m_hOutput.Get(), m_strWorking);
    if (dwError != ERROR_SUCCESS && dwError != ERROR_FILE_NOT_FOUND)
        LogErrorApi("CSaveAs::EndDoc - DeleteFile failed, %lu", UL(dwError));
    m_hOutput.Reset();
}

bool CSaveAs::NamesTheSource(const std::string& strPath) const
{
    std::error_code ec;
    return std::filesystem::equivalent(strPath, QueuedPath(), ec) && !ec;
}

std::string CSaveAs::QueuedPath() const
{
    return SaveNamesJoin(m_pDoc->GetFolder(), m_pDoc->GetFileName());
}

// ---- The error box ------------------------------------------------------------------------------

std::string SaveAsPageRefusedText(DWORD dwPage, EImageFault eFault, const std::string& strType,
                                  const std::vector<std::string>& astrOthers)
{
    const UINT uWhy = eFault == EImageFault::TooLarge ? IDS_PAGE_TOO_LARGE
                      : eFault == EImageFault::Form   ? IDS_PAGE_FORM
                                                      : IDS_PAGE_DAMAGED;
    const std::string strText =
        HelpFormat(AssistString(uWhy), {static_cast<int>(dwPage), std::string_view(strType)}) + "\r\n\r\n";
    if (astrOthers.empty())
        return strText + AssistString(IDS_PAGE_NO_OTHER_TYPE);
    std::string strOthers;
    for (const std::string& strOther : astrOthers)
        strOthers += "\r\n" + strOther;
    return strText + HelpFormat(AssistString(IDS_PAGE_OTHER_TYPES), {std::string_view(strOthers)});
}

// A page the chosen file type cannot hold: which, why, and which other types hold every page.
// False when the chosen formatter is of no kind the checks know, or no page is found at fault.
bool CSaveAs::ShowPageRefused()
{
    const SaveAsFilter& chosen = m_shared.aFilters.at(m_shared.iSelectedFilter);
    const std::optional<CKTIFUtil::EReader> eChosen = ReaderOf(chosen.strExtension);
    CKTFDoc::PageFault fault{};
    if (!eChosen || m_pDoc->FindPageFault(*eChosen, &fault) != S_OK || fault.dwPage == 0)
        return false;
    std::map<CKTIFUtil::EReader, bool> mapTakesAll;   // by the readers of the other types
    std::vector<std::string> astrOthers;
    for (size_t i = 1; i < m_shared.aFilters.size(); ++i) {
        const std::optional<CKTIFUtil::EReader> eReader = ReaderOf(m_shared.aFilters[i].strExtension);
        if (!eReader || *eReader == *eChosen)
            continue;
        if (!mapTakesAll.contains(*eReader)) {
            CKTFDoc::PageFault other{};
            mapTakesAll[*eReader] = m_pDoc->FindPageFault(*eReader, &other) == S_OK && other.dwPage == 0;
        }
        if (mapTakesAll[*eReader])
            astrOthers.push_back(m_shared.aFilters[i].strDescription);
    }
    m_ui.ErrorBox(AssistString(IDS_PAGE_REFUSED_CAPTION),
                  SaveAsPageRefusedText(fault.dwPage, fault.eFault, chosen.strDescription, astrOthers),
                  static_cast<DWORD>(HR_INVALID_DATA));
    return true;
}

void CSaveAs::ShowErrorBox(HRESULT hr)
{
    if (hr == HR_INVALID_DATA && ShowPageRefused())
        return;
    const DWORD dwCode = static_cast<DWORD>(hr);
    UINT uCaption = IDS_UNEXPECTED_CAPTION;
    UINT uText = IDS_UNEXPECTED_TEXT;
    for (const ErrorClass& errorClass : ERROR_CLASSES) {
        if (std::ranges::find(errorClass.adwCodes, dwCode) != errorClass.adwCodes.end()) {
            uCaption = errorClass.uCaption;
            uText = errorClass.uText;
        }
    }
    m_ui.ErrorBox(AssistString(uCaption), AssistString(uText), dwCode);
}
