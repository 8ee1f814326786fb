// OrvKStor.vpi: the store action. The broker drives it like every action plug-in; it keeps each
// received document for the Save-to-File Assistant, with which the user later saves or deletes
// it: every document becomes one queued document (a multi-page TIFF, its image data and the
// appliance's thumbnails unchanged) in the assistant's queue folder, named by the last three
// digits of the document counter it shares with the save action (NumRecvDocs). After each
// complete document the running assistant is brought forward and told to refresh its list, or
// the assistant is started.
//
// The queue folder is the user's own (created 0700 in the user's data folder at registration): each
// session makes it the user's alone again, and declines, telling the user, when it is another
// user's, who could change or delete queued documents before the assistant saves them, or when the
// extension set for queued documents cannot name files; each document checks the folder again as it
// finds or creates it, and writes into the folder it checked. A document is written under its
// hidden working name (".042.KTF.part", which the assistant never lists) in a file the action
// created where nothing of either name existed, so no queued document is ever replaced; only once
// complete and on the disk does it get its own name, and only then is it announced. A document
// that does not end complete (cancelled, a page or the writer failed) leaves no file; one cut short
// by the host's end leaves its working file, which the next session removes.
//
// For the configuration utility it makes its settings panel (store/PlugInUIView.h) at Init.
//
// Module state: one session at a time, driven by the broker's main thread.
#include <orv/platform/DocumentFolder.h>
#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Shell.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Window.h>

#include "actions/ActionPanel.h"
#include "actions/ActionSupport.h"
#include "actions/RegHelpers.h"
#include "actions/SaveNames.h"
#include "actions/StoreResource.h"
#include "actions/store/PlugInUIView.h"
#include "common/HelpResDll.h"
#include "common/HelpShellExecute.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/StfaWindow.h"
#include "formatters/Kes2TIF.h"
#include "plugin/VpiCustom.h"
#include "plugin/VpiResult.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

ORV_LOG_MODULE_TEXT("ORVKSTOR.VPI");
ORV_STRING_TABLE({
    {IDS_STORE_DESCRIPTION, "open the Save-to-File Assistant"},
    {IDS_STORE_QUEUE_FOLDER, "STFADocs"},
    {IDS_STORE_EXTENSION, "KTF"},
    {IDS_STORE_VIEW_MOST_RECENT, "/ViewMostRecent"},
    {IDS_STORE_QUEUE_NOT_YOURS, "The documents were not received: the Save-to-File Assistant keeps them in the folder "
                                "%s, which is not yours."},
    {IDS_STORE_BAD_EXTENSION, "The documents were not received: their file extension \"%s\" cannot be used. It needs "
                              "at most 3 characters and no \"/\", line breaks or other control characters (\"\uFFFD\" "
                              "marks what is not valid text)."},
    {IDS_STORE_GROUP, "Interactive Save-to-File"},
    {IDS_STORE_TEXT, "When using the Save-to-File Assistant, you can choose file preferences for each document."},
    {IDS_STORE_OPEN_NOW, "Open Now"},
    // The launcher's texts, told when the panel's help page cannot be opened.
    HELP_SHELLEXEC_STRINGS,
});

namespace {

constexpr char STORE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr char ASSISTANT_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";

constexpr size_t EXTENSION_CCH = 3;
constexpr INT SHOW_NORMAL = 1;
constexpr INT_PTR SHELL_FAILED_MAX = 32;   // ShellExecute answers above this on success
constexpr LPARAM SHOW_NEWEST = 0xFFFF;     // the refresh message's lParam: show the last document

// What a session reads from the registry, checked.
struct StoreSettings {
    std::string strQueue;       // SelSavePath: absolute, without a trailing '/' (but "/" itself)
    std::string strAssistant;   // PathToExe
    std::string strExtension;   // STFAExtension
    DWORD dwNumRecvDocs = 0;
    DWORD dwAutoLaunchStfa = 0;
    UINT uRefreshMessage = 0;   // the registered RefreshDocListMsg
};

// The library's state, from its load to its unload; the host calls from one thread.
struct StoreModule {
    CKes2TIF writer{CKes2TIF::EThumbnail::Keep};
    QPointer<QWidget> pPanel;   // the settings panel, from Init to Uninit; the host's page may delete it first
    // The session's: set at BeginSession.
    bool bInSession = false;    // between a successful BeginSession and EndSession
    StoreSettings settings;
    DWORD dwCounter = 0;        // the last document number used
    // The document's: set at BeginDocument.
    COrvDocumentFolder queue;   // the queue folder as the document found it, checked
    CUniqueHandle hFile;        // the document's working file; none between documents
    std::string strName;        // the document's name in the queue
    std::string strWorking;     // its working file's
    WORD wNextPage = 0;         // the number of the document's next page, from 1
    WORD wPageCount = 0;        // the document's pages, as the host announced them
};

StoreModule g_store;

// The name of a queued document of that number with that extension.
std::string QueuedName(DWORD dwNumber, std::string_view svExtension)
{
    return SaveNamesName({}, dwNumber) + '.' + std::string(svExtension);
}

// Whether every name the extension forms names a file in the queue: plain text (SaveNamesPrintable),
// at most three characters, no '/'. Three characters keep the longest, a working file's name
// (".042.KTF.9.part"), far within a file name's bytes.
bool IsUsableExtension(std::string_view svExtension)
{
    return SaveNamesPrintable(svExtension) == svExtension && SaveNamesCharacterCount(svExtension) <= EXTENSION_CCH &&
           SaveNamesIsPlain(QueuedName(0, svExtension));
}

// Reads the settings; an extension that cannot be used declines the session, with the reason for
// the user in out_wszMessage.
StoreSettings ReadSettings(WCHAR* out_wszMessage)
{
    const CRegHelpers reg("VpiCustomBeginSession", VPI_E_FAILED);
    StoreSettings settings;
    settings.strQueue = ActionFolder(reg.GetSz(STORE_KEY, "SelSavePath"));
    settings.strAssistant = reg.GetSz(ASSISTANT_KEY, "PathToExe");
    settings.strExtension = reg.GetSz(STORE_KEY, "STFAExtension");
    settings.dwNumRecvDocs = reg.GetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs");
    settings.dwAutoLaunchStfa = reg.GetDword(STORE_KEY, "AutoLaunchSTFA");
    const std::string strMessage = reg.GetSz(ASSISTANT_KEY, "RefreshDocListMsg");
    // The queue folder comes from the registry: only an absolute folder says where files go.
    if (!settings.strQueue.starts_with('/')) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid SelSavePath = %s", settings.strQueue.c_str());
        ThrowHr(VPI_E_FAILED);
    }
    // A value the user can mend is no failure of the system: the session is declined, with why.
    if (!IsUsableExtension(settings.strExtension)) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid STFAExtension = %s - Declined",
                    ActionLogValue(settings.strExtension).c_str());
        ActionDeclineMessage(out_wszMessage, IDS_STORE_BAD_EXTENSION, settings.strExtension);
        ThrowHr(VPI_E_DECLINED);
    }
    settings.uRefreshMessage = RegisterWindowMessage(strMessage.c_str());
    if (settings.uRefreshMessage == 0) {
        LogErrorApi("VpiCustom--VpiCustomBeginSession - RegisterWindowMessage Failed = %lu", UL(GetLastError()));
        ThrowHr(VPI_E_FAILED);
    }
    return settings;
}

// Creates the folder and whichever of its parents are missing, each as CreateDirectory does
// (0700). 0, or the Win32 error of the level that failed.
DWORD CreateFolderPath(const std::string& strFolder)
{
    for (size_t i = strFolder.find('/', 1);; i = strFolder.find('/', i + 1)) {
        const std::string strLevel = strFolder.substr(0, i);
        if (!CreateDirectoryA(strLevel.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return GetLastError();
        if (i == std::string::npos)
            return ERROR_SUCCESS;
    }
}

// The queue folder that registration gives: the user's own, in the user's data folder.
std::string DefaultQueueFolder()
{
    std::string strData;
    if (const DWORD dwError = OrvUserFolder(EUserFolder::Data, strData)) {
        LogErrorApi("VpiCustom--VpiCustomDllRegisterServer - Data Folder Failed = %lu", UL(dwError));
        ThrowHr(E_UNEXPECTED);
    }
    return strData + ActionLoadText(IDS_STORE_QUEUE_FOLDER);
}

// Makes the queue the user's alone (OrvKeepUserFolderPrivate). S_OK, also for a queue still to be
// made (the first document creates it, 0700); VPI_E_DECLINED, with the reason for the user in
// out_wszMessage, for a queue that is not the user's.
HRESULT CheckQueueFolder(const std::string& strQueue, WCHAR* out_wszMessage)
{
    const DWORD dwError = OrvKeepUserFolderPrivate(strQueue);
    if (dwError != ERROR_ACCESS_DENIED)
        return S_OK;   // any other trouble with the folder fails the first document as it always has
    LogErrorDev("VpiCustom--VpiCustomBeginSession - SelSavePath %s Not The User's - Declined", strQueue.c_str());
    ActionDeclineMessage(out_wszMessage, IDS_STORE_QUEUE_NOT_YOURS, strQueue);
    return VPI_E_DECLINED;
}

std::string DocumentName(DWORD dwNumber)
{
    return QueuedName(dwNumber, g_store.settings.strExtension);
}

// The queue as a document finds it (created when missing), made the user's alone: one of another
// user's is refused, whoever made it since the session began.
COrvDocumentFolder OpenQueue()
{
    COrvDocumentFolder queue = ActionOpenFolder("VpiCustomBeginDocument", g_store.settings.strQueue);
    if (const DWORD dwError = queue.KeepPrivate(); dwError == ERROR_ACCESS_DENIED) {
        LogErrorDev("VpiCustom--VpiCustomBeginDocument - SelSavePath %s Not The User's - Failed", queue.Path().c_str());
        ThrowHr(VPI_E_ACCESS_DENIED);
    } else if (dwError != ERROR_SUCCESS) {
        ActionThrowCreateFailure("VpiCustomBeginDocument", EActionName::NewFolder, dwError);
    }
    return queue;
}

// Brings the running assistant forward and has it show the newest document, or starts it so.
HRESULT FindOrLaunchStfa()
{
    try {
        const HWND hwnd = FindWindow(STFA_WINDOW_CLASS, nullptr);
        if (hwnd != 0) {
            if (!SetForegroundWindow(hwnd))
                LogWarningApi("VpiCustom--FindOrLaunchStfa - SetForegroundWindow Failed");
            if (!PostMessage(hwnd, g_store.settings.uRefreshMessage, 0, SHOW_NEWEST)) {
                LogErrorApi("VpiCustom--FindOrLaunchStfa - PostMessage Failed = %lu", UL(GetLastError()));
                ThrowHr(VPI_E_FAILED);
            }
            return S_OK;
        }
        // A relative name would be looked for in the queue folder, where received files land.
        const std::string& strAssistant = g_store.settings.strAssistant;
        if (!strAssistant.starts_with('/')) {
            LogErrorDev("VpiCustom--FindOrLaunchStfa - Invalid PathToExe = %s", strAssistant.c_str());
            ThrowHr(VPI_E_FAILED);
        }
        const INT_PTR iResult = ShellExecute(0, "open", strAssistant.c_str(), ActionLoadText(IDS_STORE_VIEW_MOST_RECENT).c_str(),
                                             g_store.settings.strQueue.c_str(), SHOW_NORMAL);
        if (iResult <= SHELL_FAILED_MAX) {
            LogErrorApi("VpiCustom--FindOrLaunchStfa - ShellExecute failed, %lu", static_cast<unsigned long>(iResult));
            ThrowHr(VPI_E_FAILED);
        }
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    }
}

} // namespace

BOOL VpiCustomExitInstance()
{
    if (g_store.hFile)   // the host unloads the library in the middle of a document
        VpiCustomEndDocument(VPI_E_INVALID_STATE);
    HelpResDllAfxUnload();
    return TRUE;
}

HRESULT VpiCustomDllRegisterServer()
{
    try {
        const CRegHelpers reg("VpiCustomDllRegisterServer", E_UNEXPECTED);
        reg.SetSz(STORE_KEY, "PathToHelp", " ");
        const std::string strQueue = DefaultQueueFolder();
        // Not a failure of the registration: a document's session creates the folder again.
        if (const DWORD dwError = CreateFolderPath(strQueue))
            LogErrorApi("VpiCustom--VpiCustomDllRegisterServer - CreateDirectory failed to create %s, %u",
                        strQueue.c_str(), static_cast<unsigned>(dwError));
        reg.SetSz(STORE_KEY, "SelSavePath", strQueue);
        reg.SetSz(STORE_KEY, "STFAExtension", ActionLoadText(IDS_STORE_EXTENSION));
        reg.SetDword(STORE_KEY, "AutoLaunchSTFA", 1);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT VpiCustomDllUnregisterServer()
{
    try {
        const CRegHelpers reg("VpiCustomDllUnregisterServer", E_UNEXPECTED);
        std::string strQueue;
        const bool bQueue = reg.TryGetSz(HKEY_LOCAL_MACHINE, STORE_KEY, "SelSavePath", strQueue);
        reg.DeleteTree(STORE_KEY);
        // Only an empty queue goes: queued documents are never deleted here.
        if (bQueue && !RemoveDirectoryA(strQueue.c_str()))
            LogWarningApi("VpiCustom--VpiCustomDllUnregisterServer - RemoveDirectory Failed = %lu", UL(GetLastError()));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    try {
        const HRESULT hr = ActionDescribe(inout_pInit, IDS_STORE_DESCRIPTION);
        if (hr != S_OK)
            return hr;
        inout_pInit->out_dwSessionOption = 1;
        if (inout_pInit->in_dwCreatePanel == 1)
            ActionCreatePanel(
                inout_pInit, [](QWidget* pPage) { return new store::CPlugInUIView(pPage); }, g_store.pPanel);
        return S_OK;
    } catch (const CHrError& e) {
        ActionDropPanel(inout_pInit, g_store.pPanel);
        return e.hr;
    }
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    try {
        StoreSettings settings = ReadSettings(in_pBeginSession->out_wszMessage);
        if (const HRESULT hr = CheckQueueFolder(settings.strQueue, in_pBeginSession->out_wszMessage); hr != S_OK)
            return hr;
        g_store.settings = std::move(settings);
        g_store.dwCounter = g_store.settings.dwNumRecvDocs;
        ActionRemoveLeftovers("VpiCustomBeginSession");
        g_store.bInSession = true;
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Unexpected Exception");
        return VPI_E_UNEXPECTED;
    }
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument)
{
    try {
        COrvDocumentFolder queue = OpenQueue();
        ActionName document =
            ActionTakeName("VpiCustomBeginDocument", EActionName::WorkingFile, queue, g_store.dwCounter + 1, DocumentName);
        const std::string strPath = queue.PathOf(document.strName);
        LogStatusDev("VpiCustom--VpiCustomBeginDocument - File Path: %s", strPath.c_str());
        const DocInfo docInfo{inout_pBeginDocument->in_dwTotalBytes, document.hFile.Get()};
        if (const HRESULT hr = g_store.writer.BeginDoc(&docInfo); FAILED(hr)) {
            ActionDropFile("VpiCustomBeginDocument", queue, document.hFile.Get(), document.strWorking);
            return VpiResultOf(hr, "VpiCustomBeginDocument");
        }
        ActionSetRecordName(*inout_pBeginDocument, strPath);
        g_store.queue = std::move(queue);
        g_store.hFile = std::move(document.hFile);
        g_store.strName = std::move(document.strName);
        g_store.strWorking = std::move(document.strWorking);
        g_store.dwCounter = document.dwNumber;
        g_store.wNextPage = 1;
        g_store.wPageCount = static_cast<WORD>(std::min<DWORD>(inout_pBeginDocument->in_dwTotalPages, 0xFFFF));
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
    if (!g_store.hFile) {
        LogErrorDev("VpiCustom--VpiCustomAddPage - No File Opened");
        return VPI_E_INVALID_STATE;
    }
    const PageInfo pageInfo{in_pAddPage->in_dwPageFormat, g_store.wNextPage++, g_store.wPageCount,
                            in_pAddPage->in_dwTotalBytes, const_cast<BYTE*>(in_pAddPage->in_pbyPageData)};
    return VpiResultOf(g_store.writer.NewPage(&pageInfo), "VpiCustomAddPage");
}

HRESULT VpiCustomEndDocument(HRESULT in_hrStatus)
{
    DWORD dwFileSize = 0;
    HRESULT hr = VpiResultOf(g_store.writer.EndDoc(&dwFileSize), "VpiCustomEndDocument");
    g_store.wNextPage = 0;
    g_store.wPageCount = 0;
    if (!g_store.hFile) {
        LogErrorDev("VpiCustom--VpiCustomEndDocument - No File Opened To Close");
        return VPI_E_INVALID_STATE;
    }
    const bool bComplete = in_hrStatus == S_OK && hr == S_OK;
    try {
        if (bComplete)
            ActionPublish("VpiCustomEndDocument", g_store.queue, g_store.hFile.Get(), g_store.strWorking,
                          g_store.strName);
    } catch (const CHrError& e) {
        hr = e.hr;   // the working file has gone
    }
    // A document that did not end complete is not one the assistant could show: it goes.
    if (!bComplete)
        ActionDropFile("VpiCustomEndDocument", g_store.queue, g_store.hFile.Get(), g_store.strWorking);
    if (!CloseHandle(g_store.hFile.Detach()))
        LogErrorApi("VpiCustom--VpiCustomEndDocument - CloseHandle Failed = %lu", UL(GetLastError()));
    if (hr != S_OK || !bComplete)
        return hr;
    if (g_store.settings.dwAutoLaunchStfa == 1)
        FindOrLaunchStfa();   // logs its failure; the document is stored all the same
    return S_OK;
}

HRESULT VpiCustomEndSession(HRESULT /*in_hrStatus*/)
{
    if (!g_store.bInSession)
        return S_OK;
    g_store.bInSession = false;
    try {
        const CRegHelpers reg("VpiCustomEndSession", VPI_E_FAILED);
        reg.SetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", g_store.dwCounter);
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    }
}

HRESULT VpiCustomUninit()
{
    if (g_store.hFile)   // a host that gives up in the middle of a document
        VpiCustomEndDocument(VPI_E_INVALID_STATE);
    delete g_store.pPanel;   // now: its code goes with the library
    return S_OK;
}
