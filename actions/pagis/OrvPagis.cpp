// OrvPagis.vpi: the Pagis action. The broker drives it like every action plug-in; it hands each
// received document to the inbox of Pagis, a document manager of another vendor: the document is
// written as a multi-page TIFF by the formatter OrvK2MTF (which the action hosts for the session),
// converted by Pagis's converter into Pagis's own "xif" file, and moved into the inbox under a
// numbered name ("OV Capture 042.xif"). Before each session, and when initialised, it checks that
// a Pagis it can work with is installed for the user, and declines with a message otherwise.
//
// The received document is never lost: the TIFF is written under a unique name in the user's
// private temporary folder, the converter's output beside it (removed before the run), and the
// converter has a time limit. Only a conversion that ends well and whose output reaches the
// inbox removes the TIFF; otherwise the TIFF is kept (in the inbox as "OV Capture 042.tif" where
// it can go there, else where it is) and the user is told where. What reaches the inbox is on the
// disk before the document is reported complete. Nothing in the inbox is ever replaced.
//
// Module state: one session at a time, driven by the host's main thread.
#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Module.h>
#include <orv/platform/StringTable.h>

#include "actions/ActionPanel.h"
#include "actions/ActionSupport.h"
#include "actions/FormatterHost.h"
#include "actions/RegHelpers.h"
#include "actions/SaveNames.h"
#include "actions/pagis/PagisInbox.h"
#include "actions/pagis/PlugInUIView.h"
#include "common/HelpGetName.h"
#include "common/HelpResDll.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"

#include <QPointer>

#include <cstdio>
#include <string>

using namespace pagis;

ORV_LOG_MODULE_TEXT("ORVPAGIS.VPI");
ORV_STRING_TABLE({
    {IDS_DESCRIPTION, "automatically save to Pagis Inbox"},
    {IDS_PANEL_READY, "Automatically save captured documents as multi-page XIF files in the Pagis Inbox."},
    {IDS_PANEL_NOT_INSTALLED, "WARNING:\nYou cannot transfer documents to Pagis  until you successfully install a "
                              "compatible version of Pagis."},
    {IDS_DECLINE_NOT_INSTALLED, "You cannot transfer documents to Pagis until you\n successfully install a compatible "
                                "version of Pagis."},
    {IDS_PANEL_WRONG_USER, "WARNING:\nYou cannot transfer documents to Pagis until you  log on as the user-name that "
                           "installed Pagis."},
    {IDS_DECLINE_WRONG_USER, "You cannot transfer documents to Pagis until you\nlog on as the user-name that installed "
                             "Pagis."},
    {IDS_SAVE_TO_PAGIS, "Save To Pagis Inbox"},
    {IDS_PANEL_OPEN_INBOX, "Open Inbox"},
    {IDS_KEPT_DOCUMENT, "The received document could not be saved to the Pagis Inbox.\nIt has been kept as:"},
});

namespace {

constexpr char INBOX_EXTENSION[] = "xif";
constexpr char TIFF_EXTENSION[] = "tif";
constexpr char CONVERT_OPTION[] = "-i0";
constexpr char PAGIS_INBOX_CLSID[] = "{7877c8e1-8b13-11d0-92c2-00aa004b256f}";

// Module state; the host calls from one thread.
DWORD g_dwLanguage = VPI_LANGUAGE_ENGLISH;   // of the host's Init, passed on to the formatter
QPointer<QWidget> g_pPanel;                  // the settings panel; the page may delete it first
CFormatterHost g_formatter;                  // loaded from BeginSession to EndSession
PagisSettings g_settings;                    // as the last inbox check read them
PagisInstallation g_installation;            // the same
std::string g_strConverterFolder;            // Pagis's "Path", for the session
DWORD g_dwCaptureNumber = 0;                 // the last number of an inbox file, stored at EndSession
bool g_bShowInboxAfterFirst = false;         // a session of several documents shows the first at once
bool g_bDocumentOpen = false;                // between a successful BeginDocument and EndDocument
std::string g_strInboxFile;                  // the document's file in the inbox
std::string g_strTempFile;                   // the document's TIFF in the temporary folder

// The path with its last three characters (the extension) replaced.
std::string WithExtension(const std::string& strPath, const char* pszExtension)
{
    return strPath.substr(0, strPath.size() - 3) + pszExtension;
}

// Reads the settings and checks the inbox. S_OK; or VPI_E_DECLINED with the reason for the user in
// out_wszMessage; a failure is raised.
HRESULT CheckPagis(WCHAR* out_wszMessage)
{
    ThrowIfFailed(GetRegSettings(g_settings));
    PagisStatus eStatus = PagisStatus::Ready;
    const HRESULT hr = VpiCustomGetPagisInbox(g_settings, g_installation, eStatus);
    if (hr != VPI_E_DECLINED) {
        ThrowIfFailed(hr);
        return S_OK;
    }
    if (eStatus == PagisStatus::Ready) {   // declined without a reason
        LogErrorDev("VpiCustom--CheckPagis - Invalid Disable Pagis Status = %i - Failed", static_cast<int>(eStatus));
        ThrowHr(VPI_E_FAILED);
    }
    const UINT uMessage = eStatus == PagisStatus::WrongUser ? IDS_DECLINE_WRONG_USER : IDS_DECLINE_NOT_INSTALLED;
    HelpMbsToWcs(out_wszMessage, ActionLoadText(uMessage).c_str(), VPI_MESSAGE_CCH);
    return VPI_E_DECLINED;
}

// Ends the formatter's document with a failure, which discards its file.
void DiscardDocument(HRESULT hrStatus)
{
    if (!g_bDocumentOpen)
        return;
    g_bDocumentOpen = false;
    g_formatter.EndDocument(hrStatus);
    ActionDropFile("VpiCustomEndDocument", g_strTempFile);
}

void UnloadFileFormatter(HRESULT hrStatus)
{
    DiscardDocument(FAILED(hrStatus) ? hrStatus : VPI_E_INCOMPLETE);
    g_formatter.Release(hrStatus);
}

void LoadFileFormatter()
{
    if (g_formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--LoadFileFormatter - Already Loaded - Failed");
        ThrowHr(VPI_E_INVALID_STATE);
    }
    g_formatter.Load(SaveNamesJoin(g_settings.strFilePath, g_settings.strFileFormatter), g_dwLanguage,
                     "LoadFileFormatter");
}

std::string ConverterFolder()
{
    std::string strFolder;
    const CRegHelpers reg("VpiCustomBeginSession", VPI_E_FAILED);
    // The converter is started from there: only an absolute folder says which program it is.
    if (!reg.TryGetSz(HKEY_LOCAL_MACHINE, g_installation.strPagisKey, "Path", strFolder) ||
        !strFolder.starts_with('/')) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid PagisPath - Failed");
        ThrowHr(VPI_E_FAILED);
    }
    return strFolder;
}

// Chooses the document's inbox file: the first free name after the capture number. Nothing is
// created in the inbox until the document is complete.
ActionName UpdateDocumentName()
{
    const std::string& strInbox = g_installation.strInbox;
    if (!CreateDirectoryA(strInbox.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        ActionThrowCreateFailure("UpdateDocumentName", EActionName::NewFolder, GetLastError());
    const ActionName name = ActionTakeName("UpdateDocumentName", EActionName::FreeFile, strInbox,
                                           g_dwCaptureNumber + 1, [](DWORD dwNumber) {
                                               char szNumber[16];
                                               std::snprintf(szNumber, sizeof szNumber, "%3.3lu", UL(dwNumber));
                                               return g_settings.strOutputTemplate + szNumber + '.' + INBOX_EXTENSION;
                                           });
    g_dwCaptureNumber = name.dwNumber;
    return name;
}

// A new TIFF of the user's alone, named after TempDocumentName.
std::string CreateTempFile()
{
    const std::string& strName = g_settings.strTempDocumentName;
    std::string strPath;
    if (const DWORD dwError = OrvCreateTempFile(strName.substr(0, strName.rfind('.')), ".tif", strPath)) {
        LogErrorApi("VpiCustom--VpiCustomBeginDocument - Temporary File Failed = %lu", UL(dwError));
        ThrowHr(VPI_E_FAILED);
    }
    if (!ActionFitsRecord(strPath)) {
        LogErrorDev("VpiCustom--VpiCustomBeginDocument - Invalid Path %s", strPath.c_str());
        ActionDropFile("VpiCustomBeginDocument", strPath);
        ThrowHr(VPI_E_INVALID_ARG);
    }
    return strPath;
}

void ShowInbox()
{
    VpiCustomLaunchPagisInbox(g_installation.strInbox);   // logs its failure; the documents are there
}

// The complete TIFF converted, and the result moved into the inbox. A failure is raised; what
// the converter left is removed, the TIFF stays.
void HandToInbox()
{
    const std::string strOutput = WithExtension(g_strTempFile, INBOX_EXTENSION);
    // Whatever has that name now is no output of this run.
    if (!DeleteFileA(strOutput.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        LogErrorApi("VpiCustom--VpiCustomEndDocument - DeleteFile %s Failed = %lu", strOutput.c_str(),
                    UL(GetLastError()));
        ThrowHr(VPI_E_FAILED);
    }
    HRESULT hr = VpiCustomLaunchPagisVgConvert(g_strConverterFolder, g_strTempFile, CONVERT_OPTION, strOutput,
                                               g_settings.dwConvertTimeoutMs);
    if (SUCCEEDED(hr) && !MoveFileExA(strOutput.c_str(), g_strInboxFile.c_str(), MOVEFILE_WRITE_THROUGH)) {
        LogErrorApi("VpiCustom--VpiCustomEndDocument - MoveFile Failed = %lu", UL(GetLastError()));
        hr = VPI_E_FAILED;
    }
    if (FAILED(hr)) {
        ActionDropFile("VpiCustomEndDocument", strOutput);
        ThrowHr(hr);
    }
}

// Keeps the TIFF of a document that did not reach the inbox: beside where it was to go, else where
// it is; logs where and tells the user.
void KeepDocument()
{
    std::string strKept = WithExtension(g_strInboxFile, TIFF_EXTENSION);
    if (!MoveFileExA(g_strTempFile.c_str(), strKept.c_str(), MOVEFILE_WRITE_THROUGH)) {
        LogErrorApi("VpiCustom--VpiCustomEndDocument - MoveFile %s Failed = %lu", strKept.c_str(), UL(GetLastError()));
        strKept = g_strTempFile;
    }
    LogErrorUser("VpiCustom--VpiCustomEndDocument - Document Kept As %s", strKept.c_str());
    const std::string strText = ActionLoadText(IDS_KEPT_DOCUMENT) + '\n' + strKept;
    MessageBox(0, strText.c_str(), ActionLoadText(IDS_SAVE_TO_PAGIS).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

BOOL VpiCustomInitInstance(HINSTANCE in_hInstance)
{
    return VpiCustomStartUp(in_hInstance);
}

BOOL VpiCustomExitInstance()
{
    UnloadFileFormatter(VPI_E_INVALID_STATE);   // the host unloads the library in the middle of a session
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
        char szFolder[MAX_PATH];
        WORD wFolder = sizeof szFolder;
        ThrowIfFailed(HelpGetNameFilePath(szPlugIn, szFolder, &wFolder));
        char szTitle[MAX_PATH];
        WORD wTitle = sizeof szTitle;
        ThrowIfFailed(HelpGetNameFileTitle(szPlugIn, szTitle, &wTitle, ".vpi"));
        reg.SetDword(SETTINGS_KEY, "AutoLaunchPagis", 1);
        reg.SetDword(SETTINGS_KEY, "CaptureNumber", 0);
        reg.SetDword(SETTINGS_KEY, "DisableIncompatible", 0);
        reg.SetDword(SETTINGS_KEY, "DisableWrongUser", 0);
        reg.SetSz(SETTINGS_KEY, "FileFormatter", "OrvK2MTF.vpi");
        reg.SetSz(SETTINGS_KEY, "FileName", szTitle);
        reg.SetSz(SETTINGS_KEY, "FilePath", szFolder);
        reg.SetSz(SETTINGS_KEY, "OutputTemplate", "OV Capture ");
        reg.SetSz(SETTINGS_KEY, "PagisInboxClsid", PAGIS_INBOX_CLSID);
        reg.SetSz(SETTINGS_KEY, "TempDocumentName", "OrvPagis_Temp.tif");
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT VpiCustomDllUnregisterServer()
{
    return ActionUnregister(SETTINGS_KEY);
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    try {
        const HRESULT hr = ActionDescribe(inout_pInit, IDS_DESCRIPTION);
        if (hr != S_OK)
            return hr;
        g_dwLanguage = inout_pInit->in_dwLanguage;
        if (inout_pInit->in_dwCreatePanel == 1)
            ActionCreatePanel(inout_pInit, [](QWidget* pPage) { return new CPlugInUIView(pPage); }, g_pPanel);
        return CheckPagis(inout_pInit->out_wszMessage);
    } catch (...) {
        ActionDropPanel(inout_pInit, g_pPanel);
        throw;   // the skeleton answers with the failure
    }
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    try {
        const HRESULT hr = CheckPagis(in_pBeginSession->out_wszMessage);
        if (hr == VPI_E_DECLINED)
            return hr;
        g_strConverterFolder = ConverterFolder();
        LoadFileFormatter();
        try {
            g_formatter.BeginSession(*in_pBeginSession);
        } catch (const CHrError& e) {
            g_formatter.Release(e.hr);
            throw;
        }
        g_dwCaptureNumber = g_settings.dwCaptureNumber;
        g_bShowInboxAfterFirst = in_pBeginSession->in_dwTotalDocuments > 1;
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Unexpected Exception");
        g_formatter.Release(VPI_E_UNEXPECTED);
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument)
{
    try {
        if (!g_formatter.IsLoaded()) {
            LogErrorDev("VpiCustom--VpiCustomBeginDocument - Not Initialized - Failed");
            return VPI_E_INVALID_STATE;
        }
        const ActionName inboxFile = UpdateDocumentName();
        const std::string strTempFile = CreateTempFile();
        // The formatter writes the temporary file; the host sees the inbox file.
        VpiSdkBeginDocumentInfo record = *inout_pBeginDocument;
        record.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
        ActionSetRecordName(record, strTempFile);
        try {
            g_formatter.BeginDocument(&record);
        } catch (const CHrError&) {
            ActionDropFile("VpiCustomBeginDocument", strTempFile);
            throw;
        }
        ActionSetRecordName(*inout_pBeginDocument, inboxFile.strPath);
        g_strInboxFile = inboxFile.strPath;
        g_strTempFile = strTempFile;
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
    if (!g_formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--VpiCustomAddPage - Not Initialized - Failed");
        return VPI_E_INVALID_STATE;
    }
    return g_formatter.AddPage(in_pAddPage);
}

HRESULT VpiCustomEndDocument(HRESULT in_hrStatus)
{
    try {
        if (!g_formatter.IsLoaded() || !g_bDocumentOpen) {
            LogErrorDev("VpiCustom--VpiCustomEndDocument - Not Initialized - Failed");
            return VPI_E_INVALID_STATE;
        }
        if (in_hrStatus != S_OK) {   // nothing converted, nothing moved
            DiscardDocument(in_hrStatus);
            return S_OK;
        }
        g_bDocumentOpen = false;
        const HRESULT hr = g_formatter.EndDocument(S_OK);
        if (FAILED(hr)) {   // no complete TIFF: the formatter has removed it
            LogErrorDev("VpiCustom--VpiCustomEndDocument - procEndDocument Failed = %lXh",
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            ActionDropFile("VpiCustomEndDocument", g_strTempFile);
            return hr;
        }
        try {
            HandToInbox();
        } catch (const CHrError& e) {
            KeepDocument();
            return e.hr;
        }
        if (!DeleteFileA(g_strTempFile.c_str()))
            LogErrorApi("VpiCustom--VpiCustomEndDocument - DeleteFile %s Failed = %lu", g_strTempFile.c_str(),
                        UL(GetLastError()));
        if (g_bShowInboxAfterFirst) {
            g_bShowInboxAfterFirst = false;
            if (g_settings.dwAutoLaunchPagis == 1)
                ShowInbox();
        }
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomEndDocument - Unexpected Exception");
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomEndSession(HRESULT in_hrStatus)
{
    if (!g_formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--VpiCustomEndSession - Not Initialized - Failed");
        return VPI_E_INVALID_STATE;
    }
    if (g_settings.dwAutoLaunchPagis == 1 && in_hrStatus == S_OK)
        ShowInbox();
    UnloadFileFormatter(in_hrStatus);
    try {
        const CRegHelpers reg("StoreCaptureNumber", VPI_E_FAILED);
        reg.SetDword(SETTINGS_KEY, "CaptureNumber", g_dwCaptureNumber);
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    }
}

// The panel has nothing to apply, keep or undo.
HRESULT VpiCustomOnApply()
{
    return S_OK;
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
    UnloadFileFormatter(VPI_E_INVALID_STATE);   // a host that gives up in the middle of a session
    delete g_pPanel;   // now: its code goes with the library
    return S_OK;
}
