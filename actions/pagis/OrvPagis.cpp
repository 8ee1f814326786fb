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
#include <orv/platform/DocumentFolder.h>
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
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
#include "plugin/VpiResult.h"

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
    {IDS_DECLINE_BAD_NAME, "You cannot transfer documents to Pagis: its settings name files \"%s\", which cannot be "
                           "used (a file name needs at most 255 bytes, and no \"/\", line breaks, direction or other "
                           "control characters)."},
    {IDS_SAVE_TO_PAGIS, "Save To Pagis Inbox"},
    {IDS_PANEL_OPEN_INBOX, "Open Inbox"},
    {IDS_KEPT_DOCUMENT, "The received document could not be saved to the Pagis Inbox.\nIt has been kept as:"},
});

namespace {

constexpr char INBOX_EXTENSION[] = "xif";
constexpr char TIFF_EXTENSION[] = "tif";
constexpr char CONVERT_OPTION[] = "-i0";
constexpr char PAGIS_INBOX_CLSID[] = "{7877c8e1-8b13-11d0-92c2-00aa004b256f}";

// The library's state, from its load to its unload; the host calls from one thread.
struct PagisModule {
    // From Init to Uninit.
    DWORD dwLanguage = VPI_LANGUAGE_ENGLISH;   // of the host's Init, passed on to the formatter
    QPointer<QWidget> pPanel;                  // the settings panel; the page may delete it first
    // The session's: set at BeginSession.
    CFormatterHost formatter;                  // loaded from BeginSession to EndSession
    PagisSettings settings;                    // as the last inbox check read them
    PagisInstallation installation;            // the same
    std::string strConverterFolder;            // Pagis's "Path", for the session
    DWORD dwCaptureNumber = 0;                 // the last number of an inbox file, stored at EndSession
    bool bShowInboxAfterFirst = false;         // a session of several documents shows the first at once
    // The document's: set at BeginDocument.
    bool bDocumentOpen = false;                // between a successful BeginDocument and EndDocument
    COrvDocumentFolder inbox;                  // the inbox as the document found it
    std::string strInboxName;                  // the document's name in the inbox
    std::string strTempFile;                   // the document's TIFF in the temporary folder
    CUniqueHandle hTempFile;                   // that file, reserved for the formatter
};

PagisModule g_pagis;

// The path with its last three characters (the extension) replaced.
std::string WithExtension(const std::string& strPath, const char* pszExtension)
{
    return strPath.substr(0, strPath.size() - 3) + pszExtension;
}

// Reads the settings and checks the inbox. S_OK; or VPI_E_DECLINED with the reason for the user in
// out_wszMessage; a failure is raised.
HRESULT CheckPagis(WCHAR* out_wszMessage)
{
    std::string strUnusable;
    const HRESULT hrSettings = GetRegSettings(g_pagis.settings, strUnusable);
    if (hrSettings == VPI_E_DECLINED) {
        ActionDeclineMessage(out_wszMessage, IDS_DECLINE_BAD_NAME, strUnusable);
        return VPI_E_DECLINED;
    }
    ThrowIfFailed(hrSettings);
    PagisStatus eStatus = PagisStatus::Ready;
    const HRESULT hr = VpiCustomGetPagisInbox(g_pagis.settings, g_pagis.installation, eStatus);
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

// The document's TIFF goes, the file and its reservation.
void DropTempFile(const char* pszFunction)
{
    g_pagis.hTempFile.Reset();
    ActionDropFile(pszFunction, g_pagis.strTempFile);
}

// Ends the formatter's document with a failure, which discards its file.
void DiscardDocument(HRESULT hrStatus)
{
    if (!g_pagis.bDocumentOpen)
        return;
    g_pagis.bDocumentOpen = false;
    g_pagis.formatter.EndDocument(hrStatus);
    DropTempFile("VpiCustomEndDocument");
}

void UnloadFileFormatter(HRESULT hrStatus)
{
    DiscardDocument(FAILED(hrStatus) ? hrStatus : VPI_E_INCOMPLETE);
    g_pagis.formatter.Release(hrStatus);
}

void LoadFileFormatter()
{
    if (g_pagis.formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--LoadFileFormatter - Already Loaded - Failed");
        ThrowHr(VPI_E_INVALID_STATE);
    }
    const PagisSettings& settings = g_pagis.settings;
    g_pagis.formatter.Load(SaveNamesJoin(settings.strFilePath, settings.strFileFormatter), g_pagis.dwLanguage,
                           "LoadFileFormatter");
}

std::string ConverterFolder()
{
    std::string strFolder;
    const CRegHelpers reg("VpiCustomBeginSession", VPI_E_FAILED);
    // The converter is started from there: only an absolute folder says which program it is.
    if (!reg.TryGetSz(HKEY_LOCAL_MACHINE, g_pagis.installation.strPagisKey, "Path", strFolder) ||
        !strFolder.starts_with('/')) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid PagisPath - Failed");
        ThrowHr(VPI_E_FAILED);
    }
    return strFolder;
}

// Chooses the document's name in the inbox: the first free name after the capture number. Nothing
// is created in the inbox until the document is complete.
void UpdateDocumentName()
{
    g_pagis.inbox = ActionOpenFolder("UpdateDocumentName", g_pagis.installation.strInbox);
    const ActionName name = ActionTakeName("UpdateDocumentName", EActionName::FreeFile, g_pagis.inbox,
                                           g_pagis.dwCaptureNumber + 1, [](DWORD dwNumber) {
                                               char szNumber[16];
                                               std::snprintf(szNumber, sizeof szNumber, "%3.3lu", UL(dwNumber));
                                               return g_pagis.settings.strOutputTemplate + szNumber + '.' +
                                                      INBOX_EXTENSION;
                                           });
    g_pagis.dwCaptureNumber = name.dwNumber;
    g_pagis.strInboxName = name.strName;
}

// A new TIFF of the user's alone, named after TempDocumentName, reserved for the formatter.
void CreateTempFile()
{
    const std::string& strName = g_pagis.settings.strTempDocumentName;
    std::string strPath;
    if (const DWORD dwError = OrvCreateTempFile(strName.substr(0, strName.rfind('.')), ".tif", strPath)) {
        LogErrorApi("VpiCustom--VpiCustomBeginDocument - Temporary File Failed = %lu", UL(dwError));
        ThrowHr(VPI_E_FAILED);
    }
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!hFile || !OrvReserveFile(hFile.Get())) {
        LogErrorApi("VpiCustom--VpiCustomBeginDocument - Temporary File Failed = %lu", UL(GetLastError()));
        hFile.Reset();
        ActionDropFile("VpiCustomBeginDocument", strPath);
        ThrowHr(VPI_E_FAILED);
    }
    if (!ActionFitsRecord(strPath)) {
        LogErrorDev("VpiCustom--VpiCustomBeginDocument - Invalid Path %s", strPath.c_str());
        hFile.Reset();
        ActionDropFile("VpiCustomBeginDocument", strPath);
        ThrowHr(VPI_E_INVALID_ARG);
    }
    g_pagis.strTempFile = std::move(strPath);
    g_pagis.hTempFile = std::move(hFile);
}

void ShowInbox()
{
    VpiCustomLaunchPagisInbox(g_pagis.installation.strInbox);   // logs its failure; the documents are there
}

// The complete TIFF converted, and the result moved into the inbox. A failure is raised; what
// the converter left is removed, the TIFF stays.
void HandToInbox()
{
    const std::string strOutput = WithExtension(g_pagis.strTempFile, INBOX_EXTENSION);
    // Whatever has that name now is no output of this run.
    if (!DeleteFileA(strOutput.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        LogErrorApi("VpiCustom--VpiCustomEndDocument - DeleteFile %s Failed = %lu", strOutput.c_str(),
                    UL(GetLastError()));
        ThrowHr(VPI_E_FAILED);
    }
    HRESULT hr = VpiCustomLaunchPagisVgConvert(g_pagis.strConverterFolder, g_pagis.strTempFile, CONVERT_OPTION,
                                               strOutput, g_pagis.settings.dwConvertTimeoutMs);
    if (SUCCEEDED(hr)) {
        if (const DWORD dwError = g_pagis.inbox.MoveIn(strOutput, g_pagis.strInboxName)) {
            LogErrorApi("VpiCustom--VpiCustomEndDocument - MoveFile Failed = %lu", UL(dwError));
            hr = VpiResultOf(LastHrMapError(dwError, E_UNEXPECTED), "VpiCustomEndDocument");
        }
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
    const std::string strKeptName = WithExtension(g_pagis.strInboxName, TIFF_EXTENSION);
    std::string strKept = g_pagis.inbox.PathOf(strKeptName);
    if (const DWORD dwError = g_pagis.inbox.MoveIn(g_pagis.strTempFile, strKeptName)) {
        LogErrorApi("VpiCustom--VpiCustomEndDocument - MoveFile %s Failed = %lu", strKept.c_str(), UL(dwError));
        strKept = g_pagis.strTempFile;
    }
    g_pagis.hTempFile.Reset();
    LogErrorUser("VpiCustom--VpiCustomEndDocument - Document Kept As %s", strKept.c_str());
    const std::string strText = ActionLoadText(IDS_KEPT_DOCUMENT) + '\n' + strKept;
    MessageBox(0, strText.c_str(), ActionLoadText(IDS_SAVE_TO_PAGIS).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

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
        g_pagis.dwLanguage = inout_pInit->in_dwLanguage;
        if (inout_pInit->in_dwCreatePanel == 1)
            ActionCreatePanel(inout_pInit, [](QWidget* pPage) { return new CPlugInUIView(pPage); }, g_pagis.pPanel);
        return CheckPagis(inout_pInit->out_wszMessage);
    } catch (...) {
        ActionDropPanel(inout_pInit, g_pagis.pPanel);
        throw;   // the skeleton answers with the failure
    }
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    try {
        const HRESULT hr = CheckPagis(in_pBeginSession->out_wszMessage);
        if (hr == VPI_E_DECLINED)
            return hr;
        g_pagis.strConverterFolder = ConverterFolder();
        LoadFileFormatter();
        try {
            g_pagis.formatter.BeginSession(*in_pBeginSession);
        } catch (const CHrError& e) {
            g_pagis.formatter.Release(e.hr);
            throw;
        }
        g_pagis.dwCaptureNumber = g_pagis.settings.dwCaptureNumber;
        g_pagis.bShowInboxAfterFirst = in_pBeginSession->in_dwTotalDocuments > 1;
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Unexpected Exception");
        g_pagis.formatter.Release(VPI_E_UNEXPECTED);
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument)
{
    try {
        if (!g_pagis.formatter.IsLoaded()) {
            LogErrorDev("VpiCustom--VpiCustomBeginDocument - Not Initialized - Failed");
            return VPI_E_INVALID_STATE;
        }
        UpdateDocumentName();
        CreateTempFile();
        // The formatter writes the temporary file; the host sees the inbox file.
        VpiSdkBeginDocumentInfo record = *inout_pBeginDocument;
        record.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
        ActionSetRecordName(record, g_pagis.strTempFile);
        try {
            g_pagis.formatter.BeginDocument(&record);
        } catch (const CHrError&) {
            DropTempFile("VpiCustomBeginDocument");
            throw;
        }
        ActionSetRecordName(*inout_pBeginDocument, g_pagis.inbox.PathOf(g_pagis.strInboxName));
        g_pagis.bDocumentOpen = true;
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
    if (!g_pagis.formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--VpiCustomAddPage - Not Initialized - Failed");
        return VPI_E_INVALID_STATE;
    }
    return g_pagis.formatter.AddPage(in_pAddPage);
}

HRESULT VpiCustomEndDocument(HRESULT in_hrStatus)
{
    try {
        if (!g_pagis.formatter.IsLoaded() || !g_pagis.bDocumentOpen) {
            LogErrorDev("VpiCustom--VpiCustomEndDocument - Not Initialized - Failed");
            return VPI_E_INVALID_STATE;
        }
        if (in_hrStatus != S_OK) {   // nothing converted, nothing moved
            DiscardDocument(in_hrStatus);
            return S_OK;
        }
        g_pagis.bDocumentOpen = false;
        const HRESULT hr = g_pagis.formatter.EndDocument(S_OK);
        if (FAILED(hr)) {   // no complete TIFF: the formatter has removed it
            LogErrorDev("VpiCustom--VpiCustomEndDocument - procEndDocument Failed = %lXh",
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            DropTempFile("VpiCustomEndDocument");
            return hr;
        }
        try {
            HandToInbox();
        } catch (const CHrError& e) {
            KeepDocument();
            return e.hr;
        }
        g_pagis.hTempFile.Reset();
        if (!DeleteFileA(g_pagis.strTempFile.c_str()))
            LogErrorApi("VpiCustom--VpiCustomEndDocument - DeleteFile %s Failed = %lu", g_pagis.strTempFile.c_str(),
                        UL(GetLastError()));
        if (g_pagis.bShowInboxAfterFirst) {
            g_pagis.bShowInboxAfterFirst = false;
            if (g_pagis.settings.dwAutoLaunchPagis == 1)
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
    if (!g_pagis.formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--VpiCustomEndSession - Not Initialized - Failed");
        return VPI_E_INVALID_STATE;
    }
    if (g_pagis.settings.dwAutoLaunchPagis == 1 && in_hrStatus == S_OK)
        ShowInbox();
    UnloadFileFormatter(in_hrStatus);
    try {
        const CRegHelpers reg("StoreCaptureNumber", VPI_E_FAILED);
        reg.SetDword(SETTINGS_KEY, "CaptureNumber", g_pagis.dwCaptureNumber);
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    }
}

HRESULT VpiCustomUninit()
{
    UnloadFileFormatter(VPI_E_INVALID_STATE);   // a host that gives up in the middle of a session
    delete g_pagis.pPanel;   // now: its code goes with the library
    return S_OK;
}
