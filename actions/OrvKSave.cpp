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
// Each document opens the destination folder once and works in it through its descriptor, never
// through a link at a name (the folder may be one that others can write). A file is written under
// its hidden working name (".OV Capture 042.PDF.part") in a file the action made where neither
// name was taken, so no existing file is ever replaced; the formatter writes that very file, and
// it gets its own name only once complete and on the disk. Whatever does not end complete is removed: the
// working file when the formatter cannot start on it, or when the document or page fails or is
// cancelled, and at the next session what a session that had no orderly end left (the host killed,
// the machine stopped). The formatter is released (uninitialised when initialised, freed) on every
// way out of a session.
//
// For the configuration utility it makes its settings panel (save/PlugInUIView.h) at Init, and
// hands the page's apply on to it.
//
// Module state: one session at a time, driven by the broker's main thread.
#include <orv/platform/DocumentFolder.h>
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
#include "common/HelpShellExecute.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "ocr/OcrJobs.h"
#include "plugin/VpiCustom.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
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
                            "file names within 255 bytes, and no \"/\", \"\\\", \"..\", line breaks, direction or "
                            "other control characters (\"\uFFFD\" marks what is not valid text)."},
    {IDS_SAVE_GROUP, "Automatic Save-to-File"},
    {IDS_SAVE_NAME, "&Name:"},
    {IDS_SAVE_FILE_TYPE, "File &type:"},
    {IDS_SAVE_SAVE_TO, "Sa&ve to:"},
    {IDS_SAVE_BROWSE, "Bro&wse..."},
    {IDS_SAVE_RETAIN_MULTIPAGE, "&Retain multipage groupings"},
    {IDS_SAVE_SEARCHABLE, "&Make PDF documents searchable (text recognition)"},
    {IDS_SAVE_LANGUAGES, "Languages:"},
    {IDS_SAVE_LANGUAGE_ENG, "English"},
    {IDS_SAVE_LANGUAGE_DEU, "German"},
    {IDS_SAVE_LANGUAGE_FRA, "French"},
    {IDS_SAVE_LANGUAGE_MISSING, "%s: not installed (package %s)"},
    {IDS_SAVE_UPRIGHT, "Turn pages &upright"},
    // The launcher's texts, told when the panel's help page cannot be opened.
    HELP_SHELLEXEC_STRINGS,
});

namespace {

constexpr char SAVE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr char NAME_TEMPLATES_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";

constexpr INT SHOW_NORMAL = 1;
constexpr INT_PTR SHELL_FAILED_MAX = 32;   // ShellExecute answers above this on success

// What a session reads from the registry, checked.
struct SessionSettings {
    std::string strFormatterPath;   // PathToPlugins/SelFilterPlugin
    std::string strDestination;     // absolute, without a trailing '/' (but "/" itself)
    std::string strDesktop;         // the same form
    std::string strTemplateName;    // SelNameTmpl
    std::string strTemplate;        // its template, as read
    SaveNameFormat nameFormat;
    DWORD dwNumRecvDocs = 0;
    DWORD dwAutoLaunchExplorer = 0;
    DWORD dwCreateMultipage = 0;
    OcrChoice ocr;                  // whether PDF documents are made searchable afterwards
};

// The library's state, from its load to its unload; the host calls from one thread.
struct SaveModule {
    // From Init to Uninit.
    DWORD dwLanguage = VPI_LANGUAGE_ENGLISH;   // of the host's Init, passed on to the formatter
    QPointer<QWidget> pPanel;                  // the settings panel; the host's page may delete it first
    // The session's: set at BeginSession.
    bool bInSession = false;                   // between a successful BeginSession and EndSession
    CFormatterHost formatter;                  // the session's formatter; empty between sessions
    SessionSettings settings;
    std::string strExtension;                  // the formatter's, UTF-8
    ESaveMode eMode = ESaveMode::OneFile;
    VpiSdkBeginSessionInfo session{};          // the host's session record, for the formatter
    DWORD dwCounter = 0;                       // the last document number used
    // The document's: set at BeginDocument.
    bool bDocumentOpen = false;                // between a successful BeginDocument and EndDocument
    VpiSdkBeginDocumentInfo document{};        // the current document's record, model of page documents
    COrvDocumentFolder destination;            // the destination as the document found it
    std::string strDocument;                   // the document's name in it: its file (mode 0) or folder (mode 1)
    COrvDocumentFolder documentFolder;         // mode 1: the document's folder
    DWORD dwPage = 0;                          // the last page number used in the document
    // The file the formatter writes, the document's or the page's: its name in its folder, and its
    // working file, which the action made and holds until the file is complete.
    std::string strFile;
    std::string strWorking;
    CUniqueHandle hFile;
    bool bHandedOver = false;                  // a document of the session waits to be made searchable
};

SaveModule g_save;

// Declines the session for a name template that cannot be used, with the reason for the user in
// out_wszMessage.
[[noreturn]] void DeclineTemplate(const SessionSettings& settings, WCHAR* out_wszMessage)
{
    LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid Name Template %s = %s", settings.strTemplateName.c_str(),
                SaveNamesPrintable(settings.strTemplate).c_str());
    ActionDeclineMessage(out_wszMessage, IDS_SAVE_BAD_TEMPLATE, settings.strTemplate);
    ThrowHr(VPI_E_DECLINED);
}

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
    settings.strTemplateName = reg.GetSz(SAVE_KEY, "SelNameTmpl");
    settings.strTemplate = reg.GetSz(NAME_TEMPLATES_KEY, settings.strTemplateName.c_str());
    settings.dwNumRecvDocs = reg.GetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs");
    settings.dwAutoLaunchExplorer = reg.GetDword(SAVE_KEY, "AutoLaunchExplorer");
    settings.dwCreateMultipage = reg.GetDword(SAVE_KEY, "CreateMultipage");
    settings.ocr = OcrReadChoice();

    std::string strDate;
    if (const DWORD dwError = OrvShortDate(std::time(nullptr), strDate)) {
        LogErrorApi("VpiCustom--VpiCustomBeginSession - GetDateFormat Failed = %lu", UL(dwError));
        ThrowHr(VPI_E_FAILED);
    }
    if (!SaveNamesBuildFormat(settings.strTemplate, ActionLoadText(IDS_SAVE_TEMPLATE_DATE), strDate,
                              settings.nameFormat))
        DeclineTemplate(settings, out_wszMessage);
    return settings;
}

// The folder of the file the formatter writes.
const COrvDocumentFolder& FileFolder()
{
    return g_save.eMode == ESaveMode::OneFile ? g_save.destination : g_save.documentFolder;
}

// Begins the formatter's document in the working file of the file, which the action made and holds
// while the formatter writes it: the formatter opens it by its path. A failure removes it.
void BeginFormatterDocument(const char* pszFunction, VpiSdkBeginDocumentInfo* inout_pDocument, ActionName& inout_file)
{
    try {
        ActionSetRecordName(*inout_pDocument, FileFolder().PathOf(inout_file.strWorking));
        g_save.formatter.BeginDocument(inout_pDocument);
    } catch (const CHrError&) {
        ActionDropFile(pszFunction, FileFolder(), inout_file.hFile.Get(), inout_file.strWorking);
        throw;
    }
    g_save.strFile = inout_file.strName;
    g_save.strWorking = std::move(inout_file.strWorking);
    g_save.hFile = std::move(inout_file.hFile);
}

// A PDF document saved complete waits to be made searchable, when the user asked for it; the
// worker starts once the session has ended. A document that cannot be handed over stays as saved.
void HandOverForRecognition()
{
    const OcrChoice& ocr = g_save.settings.ocr;
    if (!ocr.bOn || !OcrIsPdfName(g_save.strFile))
        return;
    const std::string strPath = FileFolder().PathOf(g_save.strFile);
    if (!OcrJobAdd(FileFolder().Path(), g_save.strFile, OrvFileDescriptor(g_save.hFile.Get()), ocr.strLanguages)) {
        LogErrorApi("VpiCustom--CloseDoc - %s Not Handed Over For Text Recognition", strPath.c_str());
        return;
    }
    g_save.bHandedOver = true;
}

// Ends the formatter's document; a status that is not 0 discards it. A complete file gets its own
// name, on the disk before the host hears of it; the file goes with a document discarded or one
// the formatter could not end: either way it is not complete.
HRESULT CloseDoc(HRESULT in_hrStatus)
{
    if (!g_save.formatter.IsLoaded()) {
        LogErrorDev("VpiCustom--CloseDoc - Invalid procEndDocument");
        return VPI_E_INVALID_STATE;
    }
    // Only the file of a document still open: an end out of order must not delete an earlier one.
    if (!g_save.formatter.IsDocumentOpen()) {
        LogErrorDev("VpiCustom--CloseDoc - No Document Open");
        return VPI_E_INVALID_STATE;
    }
    HRESULT hr = g_save.formatter.EndDocument(in_hrStatus);
    if (in_hrStatus == S_OK && SUCCEEDED(hr)) {
        try {
            ActionPublish("CloseDoc", FileFolder(), g_save.hFile.Get(), g_save.strWorking, g_save.strFile);
            HandOverForRecognition();
        } catch (const CHrError& e) {
            hr = e.hr;   // the working file has gone
        }
    } else {
        ActionDropFile("CloseDoc", FileFolder(), g_save.hFile.Get(), g_save.strWorking);
    }
    g_save.hFile.Reset();
    return hr;
}

// Ends whatever of the formatter is open with the status (its unfinished file goes), then
// releases it; nothing when no formatter is loaded.
void ReleaseFormatter(HRESULT hrStatus)
{
    if (g_save.formatter.IsDocumentOpen())
        CloseDoc(hrStatus);
    g_save.formatter.Release(hrStatus);
}

std::string DocumentName(DWORD dwNumber)
{
    return SaveNamesName(g_save.settings.nameFormat, dwNumber);
}

std::string PageName(const std::string& strPage, DWORD dwPage)
{
    return strPage + '_' + std::to_string(dwPage) + '.' + g_save.strExtension;
}

// Mode 1: makes the next page file in the document's folder and begins a formatter session of
// one document of that one page.
void BeginPageFile(DWORD dwPageBytes)
{
    const std::string strPage = ActionLoadText(IDS_SAVE_PAGE);
    ActionName page = ActionTakeName("VpiCustomAddPage", EActionName::WorkingFile, g_save.documentFolder,
                                     g_save.dwPage + 1, [&](DWORD dw) { return PageName(strPage, dw); });
    g_save.dwPage = page.dwNumber;
    VpiSdkBeginSessionInfo session{};
    session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
    session.in_dwTotalDocuments = 1;
    VpiSdkBeginDocumentInfo document = g_save.document;
    document.in_dwTotalPages = 1;
    document.in_dwTotalBytes = dwPageBytes;
    try {
        g_save.formatter.BeginSession(session);
    } catch (const CHrError&) {
        ActionDropFile("VpiCustomAddPage", g_save.documentFolder, page.hFile.Get(), page.strWorking);
        throw;
    }
    try {
        BeginFormatterDocument("VpiCustomAddPage", &document, page);
    } catch (const CHrError& e) {
        g_save.formatter.EndSession(e.hr);
        throw;
    }
}

void ShowDestination()
{
    const std::string& strFolder = g_save.settings.strDestination;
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
        inout_pInit, [&](QWidget* pPage) { return new save::CPlugInUIView(strOwnFile, g_save.dwLanguage, pPage); },
        g_save.pPanel);
}

} // namespace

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
        g_save.dwLanguage = inout_pInit->in_dwLanguage;
        if (inout_pInit->in_dwCreatePanel == 1)
            CreatePanel(inout_pInit);
        return S_OK;
    } catch (const CHrError& e) {
        ActionDropPanel(inout_pInit, g_save.pPanel);
        return e.hr;
    }
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    try {
        SessionSettings settings = ReadSettings(in_pBeginSession->out_wszMessage);
        g_save.formatter.Load(settings.strFormatterPath, g_save.dwLanguage, "VpiCustomBeginSession");
        char szExtension[VPI_FILE_EXTENSION_CCH * 3];
        if (HelpWcsToMbs(szExtension, g_save.formatter.Info().out_wszFileExtension, sizeof szExtension) < 0) {
            LogErrorDev("VpiCustom--VpiCustomBeginSession - wcstombs out_wszFileExtension Failed");
            ReleaseFormatter(VPI_E_FAILED);
            return VPI_E_FAILED;
        }
        g_save.strExtension = szExtension;
        // A formatter that can keep pages together does so unless the user asked for page files.
        const bool bOneFile = g_save.formatter.Info().out_dwMultiPage != 0 && settings.dwCreateMultipage != 0;
        g_save.eMode = bOneFile ? ESaveMode::OneFile : ESaveMode::FolderOfPages;
        if (!SaveNamesFit(settings.nameFormat, g_save.strExtension, g_save.eMode)) {
            ReleaseFormatter(VPI_E_DECLINED);
            DeclineTemplate(settings, in_pBeginSession->out_wszMessage);
        }
        g_save.dwCounter = settings.dwNumRecvDocs;
        g_save.settings = std::move(settings);
        ActionRemoveLeftovers("VpiCustomBeginSession");
        std::memcpy(&g_save.session, in_pBeginSession, sizeof g_save.session);
        g_save.session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
        g_save.bInSession = true;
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
        if (!g_save.formatter.IsLoaded()) {
            LogErrorDev("VpiCustom--VpiCustomBeginDocument - Invalid procBeginDocument");
            return VPI_E_INVALID_STATE;
        }
        g_save.destination = ActionOpenFolder("VpiCustomBeginDocument", g_save.settings.strDestination);
        VpiSdkBeginDocumentInfo record;
        std::memcpy(&record, inout_pBeginDocument, sizeof record);
        record.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
        ActionName document;
        if (g_save.eMode == ESaveMode::OneFile) {
            document = ActionTakeName("VpiCustomBeginDocument", EActionName::WorkingFile, g_save.destination,
                                      g_save.dwCounter + 1,
                                      [](DWORD dw) { return DocumentName(dw) + '.' + g_save.strExtension; });
            try {
                if (!g_save.formatter.IsSessionBegun())
                    g_save.formatter.BeginSession(g_save.session);
            } catch (const CHrError&) {
                ActionDropFile("VpiCustomBeginDocument", g_save.destination, document.hFile.Get(), document.strWorking);
                throw;
            }
            BeginFormatterDocument("VpiCustomBeginDocument", &record, document);
        } else {
            document = ActionTakeName("VpiCustomBeginDocument", EActionName::NewFolder, g_save.destination,
                                      g_save.dwCounter + 1, DocumentName);
            if (const DWORD dwError = g_save.destination.OpenFolder(document.strName, g_save.documentFolder)) {
                (void)g_save.destination.RemoveFolder(document.strName);
                ActionThrowCreateFailure("VpiCustomBeginDocument", EActionName::NewFolder, dwError);
            }
            // What was opened must be the folder just made, the user's own: another user may have
            // put a folder of theirs at the name meanwhile (which is theirs, and stays).
            if (const DWORD dwError = g_save.documentFolder.KeepPrivate())
                ActionThrowCreateFailure("VpiCustomBeginDocument", EActionName::NewFolder, dwError);
        }
        // The host sees the path the document gets: the file, or the folder of the page files.
        ActionSetRecordName(*inout_pBeginDocument, g_save.destination.PathOf(document.strName));
        g_save.dwCounter = document.dwNumber;
        g_save.strDocument = document.strName;
        g_save.document = record;
        g_save.dwPage = 0;
        g_save.bDocumentOpen = true;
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
        if (!g_save.formatter.IsLoaded()) {
            LogErrorDev("VpiCustom--VpiCustomAddPage - Invalid procAddPage");
            return VPI_E_INVALID_STATE;
        }
        if (g_save.eMode == ESaveMode::OneFile)
            return g_save.formatter.AddPage(in_pAddPage);
        BeginPageFile(in_pAddPage->in_dwTotalBytes);
        HRESULT hr = g_save.formatter.AddPage(in_pAddPage);
        // A page that failed is discarded at once: no page file stays that looks complete.
        const HRESULT hrClose = CloseDoc(hr);
        if (SUCCEEDED(hr))
            hr = hrClose;
        g_save.formatter.EndSession(hr);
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
    if (!g_save.bDocumentOpen) {
        LogErrorDev("VpiCustom--VpiCustomEndDocument - No Document Open");
        return VPI_E_INVALID_STATE;
    }
    g_save.bDocumentOpen = false;
    if (g_save.eMode == ESaveMode::OneFile)
        return CloseDoc(in_hrStatus);
    // The page files written stay; the folder goes only when it is empty. A complete document's
    // folder is on the disk, as its page files are.
    if (in_hrStatus == S_OK) {
        if (const DWORD dwError = g_save.destination.Flush()) {
            LogErrorApi("VpiCustom--VpiCustomEndDocument - FlushFolder Failed = %lu", UL(dwError));
            return VPI_E_FAILED;
        }
        return S_OK;
    }
    if (const DWORD dwError = g_save.destination.RemoveFolder(g_save.strDocument))
        LogErrorApi("VpiCustom--VpiCustomEndDocument - RemoveDirectory Failed = %lu", UL(dwError));
    return S_OK;
}

HRESULT VpiCustomEndSession(HRESULT in_hrStatus)
{
    HRESULT hr = S_OK;
    try {
        if (g_save.bInSession) {
            const CRegHelpers reg("VpiCustomEndSession", VPI_E_FAILED);
            reg.SetDword(RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", g_save.dwCounter);
        }
    } catch (const CHrError& e) {
        hr = e.hr;
    }
    ReleaseFormatter(in_hrStatus);
    const SessionSettings& settings = g_save.settings;
    const bool bShow = g_save.bInSession && SUCCEEDED(hr) && in_hrStatus == S_OK && settings.dwAutoLaunchExplorer == 1 &&
                       settings.strDestination != settings.strDesktop;
    g_save.bInSession = false;
    g_save.bDocumentOpen = false;
    if (bShow)
        ShowDestination();
    if (std::exchange(g_save.bHandedOver, false)) {
        if (const DWORD dwError = OcrStartWorker())
            LogErrorApi("VpiCustom--VpiCustomEndSession - Text Recognition Not Started = %lu", UL(dwError));
        else
            LogStatusDev("VpiCustom--VpiCustomEndSession - Text Recognition Started");
    }
    return hr;
}

HRESULT VpiCustomOnApply()
{
    auto* pPanel = dynamic_cast<save::CPlugInUIView*>(g_save.pPanel.data());
    return pPanel != nullptr ? pPanel->Ui().OnApply() : S_OK;
}

HRESULT VpiCustomUninit()
{
    ReleaseFormatter(VPI_E_INVALID_STATE);   // a host that gives up in the middle of a session
    delete g_save.pPanel;   // now: its code goes with the library
    return S_OK;
}
