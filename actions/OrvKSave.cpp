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
// Module state: one session at a time, driven by the broker's main thread.
#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Shell.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Time.h>

#include "actions/SaveNames.h"
#include "common/DynOrvReg1.h"
#include "common/HelpGetName.h"
#include "common/HelpResDll.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"
#include "plugin/VpiImport.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

namespace {

constexpr UINT IDS_DESCRIPTION = 1;
constexpr UINT IDS_TEMPLATE_CAPTURE = 132;
constexpr UINT IDS_TEMPLATE_DATE = 133;
constexpr UINT IDS_TEMPLATE_SHORT = 134;
constexpr UINT IDS_PAGE = 135;

} // namespace

ORV_LOG_MODULE_TEXT("ORVKSAVE.VPI");
ORV_STRING_TABLE({
    {IDS_DESCRIPTION, "automatically save to file"},
    {IDS_TEMPLATE_CAPTURE, "OV Capture ###"},
    {IDS_TEMPLATE_DATE, "[Date] ###"},
    {IDS_TEMPLATE_SHORT, "OVCap###"},
    {IDS_PAGE, "Page"},
});

namespace {

constexpr char SAVE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr char NAME_TEMPLATES_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";

constexpr HRESULT HR_DISK_FULL = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
constexpr INT SHOW_NORMAL = 1;
constexpr INT_PTR SHELL_FAILED_MAX = 32;   // ShellExecute answers above this on success
constexpr int STRING_CCH = 260;

enum class EMode { OneFile, FolderOfPages };   // mode 0, mode 1
enum class EName { File, Folder };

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
CVpiImport g_formatter;                      // the session's formatter; empty between sessions
VpiSdkInitInfo g_formatterInit{};            // its answer: multi-page flag and extension
bool g_bFormatterInitialised = false;        // its VpiSdkUninit is owed
bool g_bFormatterSessionBegun = false;       // its VpiSdkEndSession is owed
bool g_bFormatterDocumentOpen = false;       // its VpiSdkEndDocument is owed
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

std::string LoadText(UINT uId)
{
    char szText[STRING_CCH];
    if (LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) == 0) {
        LogErrorApi("VpiCustom--LoadText - LoadString %u Failed = %lu", uId, UL(GetLastError()));
        ThrowHr(VPI_E_FAILED);
    }
    return szText;
}

// The registry helpers' library, loaded for one operation; every failure raises hrFailure.
class CRegHelpers {
public:
    CRegHelpers(const char* pszFunction, HRESULT hrFailure) : m_pszFunction(pszFunction), m_hrFailure(hrFailure)
    {
        if (FAILED(DynOrvReg1Load(&m_pfnGetDword, &m_pfnGetSz, &m_pfnSet, &m_pfnRecursiveDelete, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))) {
            LogErrorDev("VpiCustom--%s - DynOrvReg1Load Failed", pszFunction);
            ThrowHr(hrFailure);
        }
    }
    ~CRegHelpers() { DynOrvReg1Unload(); }
    CRegHelpers(const CRegHelpers&) = delete;
    CRegHelpers& operator=(const CRegHelpers&) = delete;

    // The helpers log the registry's failure; Check names the operation that needed it.
    std::string GetSz(const char* pszKey, const char* pszValue) const
    {
        char szValue[MAX_PATH];
        DWORD cbValue = sizeof szValue;
        Check(m_pfnGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, szValue, &cbValue, TRUE));
        return szValue;
    }
    DWORD GetDword(const char* pszKey, const char* pszValue) const
    {
        DWORD dwValue = 0;
        Check(m_pfnGetDword(HKEY_LOCAL_MACHINE, pszKey, pszValue, &dwValue, TRUE));
        return dwValue;
    }
    void SetSz(const char* pszKey, const char* pszValue, const std::string& strData) const
    {
        Check(m_pfnSet(HKEY_LOCAL_MACHINE, pszKey, pszValue, reinterpret_cast<const BYTE*>(strData.c_str()),
                       static_cast<DWORD>(strData.size() + 1), REG_SZ, TRUE, "", TRUE));
    }
    void SetDword(const char* pszKey, const char* pszValue, DWORD dwData) const
    {
        Check(m_pfnSet(HKEY_LOCAL_MACHINE, pszKey, pszValue, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData,
                       REG_DWORD, TRUE, "", TRUE));
    }
    void DeleteTree(const char* pszKey) const { Check(m_pfnRecursiveDelete(HKEY_LOCAL_MACHINE, pszKey, TRUE)); }

private:
    void Check(HRESULT hr) const
    {
        if (FAILED(hr)) {
            LogErrorDev("VpiCustom--%s - Registry Access Failed = %lXh", m_pszFunction, UL(hr));
            ThrowHr(m_hrFailure);
        }
    }

    const char* const m_pszFunction;
    const HRESULT m_hrFailure;
    PFNHELPREGGETDWORD m_pfnGetDword = nullptr;
    PFNHELPREGGETSZ m_pfnGetSz = nullptr;
    PFNHELPREGSET m_pfnSet = nullptr;
    PFNHELPREGRECURSIVEDELETE m_pfnRecursiveDelete = nullptr;
};

std::string WithoutTrailingSlash(std::string strFolder)
{
    while (strFolder.size() > 1 && strFolder.back() == '/')
        strFolder.pop_back();
    return strFolder;
}

SessionSettings ReadSettings()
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
    settings.strDesktop = WithoutTrailingSlash(strDesktop);
    // The destination comes from the registry: only an absolute folder says where files go.
    settings.strDestination = WithoutTrailingSlash(reg.GetSz(SAVE_KEY, "MRUSavePath1"));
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
    if (!SaveNamesBuildFormat(strTemplate, LoadText(IDS_TEMPLATE_DATE), strDate, settings.nameFormat)) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Invalid Name Template %s = %s", strTemplateName.c_str(),
                    strTemplate.c_str());
        ThrowHr(VPI_E_FAILED);
    }
    return settings;
}

// A failed creation as the host's code: access denied and a full disk keep their meaning.
[[noreturn]] void ThrowCreateFailure(const char* pszFunction, EName eName, DWORD dwError)
{
    const HRESULT hr = LastHrMapError(dwError, E_UNEXPECTED);
    const bool bFile = eName == EName::File;
    if (hr == E_ACCESSDENIED) {
        if (bFile)
            LogErrorApi("VpiCustom--%s - CreateFile Failed - AccessDenied", pszFunction);
        else
            LogErrorApi("VpiCustom--%s - CreateDirectory Failed - AccessDenied", pszFunction);
        ThrowHr(VPI_E_ACCESS_DENIED);
    }
    if (hr == HR_DISK_FULL) {
        if (bFile)
            LogErrorApi("VpiCustom--%s - CreateFile Failed - Media Full", pszFunction);
        else
            LogErrorApi("VpiCustom--%s - CreateDirectory Failed - Media Full", pszFunction);
        ThrowHr(VPI_E_MEDIA_FULL);
    }
    if (bFile)
        LogErrorApi("VpiCustom--%s - CreateFile Failed = %lu", pszFunction, UL(dwError));
    else
        LogErrorApi("VpiCustom--%s - CreateDirectory Failed = %lu", pszFunction, UL(dwError));
    ThrowHr(VPI_E_FAILED);
}

// Creates the file (empty, closed at once: it only reserves the name) or the folder, only where
// nothing of that name exists; 0 or the Win32 error.
DWORD CreateOnlyNew(EName eName, const std::string& strPath)
{
    if (eName == EName::Folder)
        return CreateDirectoryA(strPath.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
    const CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    return hFile ? ERROR_SUCCESS : GetLastError();
}

// Whether the path, in UTF-16, fits a document record's name with its terminator.
bool FitsRecord(const std::string& strPath)
{
    const int cch = HelpMbsToWcs(nullptr, strPath.c_str(), 0);
    return cch >= 0 && static_cast<size_t>(cch) < VPI_DOCUMENT_NAME_CCH;
}

void SetRecordName(VpiSdkBeginDocumentInfo& inout_document, const std::string& strPath)
{
    HelpMbsToWcs(inout_document.inout_wszDocumentName, strPath.c_str(), VPI_DOCUMENT_NAME_CCH);   // it fits
}

struct Reservation {
    DWORD dwNumber;
    std::string strPath;
};

// Reserves the first free name of fnName(dwFirst), fnName(dwFirst + 1) ... inside strFolder. A
// name that is taken, by whatever, is left alone and the next number tried; after as many tries
// as the number field has numbers the names would repeat, so the search ends there.
Reservation ReserveName(const char* pszFunction, EName eName, const std::string& strFolder, DWORD dwFirst,
                        const std::function<std::string(DWORD)>& fnName)
{
    for (DWORD i = 0; i < SAVE_NAME_NUMBERS; ++i) {
        const DWORD dwNumber = dwFirst + i;
        const std::string strName = fnName(dwNumber);
        if (!SaveNamesIsPlain(strName)) {
            LogErrorDev("VpiCustom--%s - Invalid Name %s", pszFunction, strName.c_str());
            ThrowHr(VPI_E_FAILED);
        }
        const std::string strPath = SaveNamesJoin(strFolder, strName);
        if (!FitsRecord(strPath)) {
            LogErrorDev("VpiCustom--%s - Invalid Path %s", pszFunction, strPath.c_str());
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const DWORD dwError = CreateOnlyNew(eName, strPath);
        if (dwError == ERROR_SUCCESS)
            return {dwNumber, strPath};
        if (dwError != ERROR_FILE_EXISTS && dwError != ERROR_ALREADY_EXISTS)
            ThrowCreateFailure(pszFunction, eName, dwError);
        if (eName == EName::File)
            LogWarningDev("VpiCustom--%s - File already exists", pszFunction);
        else
            LogWarningDev("VpiCustom--%s - Folder already exists", pszFunction);
    }
    LogErrorDev("VpiCustom--%s - No Free Name Among %lu Numbers - Failed", pszFunction, UL(SAVE_NAME_NUMBERS));
    ThrowHr(VPI_E_FAILED);
}

// Removes a reservation whose file the formatter never took on (it may have removed it itself).
void DropReservation(const char* pszFunction, const std::string& strPath)
{
    if (!DeleteFileA(strPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        LogErrorApi("VpiCustom--%s - DeleteFile failed, %lu", pszFunction, UL(GetLastError()));
}

void BeginFormatterSession(VpiSdkBeginSessionInfo session)
{
    const HRESULT hr = g_formatter.BeginSession(&session);
    if (FAILED(hr)) {
        LogErrorDev("VpiCustom--BeginFormatterSession - procBeginSession Failed = %lXh", UL(hr));
        ThrowHr(hr);
    }
    g_bFormatterSessionBegun = true;
}

void EndFormatterSession(HRESULT hrStatus)
{
    if (!g_bFormatterSessionBegun)
        return;
    g_bFormatterSessionBegun = false;
    const HRESULT hr = g_formatter.EndSession(hrStatus);
    if (FAILED(hr))
        LogErrorDev("VpiCustom--EndFormatterSession - procEndSession Failed = %lXh", UL(hr));
}

void BeginFormatterDocument(VpiSdkBeginDocumentInfo* inout_pDocument, const std::string& strFile)
{
    const HRESULT hr = g_formatter.BeginDocument(inout_pDocument);
    if (FAILED(hr)) {
        LogErrorDev("VpiCustom--BeginFormatterDocument - procBeginDocument Failed = %lXh", UL(hr));
        ThrowHr(hr);
    }
    g_bFormatterDocumentOpen = true;
    g_strFormatterFile = strFile;
}

// Ends the formatter's document; a status that is not 0 discards it. The file goes with a
// document discarded or one the formatter could not end: either way it is not complete.
HRESULT CloseDoc(HRESULT in_hrStatus)
{
    if (g_formatter.EndDocument == nullptr) {
        LogErrorDev("VpiCustom--CloseDoc - Invalid procEndDocument");
        return VPI_E_INVALID_STATE;
    }
    // Only the file of a document still open: an end out of order must not delete an earlier one.
    if (!g_bFormatterDocumentOpen) {
        LogErrorDev("VpiCustom--CloseDoc - No Document Open");
        return VPI_E_INVALID_STATE;
    }
    g_bFormatterDocumentOpen = false;
    const HRESULT hr = g_formatter.EndDocument(in_hrStatus);
    if ((in_hrStatus != S_OK || FAILED(hr)) && !DeleteFileA(g_strFormatterFile.c_str()))
        LogErrorApi("VpiCustom--CloseDoc - DeleteFile failed, %lu", UL(GetLastError()));
    return hr;
}

// Ends whatever of the formatter is open with the status, uninitialises it when initialised and
// frees it; nothing when no formatter is loaded.
void ReleaseFormatter(HRESULT hrStatus)
{
    if (g_bFormatterDocumentOpen)
        CloseDoc(hrStatus);
    EndFormatterSession(hrStatus);
    if (g_bFormatterInitialised) {
        g_bFormatterInitialised = false;
        const HRESULT hr = g_formatter.Uninit();
        if (FAILED(hr))
            LogErrorDev("VpiCustom--ReleaseFormatter - procUninit Failed = %lXh", UL(hr));
    }
    g_formatter.FreeLibrary();
}

void LoadFormatter(const std::string& strPath)
{
    ThrowIfFailed(g_formatter.LoadLibrary(strPath.c_str()));   // logged by the loader
    VpiSdkInitInfo init{};
    init.in_dwSize = VPI_INIT_INFO_SIZE;
    init.in_pParentWnd = 0;
    init.in_dwLanguage = g_dwLanguage;
    init.in_dwCreatePanel = 0;
    const HRESULT hr = g_formatter.Init(&init);
    // A formatter that declines is initialised all the same, and is uninitialised before it goes.
    g_bFormatterInitialised = hr == S_OK || hr == VPI_E_DECLINED;
    if (hr != S_OK) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - procInit Failed = %lXh", UL(hr));
        const HRESULT hrFailure = FAILED(hr) ? hr : VPI_E_FAILED;
        ReleaseFormatter(hrFailure);
        ThrowHr(hrFailure);
    }
    g_formatterInit = init;
}

void CreateDestination()
{
    const std::string& strFolder = g_settings.strDestination;
    if (!CreateDirectoryA(strFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        ThrowCreateFailure("VpiCustomBeginDocument", EName::Folder, GetLastError());
}

std::string DocumentName(DWORD dwNumber)
{
    return SaveNamesName(g_settings.nameFormat, dwNumber);
}

// Mode 1: reserves the next page file in the document's folder and begins a formatter session of
// one document of that one page.
void BeginPageFile(DWORD dwPageBytes)
{
    const std::string strPage = LoadText(IDS_PAGE);
    const Reservation page = ReserveName("VpiCustomAddPage", EName::File, g_strOutput, g_dwPage + 1, [&](DWORD dw) {
        return strPage + '_' + std::to_string(dw) + '.' + g_strExtension;
    });
    g_dwPage = page.dwNumber;
    try {
        VpiSdkBeginSessionInfo session{};
        session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
        session.in_dwTotalDocuments = 1;
        BeginFormatterSession(session);
        VpiSdkBeginDocumentInfo document = g_document;
        document.in_dwTotalPages = 1;
        document.in_dwTotalBytes = dwPageBytes;
        SetRecordName(document, page.strPath);
        BeginFormatterDocument(&document, page.strPath);
    } catch (const CHrError& e) {
        EndFormatterSession(e.hr);
        DropReservation("VpiCustomAddPage", page.strPath);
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
        strDocuments = WithoutTrailingSlash(strDocuments);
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
        reg.SetSz(NAME_TEMPLATES_KEY, "NameTmpl1", LoadText(IDS_TEMPLATE_CAPTURE));
        reg.SetSz(NAME_TEMPLATES_KEY, "NameTmpl2", LoadText(IDS_TEMPLATE_DATE));
        reg.SetSz(NAME_TEMPLATES_KEY, "NameTmpl3", LoadText(IDS_TEMPLATE_SHORT));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT VpiCustomDllUnregisterServer()
{
    try {
        const CRegHelpers reg("VpiCustomDllUnregisterServer", E_UNEXPECTED);
        reg.DeleteTree(SAVE_KEY);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    try {
        if (!VpiIsLanguage(inout_pInit->in_dwLanguage)) {
            LogErrorDev("VpiCustom--VpiCustomInit - Invalid in_dwLanguage = %lu", UL(inout_pInit->in_dwLanguage));
            return VPI_E_INVALID_ARG;
        }
        inout_pInit->out_dwPlugInType = VPI_PLUGIN_TYPE_ACTION;
        inout_pInit->out_dwMultiPage = 1;
        if (HelpMbsToWcs(inout_pInit->out_wszDescription, LoadText(IDS_DESCRIPTION).c_str(), VPI_DESCRIPTION_CCH) < 0) {
            LogErrorDev("VpiCustom--VpiCustomInit - mbstowcs out_wszDescription Failed");
            return VPI_E_FAILED;
        }
        inout_pInit->out_wszFileExtension[0] = u'\0';
        g_dwLanguage = inout_pInit->in_dwLanguage;
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    }
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    try {
        SessionSettings settings = ReadSettings();
        LoadFormatter(settings.strFormatterPath);
        char szExtension[VPI_FILE_EXTENSION_CCH * 3];
        if (HelpWcsToMbs(szExtension, g_formatterInit.out_wszFileExtension, sizeof szExtension) < 0) {
            LogErrorDev("VpiCustom--VpiCustomBeginSession - wcstombs out_wszFileExtension Failed");
            ReleaseFormatter(VPI_E_FAILED);
            return VPI_E_FAILED;
        }
        g_strExtension = szExtension;
        // A formatter that can keep pages together does so unless the user asked for page files.
        g_eMode = g_formatterInit.out_dwMultiPage != 0 && settings.dwCreateMultipage != 0 ? EMode::OneFile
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
        if (!g_formatter.BeginDocument) {
            LogErrorDev("VpiCustom--VpiCustomBeginDocument - Invalid procBeginDocument");
            return VPI_E_INVALID_STATE;
        }
        CreateDestination();
        const EName eName = g_eMode == EMode::OneFile ? EName::File : EName::Folder;
        const Reservation document =
            ReserveName("VpiCustomBeginDocument", eName, g_settings.strDestination, g_dwCounter + 1, [](DWORD dw) {
                return g_eMode == EMode::OneFile ? DocumentName(dw) + '.' + g_strExtension : DocumentName(dw);
            });
        // The host sees the path used: the file, or the folder of the page files.
        VpiSdkBeginDocumentInfo record;
        std::memcpy(&record, inout_pBeginDocument, sizeof record);
        record.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
        SetRecordName(record, document.strPath);
        if (g_eMode == EMode::OneFile) {
            try {
                if (!g_bFormatterSessionBegun)
                    BeginFormatterSession(g_session);
                BeginFormatterDocument(&record, document.strPath);
            } catch (const CHrError&) {
                DropReservation("VpiCustomBeginDocument", document.strPath);
                throw;
            }
        }
        SetRecordName(*inout_pBeginDocument, document.strPath);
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
        if (!g_formatter.AddPage) {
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
        EndFormatterSession(hr);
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
    ReleaseFormatter(VPI_E_INVALID_STATE);   // a host that gives up in the middle of a session
    return S_OK;
}
