// Pagis, as the Pagis action sees it: the action's own settings, the check that a Pagis this
// system can work with is installed for the current user (and where its inbox is), the inbox
// shown to the user, and Pagis's converter run on a document. Used by the action (OrvPagis.cpp)
// and its settings panel (PlugInUI.h).
//
// Pagis is another vendor's product: its registry entries (the class key of its inbox, its
// "ActiveVersion", "Path", "BuildNumber" and inbox "Location"), its Send To entry and its converter
// program are outside input, written by its installer (or, here, by the tests).
#pragma once

#include <orv/platform/Types.h>

#include <string>

namespace pagis {

// The plug-in's strings.
constexpr UINT IDS_DESCRIPTION = 1;
constexpr UINT IDS_PANEL_READY = 2;
constexpr UINT IDS_PANEL_NOT_INSTALLED = 3;
constexpr UINT IDS_DECLINE_NOT_INSTALLED = 4;
constexpr UINT IDS_PANEL_WRONG_USER = 5;
constexpr UINT IDS_DECLINE_WRONG_USER = 6;
constexpr UINT IDS_DECLINE_BAD_NAME = 7;   // why a session is declined: a name in the settings cannot name files
constexpr UINT IDS_SAVE_TO_PAGIS = 101;   // the panel's group, the caption of the action's boxes
constexpr UINT IDS_PANEL_OPEN_INBOX = 102;
constexpr UINT IDS_KEPT_DOCUMENT = 103;

constexpr char SETTINGS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvPagis";
constexpr DWORD CONVERT_TIMEOUT_MS = 120000;   // the converter's time, unless ConvertTimeout says

// The outcome of the inbox check.
enum class PagisStatus { Ready = 1, NotInstalled = 2, Incompatible = 3, WrongUser = 4 };

// The settings under SETTINGS_KEY.
struct PagisSettings {
    DWORD dwAutoLaunchPagis = 0;       // 0 or 1: show the inbox after a document or session
    DWORD dwCaptureNumber = 0;         // the last number of an inbox file
    DWORD dwDisableIncompatible = 0;   // 0 or 1: an incompatible Pagis is accepted
    DWORD dwDisableWrongUser = 0;      // 0 or 1: a Pagis installed for another user is accepted
    DWORD dwConvertTimeoutMs = CONVERT_TIMEOUT_MS;   // optional "ConvertTimeout", ms
    std::string strFileFormatter;      // the formatter plug-in's file name
    std::string strFilePath;           // the folder of the plug-in and its formatter
    std::string strOutputTemplate;     // the inbox files' names begin with it
    std::string strPagisInboxClsid;    // the class of Pagis's inbox, up to 50 characters
    std::string strTempDocumentName;   // the temporary TIFF's name: its title begins every one
};

// Where the installed Pagis keeps its settings and its inbox.
struct PagisInstallation {
    std::string strPagisKey;   // "SOFTWARE\ScanSoft\Pagis" or "SOFTWARE\Xerox\Pagis"
    std::string strInbox;      // the inbox folder, absolute
};

// Reads and checks the settings: VPI_E_FAILED, logged, when one is missing, a flag is neither 0
// nor 1 ("Invalid AutoLaunchPagis - Failed") or the inbox class is too long; VPI_E_DECLINED, with
// the value in out_strUnusable, when OutputTemplate or TempDocumentName cannot name files: not
// plain text (SaveNamesPrintable), a path, or too long for the names made from it (NAME_MAX
// bytes). out_settings changes only on success.
HRESULT GetRegSettings(PagisSettings& out_settings, std::string& out_strUnusable);

// The inbox check: S_OK and PagisStatus::Ready with the installation; VPI_E_DECLINED with the first
// status that is not Ready (the flags of the settings let an incompatible Pagis, or one of another
// user, pass); VPI_E_FAILED when the Send To folder cannot be had.
HRESULT VpiCustomGetPagisInbox(const PagisSettings& settings, PagisInstallation& out_installation,
                               PagisStatus& out_ePagisStatus);

// Opens the inbox folder in the desktop's file manager (xdg-open gets it as its one argument).
HRESULT VpiCustomLaunchPagisInbox(const std::string& strInbox) noexcept;

// Runs "VgConvert.exe" of the converter folder with the arguments "/s", the input file, the option
// and "/f" joined to the output file: no shell, each argument as it is. The converter has
// dwTimeoutMs to end, or is killed; it fails unless it ends with exit code 0.
HRESULT VpiCustomLaunchPagisVgConvert(const std::string& strConverterFolder, const std::string& strInput,
                                      const char* pszOption, const std::string& strOutput, DWORD dwTimeoutMs);

} // namespace pagis
