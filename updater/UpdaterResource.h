// The firmware updater's string numbers and control identifiers. The English table is in
// UpdaterStrings.cpp; a language library carries the same numbers.
#pragma once

#include <orv/platform/Types.h>

constexpr UINT IDS_UPDATE_SUCCESSFUL = 1;
constexpr UINT IDS_UPDATE_FAILED_CODE = 2;      // "%X": the status
constexpr UINT IDS_DONE = 4;
constexpr UINT IDS_TITLE = 5;                   // sheet title and message-box caption
constexpr UINT IDS_STEP_WELCOME = 6;
constexpr UINT IDS_STEP_SEND_PAGES = 7;
constexpr UINT IDS_STEP_CHOOSE_PORT = 8;
constexpr UINT IDS_STEP_DOWNLOAD_MODE = 9;
constexpr UINT IDS_STEP_READY = 10;
constexpr UINT IDS_INSTALLING = 11;
constexpr UINT IDS_CANCELLED_WAITING = 12;
constexpr UINT IDS_CANCELLED = 13;
constexpr UINT IDS_CONNECTING = 14;
constexpr UINT IDS_COPYING = 15;
constexpr UINT IDS_IN_PROGRESS = 16;
constexpr UINT IDS_RCVR_ERROR = 17;             // 17 to 23: device errors 0xF1 to 0xF7
constexpr UINT IDS_INTERNAL_ERROR = 24;         // 0xF9
constexpr UINT IDS_IMAGE_ERROR = 25;            // 0xFA
constexpr UINT IDS_SYNC_ERROR = 28;
constexpr UINT IDS_POWERED_OFF = 29;            // 0xFB
constexpr UINT IDS_FILE_DOES_NOT_EXIST = 32;
constexpr UINT IDS_NO_FILE = 33;
constexpr UINT IDS_UNEXPECTED_EXCEPTION = 34;
constexpr UINT IDS_INVALID_COMMAND_LINE = 35;  // how to start the program; each "%s" is its path
constexpr UINT IDS_INIT_ERROR = 40;             // 40 to 43: statuses 3 to 6
constexpr UINT IDS_VERSION_SAME = 44;
constexpr UINT IDS_VERSION_OLDER = 45;
constexpr UINT IDS_NEW_VERSION = 46;            // "%lu.%lu.%lu"
constexpr UINT IDS_UPDATING = 47;
// Start-up: what is wrong with the firmware file.
constexpr UINT IDS_FILE_ACCESS_DENIED = 48;
constexpr UINT IDS_FILE_UNREADABLE = 49;
constexpr UINT IDS_FILE_NOT_A_FILE = 50;        // a folder or a device
constexpr UINT IDS_FILE_HEADER_CUT = 51;        // "%lu": the file's size in bytes
constexpr UINT IDS_FILE_NO_IMAGE = 52;          // the header and nothing after it
constexpr UINT IDS_FILE_TOO_LARGE = 53;         // 4 GB or more
// Texts of the Qt dialogs that the templates carried.
constexpr UINT IDS_PORT_LABEL = 100;
constexpr UINT IDS_BACK = 101;
constexpr UINT IDS_NEXT = 102;
constexpr UINT IDS_FINISH = 103;
constexpr UINT IDS_CANCEL = 104;
constexpr UINT IDS_CLOSE = 105;

// The wizard page (template 107).
constexpr int IDC_STEP_TEXT = 1001;
constexpr int IDC_PORT_LABEL = 1003;
constexpr int IDC_PORT_COMBO = 1005;
constexpr int IDC_OUTCOME_ICON = 1008;
constexpr int IDC_OUTCOME_TEXT = 1010;
constexpr int IDC_WIZARD_PICTURE = 1136;   // bitmap 136

// The progress dialog (template 110).
constexpr int IDC_PROGRESS_TEXT = 1000;
constexpr int IDC_PROGRESS_VERSION = 1002;
constexpr int IDC_PROGRESS_ANIMATION = 1004;
constexpr int IDC_PROGRESS_BAR = 1007;
