// OrvKSave.vpi: the save action. The broker drives it like every action plug-in; it saves each
// received document without asking, as files in the chosen destination folder, named from a
// name template and the document counter it shares with the store action (NumRecvDocs).
//
// It is a plug-in host itself: each session loads the formatter plug-in the user chose and relays
// sessions, documents and pages to it. When the formatter can put many pages into one file (and
// the user keeps multi-page documents together), each document becomes one file (mode 0);
// otherwise each document becomes a folder holding one file per page, each page a formatter
// session of its own (mode 1). After a successful session it can show the destination folder.
//
// Names are reserved by creating the file or folder only where nothing of that name exists, so
// no existing file is ever replaced; the formatter then writes the reserved file. Whatever does
// not end complete is removed: the reservation when the formatter cannot start on it, the file
// when the document or page fails or is cancelled. The formatter is released (uninitialised when
// initialised, freed) on every way out of a session.
//
// For the configuration utility it makes its settings panel (save/PlugInUIView.h) at Init, and
// hands the page's apply on to it.
//
// Module state: one session at a time, driven by the broker's main thread.
#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Shell.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Time.h>

#include "actions/ActionPanel.h"
#include "actions/ActionSupport.h"
#include "actions/FormatterHost.h"
#include "actions/RegHelpers.h"
#include "actions/SaveNames.h"
#include "actions/SaveResource.h"
#include "actions/save/PlugInUIView.h"
#include "common/HelpGetName.h"
#include "common/HelpResDll.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

ORV_LOG_MODULE_TEXT("ORVKSAVE.VPI");
ORV_STRING_TABLE({
    {IDS_SAVE_DESCRIPTION, "automatically save to file"},
    {IDS_SAVE_BROWSE_TITLE, "Select a destination for received documents."},
    {IDS_SAVE_TEMPLATE_CAPTURE, "OV Capture ###"},
    {IDS_SAVE_TEMPLATE_DATE, "[Date] ###"},
    {IDS_SAVE_TEMPLATE_SHORT, "OVCap###"},
    {IDS_SAVE_PAGE, "Page"},
    {IDS_SAVE_BAD_TEMPLATE, "The name \"%s\" cannot be used: it needs \"###\" for the number, at most 64 characters, "
                            "and no \"/\", \"\\\", \"..\", line breaks or other control characters (\"\uFFFD\" marks "
                            "what is not valid text)."},
    {IDS_SAVE_GROUP, "Automatic Save-to-File"},
    {IDS_SAVE_NAME, "&Name:"},
    {IDS_SAVE_FILE_TYPE, "File &type:"},
    {IDS_SAVE_SAVE_TO, "Sa&ve to:"},
    {IDS_SAVE_BROWSE, "Bro&wse..."},
    {IDS_SAVE_RETAIN_MULTIPAGE, "&Retain multipage groupings"},
});

namespace {

constexpr char SAVE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr char NAME_TEMPLATES_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";

constexpr INT SHOW_NORMAL = 1;
constexpr INT_PTR SHELL_FAILED_MAX = 32;   // ShellExecute answers above this on success

enum class EMode { OneFile, FolderOfPages };   // mode 0, mode 1

// What a session reads from the registry, checked.
struct SessionSettings {
    std::string strFormatterPath;   // PathToPlugins/SelFilterPlugin
    std::string strDestination;     // absolute, without a trailing '/' (but "/" itself)
    std::string strDesktop;         // the same form
    SaveNameFormat nameFormat;
    DWORD dwNumRecvDocs = 0;
    DWORD dwAutoLaunchExplorer = 0;
    DWORD dwCreateMultipage = 0;
};

// Module state; the host calls from one thread.
DWORD g_dwLanguage = VPI_LANGUAGE_ENGLISH;   // of the host's Init, passed on to the formatter
CFormatterHost g_formatter;                  // the session's formatter; empty between sessions
std::string g_strFormatterFile;              // the file it writes: the document's (mode 0) or the page's
bool g_bInSession = false;                   // between a successful BeginSession and EndSession
bool g_bDocumentOpen = false;                // between a successful BeginDocument and EndDocument
SessionSettings g_settings;
std::string g_strExtension;                  // the formatter's, UTF-8
EMode g_eMode = EMode::OneFile;
VpiSdkBeginSessionInfo g_session{};          // the host's session record, for the formatter
VpiSdkBeginDocumentInfo g_document{};        // the current document's record, model of page documents
DWORD g_dwCounter = 0;                       // the last document number used
DWORD g_dwPage = 0;                          // the last page number used in the document
std::string g_strOutput;                     // the current document's file (mode 0) or folder (mode 1)
QPointer<QWidget> g_pPanel;                  // the settings panel; the host's page may delete it first

// Reads the settings; a name template that cannot be used declines the session, with the reason for
// the user in out_wszMessage.
SessionSettings ReadSettings(WCHAR* out_wszMessage)
{
    const CRegHelpers reg("VpiCustomBeginSession", VPI_E_FAILED);
    SessionSettings settings;
    settings.strFormatterPath = SaveNamesJoin(reg.GetSz(RECEIVED_DOCUMENTS_KEY, "PathToPlugins"),
                                              reg.GetSz(SAVE_KEY, "SelFilterPlugin"));
    std::string strDesktop;
    if (const DWORD dwError = OrvUserFolder(EUserFolder::Desktop, strDesktop)) {
        LogErrorApi("VpiCustom--VpiCustomBeginSession - Desktop Folder Failed = %lu", UL(dwError));
        ThrowHr(VPI_E_FAILED);
    }
    settings.strDesktop = ActionFolder(strDesktop);
    // The destination comes from the registry: only an absolute folder says where files go.
    settings.strDestination = ActionFolder(reg.GetSz(SAVE_KEY, "MRUSavePath1"));
    if (!settings.strDestination.starts_with('/')) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid MRUSavePath1 = %s", settings.strDestination.c_str());
        ThrowHr(VPI_E_FAILED);
    }
    const std::string strTemplateName = reg.GetSz(SAVE_KEY, "SelNameTmpl");
    const std::string strTemplate = reg.GetSz(NAME_TEMPLATES_KEY, strTemplateName.c_str());
    settings.dwNumRecvDocs = reg.GetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs");
    settings.dwAutoLaunchExplorer = reg.GetDword(SAVE_KEY, "AutoLaunchExplorer");
    settings.dwCreateMultipage = reg.GetDword(SAVE_KEY, "CreateMultipage");

    std::string strDate;
    if (const DWORD dwError = OrvShortDate(std::time(nullptr), strDate)) {
        LogErrorApi("VpiCustom--VpiCustomBeginSession - GetDateFormat Failed = %lu", UL(dwError));
        ThrowHr(VPI_E_FAILED);
    }
    if (!SaveNamesBuildFormat(strTemplate, ActionLoadText(IDS_SAVE_TEMPLATE_DATE), strDate, settings.nameFormat)) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid Name Template %s = %s", strTemplateName.c_str(),
                    SaveNamesPrintable(strTemplate).c_str());
        ActionDeclineMessage(out_wszMessage, IDS_SAVE_BAD_TEMPLATE, strTemplate);
        ThrowHr(VPI_E_DECLINED);
    }
    return settings;
}

// A file is written under its name with PART_SUFFIX and gets its own name only once complete
// (CloseDoc), so that nothing under a document's or page's name is ever partial, whatever ends the
// host meanwhile.
constexpr char PART_SUFFIX[] = ".part";

std::string FinalName(const std::string& strWorkingPath)
{
    return strWorkingPath.substr(0, strWorkingPath.size() - (sizeof PART_SUFFIX - 1));
}

// Takes the first working name of fnName(dwFirst), fnName(dwFirst + 1) ... whose own name is free
// too, as ActionTakeName takes a new file.
ActionName TakeWorkingName(const char* pszFunction, const std::string& strFolder, DWORD dwFirst,
                           const std::function<std::string(DWORD)>& fnName)
{
    for (DWORD dwNext = dwFirst; dwNext - dwFirst < SAVE_NAME_NUMBERS;) {
        const ActionName name = ActionTakeName(pszFunction, EActionName::NewFile, strFolder, dwNext,
                                               [&](DWORD dw) { return fnName(dw) + PART_SUFFIX; });
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(FinalName(name.strPath), ec)))
            return name;
        LogWarningDev("VpiCustom--%s - File already exists", pszFunction);
        ActionDropFile(pszFunction, name.strPath);
        dwNext = name.dwNumber + 1;
    }
    LogErrorDev("VpiCustom--%s - No Free Name Among %lu Numbers - Failed", pszFunction, UL(SAVE_NAME_NUMBERS));
    ThrowHr(VPI_E_FAILED);
}

void BeginFormatterDocument(VpiSdkBeginDocumentInfo* inout_pDocument, const std::string& strFile)
{
    g_formatter.BeginDocument(inout_pDocument);
    g_strFormatterFile = strFile;
}

// Ends the formatter's document; a status that is not 0 discards it. A complete file gets its own
// name; the file goes with a document discarded or one the formatter could not end: either way it
// is not complete.
HRESULT CloseDoc(HRESULT in_hrStatus)
{
    if (!g_formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--CloseDoc - Invalid procEndDocument");
        return VPI_E_INVALID_STATE;
    }
    // Only the file of a document still open: an end out of order must not delete an earlier one.
    if (!g_formatter.IsDocumentOpen()) {
        LogErrorDev("VpiCustom--CloseDoc - No Document Open");
        return VPI_E_INVALID_STATE;
    }
    const HRESULT hr = g_formatter.EndDocument(in_hrStatus);
    if (in_hrStatus == S_OK && SUCCEEDED(hr)) {
        if (MoveFileA(g_strFormatterFile.c_str(), FinalName(g_strFormatterFile).c_str()))
            return hr;
        // Something took the name meanwhile: the complete file stays under its working name.
        LogErrorApi("VpiCustom--CloseDoc - MoveFile failed, %lu", UL(GetLastError()));
        return VPI_E_FAILED;
    }
    if (!DeleteFileA(g_strFormatterFile.c_str()))
        LogErrorApi("VpiCustom--CloseDoc - DeleteFile failed, %lu", UL(GetLastError()));
    return hr;
}

// Ends whatever of the formatter is open with the status (its unfinished file goes), then
// releases it; nothing when no formatter is loaded.
void ReleaseFormatter(HRESULT hrStatus)
{
    if (g_formatter.IsDocumentOpen())
        CloseDoc(hrStatus);
    g_formatter.Release(hrStatus);
}

void CreateDestination()
{
    const std::string& strFolder = g_settings.strDestination;
    if (!CreateDirectoryA(strFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        ActionThrowCreateFailure("VpiCustomBeginDocument", EActionName::NewFolder, GetLastError());
}

std::string DocumentName(DWORD dwNumber)
{
    return SaveNamesName(g_settings.nameFormat, dwNumber);
}

// Mode 1: reserves the next page file in the document's folder and begins a formatter session of
// one document of that one page.
void BeginPageFile(DWORD dwPageBytes)
{
    const std::string strPage = ActionLoadText(IDS_SAVE_PAGE);
    const ActionName page = TakeWorkingName("VpiCustomAddPage", g_strOutput, g_dwPage + 1, [&](DWORD dw) {
        return strPage + '_' + std::to_string(dw) + '.' + g_strExtension;
    });
    g_dwPage = page.dwNumber;
    try {
        VpiSdkBeginSessionInfo session{};
        session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
        session.in_dwTotalDocuments = 1;
        g_formatter.BeginSession(session);
        VpiSdkBeginDocumentInfo document = g_document;
        document.in_dwTotalPages = 1;
        document.in_dwTotalBytes = dwPageBytes;
        ActionSetRecordName(document, page.strPath);
        BeginFormatterDocument(&document, page.strPath);
    } catch (const CHrError& e) {
        g_formatter.EndSession(e.hr);
        ActionDropFile("VpiCustomAddPage", page.strPath);
        throw;
    }
}

void ShowDestination()
{
    const std::string& strFolder = g_settings.strDestination;
    LogStatusDev("VpiCustom--VpiCustomEndSession - Showing %s", strFolder.c_str());
    // The file manager gets the folder as its one argument, never through a shell.
    const INT_PTR iResult = ShellExecute(0, "explore", strFolder.c_str(), nullptr, nullptr, SHOW_NORMAL);
    if (iResult <= SHELL_FAILED_MAX)
        LogErrorApi("VpiCustom--VpiCustomEndSession - ShellExecute failed, %d", static_cast<int>(iResult));
}

void CreatePanel(VpiSdkInitInfo* inout_pInit)
{
    char szPlugIn[MAX_PATH];
    DWORD cchPlugIn = sizeof szPlugIn;
    ThrowIfFailed(HelpGetNameModuleFileName(OrvThisModule(), szPlugIn, &cchPlugIn, ".vpi"));
    const std::string strOwnFile = std::filesystem::path(szPlugIn).filename().string();
    ActionCreatePanel(
        inout_pInit, [&](QWidget* pPage) { return new save::CPlugInUIView(strOwnFile, g_dwLanguage, pPage); },
        g_pPanel);
}

} // namespace

BOOL VpiCustomInitInstance(HINSTANCE in_hInstance)
{
    return VpiCustomStartUp(in_hInstance);
}

BOOL VpiCustomExitInstance()
{
    ReleaseFormatter(VPI_E_INVALID_STATE);   // the host unloads the library in the middle of a session
    HelpResDllAfxUnload();
    return TRUE;
}

HRESULT VpiCustomDllRegisterServer()
{
    try {
        const CRegHelpers reg("VpiCustomDllRegisterServer", E_UNEXPECTED);
        char szPlugIn[MAX_PATH];
        DWORD cchPlugIn = sizeof szPlugIn;
        ThrowIfFailed(HelpGetNameModuleFileName(OrvThisModule(), szPlugIn, &cchPlugIn, ".vpi"));
        std::string strDocuments;
        if (const DWORD dwError = OrvUserFolder(EUserFolder::Personal, strDocuments)) {
            LogErrorApi("VpiCustom--VpiCustomDllRegisterServer - Documents Folder Failed = %lu", UL(dwError));
            ThrowHr(E_UNEXPECTED);
        }
        strDocuments = ActionFolder(strDocuments);
        if (!CreateDirectoryA(strDocuments.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            LogErrorApi("VpiCustom--VpiCustomDllRegisterServer - CreateDirectory failed to create %s, %u",
                        strDocuments.c_str(), static_cast<unsigned>(GetLastError()));
            ThrowHr(E_UNEXPECTED);
        }
        reg.SetSz(SAVE_KEY, "OrvKSave", szPlugIn);
        reg.SetSz(SAVE_KEY, "PathToHelp", " ");
        reg.SetSz(SAVE_KEY, "SelFilterPlugin", " ");
        reg.SetSz(SAVE_KEY, "SelNameTmpl", " ");
        reg.SetSz(SAVE_KEY, "MRUSavePath1", strDocuments);
        reg.SetSz(SAVE_KEY, "MRUSavePath2", "");
        reg.SetSz(SAVE_KEY, "MRUSavePath3", "");
        reg.SetSz(SAVE_KEY, "MRUSavePath4", "");
        reg.SetDword(SAVE_KEY, "AutoLaunchExplorer", 1);
        reg.SetDword(SAVE_KEY, "CreateMultipage", 1);
        reg.SetSz(NAME_TEMPLATES_KEY, "NameTmpl1", ActionLoadText(IDS_SAVE_TEMPLATE_CAPTURE));
        reg.SetSz(NAME_TEMPLATES_KEY, "NameTmpl2", ActionLoadText(IDS_SAVE_TEMPLATE_DATE));
        reg.SetSz(NAME_TEMPLATES_KEY, "NameTmpl3", ActionLoadText(IDS_SAVE_TEMPLATE_SHORT));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT VpiCustomDllUnregisterServer()
{
    return ActionUnregister(SAVE_KEY);
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    try {
        const HRESULT hr = ActionDescribe(inout_pInit, IDS_SAVE_DESCRIPTION);
        if (hr != S_OK)
            return hr;
        g_dwLanguage = inout_pInit->in_dwLanguage;
        if (inout_pInit->in_dwCreatePanel == 1)
            CreatePanel(inout_pInit);
        return S_OK;
    } catch (const CHrError& e) {
        ActionDropPanel(inout_pInit, g_pPanel);
        return e.hr;
    }
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    try {
        SessionSettings settings = ReadSettings(in_pBeginSession->out_wszMessage);
        g_formatter.Load(settings.strFormatterPath, g_dwLanguage, "VpiCustomBeginSession");
        char szExtension[VPI_FILE_EXTENSION_CCH * 3];
        if (HelpWcsToMbs(szExtension, g_formatter.Info().out_wszFileExtension, sizeof szExtension) < 0) {
            LogErrorDev("VpiCustom--VpiCustomBeginSession - wcstombs out_wszFileExtension Failed");
            ReleaseFormatter(VPI_E_FAILED);
            return VPI_E_FAILED;
        }
        g_strExtension = szExtension;
        // A formatter that can keep pages together does so unless the user asked for page files.
        g_eMode = g_formatter.Info().out_dwMultiPage != 0 && settings.dwCreateMultipage != 0 ? EMode::OneFile
                                                                                           : EMode::FolderOfPages;
        g_dwCounter = settings.dwNumRecvDocs;
        g_settings = std::move(settings);
        std::memcpy(&g_session, in_pBeginSession, sizeof g_session);
        g_session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
        g_bInSession = true;
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Unexpected Exception");
        ReleaseFormatter(VPI_E_UNEXPECTED);
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument)
{
    try {
        if (!g_formatter.IsLoaded()) {
            LogErrorDev("VpiCustom--VpiCustomBeginDocument - Invalid procBeginDocument");
            return VPI_E_INVALID_STATE;
        }
        CreateDestination();
        const ActionName document =
            g_eMode == EMode::OneFile
                ? TakeWorkingName("VpiCustomBeginDocument", g_settings.strDestination, g_dwCounter + 1,
                                  [](DWORD dw) { return DocumentName(dw) + '.' + g_strExtension; })
                : ActionTakeName("VpiCustomBeginDocument", EActionName::NewFolder, g_settings.strDestination,
                                 g_dwCounter + 1, DocumentName);
        // The formatter writes the working file; the host sees the path the document gets: the
        // file, or the folder of the page files.
        VpiSdkBeginDocumentInfo record;
        std::memcpy(&record, inout_pBeginDocument, sizeof record);
        record.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
        ActionSetRecordName(record, document.strPath);
        if (g_eMode == EMode::OneFile) {
            try {
                if (!g_formatter.IsSessionBegun())
                    g_formatter.BeginSession(g_session);
                BeginFormatterDocument(&record, document.strPath);
            } catch (const CHrError&) {
                ActionDropFile("VpiCustomBeginDocument", document.strPath);
                throw;
            }
        }
        ActionSetRecordName(*inout_pBeginDocument,
                            g_eMode == EMode::OneFile ? FinalName(document.strPath) : document.strPath);
        g_dwCounter = document.dwNumber;
        g_strOutput = document.strPath;
        g_document = record;
        g_dwPage = 0;
        g_bDocumentOpen = true;
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomBeginDocument - Unexpected Exception");
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomAddPage(VpiSdkAddPageInfo* in_pAddPage)
{
    try {
        if (!g_formatter.IsLoaded()) {
            LogErrorDev("VpiCustom--VpiCustomAddPage - Invalid procAddPage");
            return VPI_E_INVALID_STATE;
        }
        if (g_eMode == EMode::OneFile)
            return g_formatter.AddPage(in_pAddPage);
        BeginPageFile(in_pAddPage->in_dwTotalBytes);
        HRESULT hr = g_formatter.AddPage(in_pAddPage);
        // A page that failed is discarded at once: no page file stays that looks complete.
        const HRESULT hrClose = CloseDoc(hr);
        if (SUCCEEDED(hr))
            hr = hrClose;
        g_formatter.EndSession(hr);
        return hr;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomAddPage - Unexpected Exception");
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomEndDocument(HRESULT in_hrStatus)
{
    if (!g_bDocumentOpen) {
        LogErrorDev("VpiCustom--VpiCustomEndDocument - No Document Open");
        return VPI_E_INVALID_STATE;
    }
    g_bDocumentOpen = false;
    if (g_eMode == EMode::OneFile)
        return CloseDoc(in_hrStatus);
    // The page files written stay; the folder goes only when it is empty.
    if (in_hrStatus != S_OK && !RemoveDirectoryA(g_strOutput.c_str()))
        LogErrorApi("VpiCustom--VpiCustomEndDocument - RemoveDirectory Failed = %lu", UL(GetLastError()));
    return S_OK;
}

HRESULT VpiCustomEndSession(HRESULT in_hrStatus)
{
    HRESULT hr = S_OK;
    try {
        if (g_bInSession) {
            const CRegHelpers reg("VpiCustomEndSession", VPI_E_FAILED);
            reg.SetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", g_dwCounter);
        }
    } catch (const CHrError& e) {
        hr = e.hr;
    }
    ReleaseFormatter(in_hrStatus);
    const bool bShow = g_bInSession && SUCCEEDED(hr) && in_hrStatus == S_OK && g_settings.dwAutoLaunchExplorer == 1 &&
                       g_settings.strDestination != g_settings.strDesktop;
    g_bInSession = false;
    g_bDocumentOpen = false;
    if (bShow)
        ShowDestination();
    return hr;
}

HRESULT VpiCustomOnApply()
{
    auto* pPanel = dynamic_cast<save::CPlugInUIView*>(g_pPanel.data());
    return pPanel != nullptr ? pPanel->Ui().OnApply() : S_OK;
}

HRESULT VpiCustomOnCancel()
{
    return S_OK;
}

HRESULT VpiCustomOnOk()
{
    return S_OK;
}

HRESULT VpiCustomOnTrayIcon()
{
    return S_OK;
}

HRESULT VpiCustomUninit()
{
    ReleaseFormatter(VPI_E_INVALID_STATE);   // a host that gives up in the middle of a session
    delete g_pPanel;   // now: its code goes with the library
    return S_OK;
}
