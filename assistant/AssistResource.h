// Numbers of the assistant's resources: its strings (the program's string table, or the language
// library's), the controls of its dialogs and their context help, the main dialog's pictures.
#pragma once

#include <orv/platform/Types.h>

// Strings.
constexpr UINT IDS_ABOUT_MENU = 101;              // "&About OV Vellora Save-to-File Assistant ..."
constexpr UINT IDS_NAME_TEMPLATE = 102;           // "OV Capture ###": the proposed file name's default
constexpr UINT IDS_SAVE_TO = 103;                 // "Save to ...": the save dialog's title
constexpr UINT IDS_REFRESH_MENU = 104;            // "&Refresh"
constexpr UINT IDS_DATE_TEMPLATE = 105;           // "[Date] ###": a template that asks for the date
constexpr UINT IDS_DELETE_QUESTION = 32777;       // "Are you sure you want to delete the current document?"
constexpr UINT IDS_ASSIST_TITLE = 32789;          // "OV Vellora Save-to-File Assistant"
constexpr UINT IDS_DELETE_CAPTION = 32790;        // "Delete Confirmation"
constexpr UINT IDS_REFRESH_MESSAGE = 32792;       // "OVVelloraSTFA-RefreshDocListMsg"
constexpr UINT IDS_POSITION = 32794;              // "%d of %d"
constexpr UINT IDS_PROGRAM_ERROR = 32797;         // "Program Error"
constexpr UINT IDS_PROGRAM_ERROR_TEXT = 32798;    // the software is missing or corrupt
constexpr UINT IDS_REPLACE_QUESTION = 32800;      // "%s already exists.\r\nDo you want to replace it?"
constexpr UINT IDS_ERROR_CODE = 32801;            // "Error code: 0x%X"
constexpr UINT IDS_UNEXPECTED_TEXT = 32802;       // the error box by the failure's class: text ...
constexpr UINT IDS_UNEXPECTED_CAPTION = 32803;    // ... and caption
constexpr UINT IDS_ACCESS_DENIED_TEXT = 32804;
constexpr UINT IDS_ACCESS_DENIED_CAPTION = 32805;
constexpr UINT IDS_DELETE_FAILED_TEXT = 32806;
constexpr UINT IDS_DELETE_FAILED_CAPTION = 32807;  // "Unable to Complete Operation - Delete Failed"
constexpr UINT IDS_DISK_FULL_TEXT = 32808;
constexpr UINT IDS_DISK_FULL_CAPTION = 32809;
constexpr UINT IDS_UNABLE_TO_START = 32810;       // "Program Error - Unable to Start"
constexpr UINT IDS_ABOUT_TEXT = 32812;            // the title, then "Version %s"
constexpr UINT IDS_MULTI_PAGE_TEXT = 32813;       // what a split into page files does

// The fixed texts of the dialogs, which their views show: the buttons, then per dialog.
constexpr UINT IDS_BUTTON_OK = 20001;
constexpr UINT IDS_BUTTON_CANCEL = 20002;
constexpr UINT IDS_ABOUT_CAPTION = 21000;              // "About OV Vellora Save-to-File Assistant"
constexpr UINT IDS_SAVE_ONTO_SOURCE = 21030;           // "%s is the document being saved. ..."
constexpr UINT IDS_NAME_TOO_LONG = 21031;              // why the save dialog's Save is greyed out
constexpr UINT IDS_FOLDER_MOVED = 21032;               // "%s was moved or replaced while ..."
constexpr UINT IDS_PAGE_REFUSED_CAPTION = 21033;       // a page the file type cannot hold: the caption,
constexpr UINT IDS_PAGE_DAMAGED = 21034;               // "Page %d ... as %s": why, by the kind of fault,
constexpr UINT IDS_PAGE_TOO_LARGE = 21035;
constexpr UINT IDS_PAGE_FORM = 21036;
constexpr UINT IDS_PAGE_OTHER_TYPES = 21037;           // then the file types that hold it ("%s", a line each)
constexpr UINT IDS_PAGE_NO_OTHER_TYPE = 21038;         // or that none does
constexpr UINT IDS_INFO_CAPTION = 21350;               // "Document Information"
constexpr UINT IDS_INFO_NUMBER = 21351;                // "Document Number:"
constexpr UINT IDS_INFO_DATE = 21352;                  // "Date Received:"
constexpr UINT IDS_INFO_PAGES = 21353;                 // "Number of Pages:"
constexpr UINT IDS_UNPROCESSED_CAPTION = 21390;        // "Unprocessed Documents Remaining"
constexpr UINT IDS_UNPROCESSED_TEXT = 21391;
constexpr UINT IDS_UNPROCESSED_GROUP = 21392;          // "What do you want to do?"
constexpr UINT IDS_UNPROCESSED_KEEP = 21393;
constexpr UINT IDS_UNPROCESSED_DELETE = 21394;
constexpr UINT IDS_UNPROCESSED_ALWAYS_KEEP = 21395;
constexpr UINT IDS_BUTTON_SAVE_TO = 21400;             // the main dialog: "&Save to ..."
constexpr UINT IDS_BUTTON_INFO = 21401;                // "&Info"
constexpr UINT IDS_BUTTON_DELETE = 21402;              // "&Delete"
constexpr UINT IDS_BUTTON_CLOSE = 21403;               // "&Close"
constexpr UINT IDS_MENU_BUTTON = 21404;                // the tool tip of the button with the window's menu
constexpr UINT IDS_READING = 21405;                    // "Reading documents ...", then "%lu of %lu"
constexpr UINT IDS_UNREADABLE_ONE = 21406;             // a queued document cannot be read, the folder %s
constexpr UINT IDS_UNREADABLE_MANY = 21407;            // %d of them cannot be read, the folder %s
constexpr UINT IDS_SAVING = 21410;                     // "Saving ..."
constexpr UINT IDS_ERROR_BOX_CAPTION = 21430;          // "Unable to Complete Operation -"
constexpr UINT IDS_MULTI_PAGE_CAPTION = 21440;         // "Saving Multi-Page Document to Single-Page Format"
constexpr UINT IDS_MULTI_PAGE_DONT_SHOW = 21441;       // "Don't show this dialog again."

// The about box (IDD 100).
constexpr int IDC_ABOUT_ICON = 128;          // the program's icon
constexpr int IDC_ABOUT_VERSION = 1034;      // static: the title and the version

// The document information dialog (IDD 135).
constexpr int IDC_INFO_POSITION = 1023;      // static: "2 of 5"
constexpr int IDC_INFO_DATE = 1024;          // static: the date stored, as a long date
constexpr int IDC_INFO_PAGES = 1025;         // static: the page count
constexpr int IDC_INFO_NUMBER_LABEL = 1026;
constexpr int IDC_INFO_DATE_LABEL = 1027;
constexpr int IDC_INFO_PAGES_LABEL = 1028;
constexpr int IDC_INFO_RULE = 1029;          // static: the line above the button

// The unprocessed-documents question (IDD 139).
constexpr int IDC_UNPROCESSED_KEEP = 1005;         // radio button
constexpr int IDC_UNPROCESSED_DELETE = 1006;       // radio button
constexpr int IDC_UNPROCESSED_ALWAYS_KEEP = 1007;  // check box
constexpr int IDC_UNPROCESSED_ICON = 1008;
constexpr int IDC_UNPROCESSED_TEXT = 1021;
constexpr int IDC_UNPROCESSED_GROUP = 1022;

// The saving progress dialog (IDD 141).
constexpr int IDC_SAVING_PROGRESS = 1031;

// The error box (IDD 143).
constexpr int IDC_ERROR_CODE = 1003;         // static: "Error code: 0x80070070"
constexpr int IDC_ERROR_MESSAGE = 1011;
constexpr int IDC_ERROR_ICON = 1033;

// The multi-page warning (IDD 144).
constexpr int IDC_MULTI_PAGE_DONT_SHOW = 1035;   // check box
constexpr int IDC_MULTI_PAGE_TEXT = 1037;
constexpr int IDC_MULTI_PAGE_ICON = 1038;

// The window's menu of the main dialog (its system menu): the commands, the low four bits ignored.
constexpr UINT IDM_ABOUTBOX = 16;
constexpr UINT IDM_REFRESH = 32;

// The main dialog (IDD 140).
constexpr int IDC_THUMB_SCROLL = 1000;        // one position per document
constexpr int IDC_THUMB_FRAME = 1004;         // the area the thumbnail is drawn in
constexpr int IDC_SAVE_TO = 1007;
constexpr int IDC_DELETE = 1008;
constexpr int IDC_INFO = 1010;
constexpr int IDC_CLOSE = 1011;
// The position indicator, "2 of 5" for a moment over the thumbnail area; the saving progress
// dialog is centred on it.
constexpr int IDC_POSITION_INDICATOR = 1014;
constexpr int IDC_READ_PROGRESS = 1098;       // the progress of a long read of the queue
constexpr int IDC_MENU_BUTTON = 1099;         // the window's menu (About, Refresh)

// The main dialog's pictures: the frame's background pattern and the marker of a document of
// several pages.
constexpr UINT IDB_BACKGROUND = 136;
constexpr UINT IDB_MULTI_PAGE = 139;

