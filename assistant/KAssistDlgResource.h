// Numbers of the main dialog's resources: its strings (the program's string table, or the language
// library's), its controls and their context help, its pictures.
#pragma once

#include <orv/platform/Types.h>

// Strings.
constexpr UINT IDS_ABOUT_MENU = 101;                 // "&About OV Vellora Save-to-File Assistant ..."
constexpr UINT IDS_REFRESH_MENU = 104;               // "&Refresh"
constexpr UINT IDS_DELETE_QUESTION = 32777;          // "Are you sure you want to delete the current document?"
constexpr UINT IDS_ASSIST_TITLE = 32789;             // "OV Vellora Save-to-File Assistant"
constexpr UINT IDS_DELETE_CAPTION = 32790;           // "Delete Confirmation"
constexpr UINT IDS_POSITION = 32794;                 // "%d of %d"
constexpr UINT IDS_DELETE_FAILED_TEXT = 32806;
constexpr UINT IDS_DELETE_FAILED_CAPTION = 32807;    // "Unable to Complete Operation - Delete Failed"
constexpr UINT IDS_UNABLE_TO_START = 32810;          // "Program Error - Unable to Start"

// The fixed texts of the main dialog, which its view shows.
constexpr UINT IDS_BUTTON_SAVE_TO = 21400;           // "&Save to ..."
constexpr UINT IDS_BUTTON_INFO = 21401;              // "&Info"
constexpr UINT IDS_BUTTON_DELETE = 21402;            // "&Delete"
constexpr UINT IDS_BUTTON_CLOSE = 21403;             // "&Close"
constexpr UINT IDS_MENU_BUTTON = 21404;              // the tool tip of the button with the window's menu
constexpr UINT IDS_READING = 21405;                  // "Reading documents: %v of %m" (the progress bar's)

// The window's menu (the system menu of the dialog): its commands, the low four bits ignored.
constexpr UINT IDM_ABOUTBOX = 16;
constexpr UINT IDM_REFRESH = 32;

// The main dialog (IDD 140).
constexpr int IDC_THUMB_FRAME = 1004;         // the area the thumbnail is drawn in
constexpr int IDC_THUMB_SCROLL = 1000;        // one position per document
constexpr int IDC_POSITION_INDICATOR = 1014;  // "2 of 5", shown for a moment over the thumbnail area
constexpr int IDC_SAVE_TO = 1007;
constexpr int IDC_INFO = 1010;
constexpr int IDC_DELETE = 1008;
constexpr int IDC_CLOSE = 1011;
constexpr int IDC_MENU_BUTTON = 1099;         // the window's menu (About, Refresh)
constexpr int IDC_READ_PROGRESS = 1098;       // the progress of a long read of the queue

// Pictures: the frame's background pattern and the marker of a document of several pages.
constexpr UINT IDB_BACKGROUND = 136;
constexpr UINT IDB_MULTI_PAGE = 139;
