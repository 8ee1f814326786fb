// The registry keys and values the assistant's parts read and write (HKEY_LOCAL_MACHINE).
#pragma once

// The assistant's own settings.
constexpr const char* ASSIST_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";
constexpr const char* ASSIST_PATH_TO_EXE = "PathToExe";                    // REG_SZ: the program
constexpr const char* ASSIST_REFRESH_DOC_LIST_MSG = "RefreshDocListMsg";   // REG_SZ: the refresh message's name
constexpr const char* ASSIST_PATH_TO_HELP = "PathToHelp";                  // REG_SZ: the help file, "" for none
constexpr const char* ASSIST_SEL_SAVE_PATH = "SelSavePath";                // REG_SZ: the save dialog's folder
constexpr const char* ASSIST_LAST_THUMB_POS = "LastThumbPos";              // REG_DWORD: the position at start
constexpr const char* ASSIST_PROMPT_ON_EXIT = "PromptOnExit";              // REG_DWORD: 1 asks at exit
constexpr const char* ASSIST_SEL_FILTER_PLUGIN = "SelFilterPlugin";        // REG_SZ: the formatter chosen last
constexpr const char* ASSIST_NAME_TMPL1 = "NameTmpl1";                     // REG_SZ: the proposed name's template
constexpr const char* ASSIST_WND_TOP = "WndTop";                           // REG_DWORD
constexpr const char* ASSIST_WND_LEFT = "WndLeft";                         // REG_DWORD
constexpr const char* ASSIST_PROMPT_ON_MULTI2SINGLE = "PromptOnMulti2Single";   // REG_DWORD: 1 warns

// Read by the main dialog: the store action's queue, into which it writes the documents.
constexpr const char* ASSIST_STORE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr const char* ASSIST_STORE_SEL_SAVE_PATH = "SelSavePath";    // REG_SZ: the queue folder
constexpr const char* ASSIST_STORE_EXTENSION = "STFAExtension";      // REG_SZ: the queued files' extension

// Read by the save flow: the save action's registration, and the folder of the plug-ins.
constexpr const char* ASSIST_SAVE_ACTION_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* ASSIST_SAVE_ACTION_VALUE = "OrvKSave";
constexpr const char* ASSIST_RECEIVED_DOCUMENTS_KEY =
    "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr const char* ASSIST_PATH_TO_PLUGINS = "PathToPlugins";
