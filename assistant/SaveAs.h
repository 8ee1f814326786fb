// CSaveAs: saves one queued document through a formatter plug-in that the user picks in the save
// dialog. Every "*.vpi" in the plug-ins' folder that reports itself a formatter is one file type of
// the dialog. A multi-page formatter receives the whole queued TIFF in one page record; a
// single-page formatter receives a document of several pages one page at a time, each extracted
// into a temporary file and written as "<name>_<n>.<ext>" in a formatter session of its own.
//
// The main dialog makes one CSaveAs per "Save to ..." and removes the queued document from the
// queue when ProcessSaveAsRequest answers 0:
//
//     CSaveAs saveAs(hMainWnd, &m_aDocs[m_iPos], m_saveAsShared, m_saveAsUi);
//     if (saveAs.ProcessSaveAsRequest() == 0)
//         OnButtonDelete();
//
// A request: created -> BeginSession (settings, save dialog, formatter loaded, initialised, its
// session begun) -> one document, or one document and one session per page -> saving progress ->
// EndSession (settings written, session ended, formatter uninitialised and unloaded). A cancel, a
// refusal or a decline ends it without EndSession, and the settings stay as they were.
//
// What a request may do to files: it gives only names that the user chose (or that derive from
// the chosen name). Each output is written as the save action writes its documents: in a working
// file that the request made in the chosen folder (COrvDocumentFolder::CreateWorkingFile), which
// gets the name only once the formatter ended it complete and it is on the disk, and then the
// folder: where nothing has the name, or, once the user agreed, in place of the very file of the
// user's own the user was asked about (never a link, another user's file, nor another file put
// there meanwhile), and only while the folder's path still leads to the folder chosen. It refuses
// the queued document's own file. A failure removes only the working file: an earlier page's file
// and the user's stay as they were; its temporary page file goes on every path. It answers 0 only
// once every output file and its folder are on the disk, so that the queued document may go.
//
// Results: 0 saved; 1 cancelled, a replace refused, a formatter declined, the source refused or
// the chosen folder moved away meanwhile (the document stays queued); anything else a failure (the document stays queued), already told
// to the user. A page the chosen file type cannot hold (0x8007000D) is told by its number and why,
// with the file types that would hold the whole document. One thread: the assistant's
// user-interface thread.
#pragma once

#include <orv/platform/DocumentFolder.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "assistant/SaveAsUi.h"
#include "formatters/KTIFUtil.h"
#include "plugin/VpiImport.h"
#include "plugin/VpiSdk.h"

#include <string>
#include <vector>

class CKTFDoc;

// The error box's text for a page that the file type strType cannot hold: page dwPage (from 1)
// and why, then the file types that hold the document (astrOthers, their descriptions), or that
// none does.
std::string SaveAsPageRefusedText(DWORD dwPage, EImageFault eFault, const std::string& strType,
                                  const std::vector<std::string>& astrOthers);

// What a document's EndDoc is told.
constexpr DWORD SAVEAS_STATUS_NORMAL = 1;
constexpr DWORD SAVEAS_STATUS_REFUSED = 254;   // the user refused to replace an existing file
constexpr DWORD SAVEAS_STATUS_FAILED = 255;

// One formatter found in the plug-ins' folder.
struct SaveAsFilter {
    std::string strFileName;      // "OrvK2MTF.vpi"
    std::string strDescription;
    std::string strExtension;     // without the dot
    DWORD dwMultiPage = 0;        // 1: takes a whole document
};

// What every request of the process shares; the main dialog keeps it for the program's run. The
// list's entry 0 is a placeholder, so that the dialog's file-type index (from 1) indexes it.
struct SaveAsShared {
    std::vector<SaveAsFilter> aFilters;
    size_t iSelectedFilter = 1;   // the formatter the dialog offers first
};

class CSaveAs : private ISaveDialogHook {
public:
    // in_pDoc: the list entry to save, which must outlive the request.
    CSaveAs(HWND in_hOwner, CKTFDoc* in_pDoc, SaveAsShared& inout_shared, ISaveAsUi& in_ui);
    ~CSaveAs();   // a formatter still held is uninitialised and unloaded
    CSaveAs(const CSaveAs&) = delete;
    CSaveAs& operator=(const CSaveAs&) = delete;

    HRESULT ProcessSaveAsRequest();

    // The steps, each passing its result through the last-failure store; a failure is told to the
    // user where the flow says so.
    HRESULT BeginSession();
    HRESULT BeginDoc(std::string& inout_strName, DWORD in_dwTotalPages, DWORD in_dwTotalBytes);
    HRESULT ProcessFileData(const std::string& in_strPath);
    HRESULT EndDoc(DWORD in_dwStatus);
    HRESULT EndSession();
    HRESULT GetRegSettings();
    HRESULT SetRegSettings();
    HRESULT DoSaveAsDlg();
    // The document name of the whole document (0) or of page in_dwPage (from 1, when split).
    void SetOutputName(DWORD in_dwPage);

    // The save dialog's hook (SaveDialogHook).
    void OnTypeChange(size_t iType) override;
    bool OnFileOk() override;

    // What the flow took or chose, for the main dialog's tests and logs.
    const std::string& ChosenPath() const { return m_strChosenPath; }
    const std::string& DocumentName() const { return m_strDocumentName; }
    bool IsSplit() const { return m_bSplit; }
    // The name the save dialog proposes for the document, from the template.
    std::string ProposedName() const;

private:
    HRESULT RunPages();
    HRESULT RunWholeDocument();
    HRESULT LoadFormatter();
    HRESULT BeginFormatterSession(bool bDeclineIsFailure);
    void ReleaseFormatter();
    void EnumerateFormatters(DWORD dwLanguage);
    HRESULT TakeOutputName(const std::string& strPath);
    bool IsReplaceAgreed(const std::string& strPath) const;
    HRESULT FolderMoved();
    HRESULT PublishOutput();
    void HandOverForRecognition(const std::string& strFile);
    void DropOutput();
    bool NamesTheSource(const std::string& strPath) const;
    std::string QueuedPath() const;
    void ShowErrorBox(HRESULT hr);
    bool ShowPageRefused();

    const HWND m_hOwner;
    CKTFDoc* const m_pDoc;
    SaveAsShared& m_shared;
    ISaveAsUi& m_ui;

    // Settings, as GetRegSettings read them.
    std::string m_strSelFilterPlugin;
    std::string m_strPathToPlugins;
    std::string m_strSelSavePath;
    std::string m_strNameTmpl;
    DWORD m_dwPromptOnMulti2Single = 1;

    std::string m_strChosenPath;     // accepted in the save dialog
    std::string m_strExtension;      // of the chosen file type
    std::string m_strDocumentName;   // the current output file
    bool m_bMultiPageDoc = false;    // the document has more than one page
    bool m_bSplit = false;           // written one page per file

    CVpiImport m_vpi;
    bool m_bInitialised = false;     // the formatter's Uninit is owed
    bool m_bSessionBegun = false;    // its EndSession is owed
    bool m_bDocumentOpen = false;    // its EndDocument is owed
    COrvDocumentFolder m_folder;     // the chosen folder, from the first document on
    CUniqueHandle m_hOutput;         // the current output's working file, reserved while the formatter
                                     // writes it; none once it has its name
    std::string m_strWorking;        // its name in the chosen folder
    bool m_bHandedOver = false;      // an output waits to be made searchable
    CUniqueFd m_fdReplaced;          // the file the user agreed to replace, held since the question
    VpiSdkInitInfo m_initInfo{};
    VpiSdkBeginSessionInfo m_sessionInfo{};
};
