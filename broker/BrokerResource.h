// Numbers of the broker's resources: its strings (the program's string table, or the language
// library's), the controls of its dialogs and the messages its main window takes.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/Window.h>

// Strings.
constexpr UINT IDS_CONNECTING = 29;          // "Connecting ..."
constexpr UINT IDS_RECEIVING = 30;           // "Receiving ..."
constexpr UINT IDS_DOCUMENT_PAGE = 173;      // "Document %d of %d; Page %d of %d"
constexpr UINT IDS_TO = 174;                 // "To: "
constexpr UINT IDS_BROKER_TITLE = 57344;     // "OV Vellora I/O Broker"

// The progress dialog (IDD 103).
constexpr int IDC_PROGRESS_DOCUMENT = 1000;      // static: "Document 1 of 2; Page 3 of 3"
constexpr int IDC_PROGRESS_DESTINATION = 1001;   // static: "To: " and where the document goes
constexpr int IDC_PROGRESS_BAR = 1003;           // 0 to 100

// Messages to the broker's main window.
constexpr UINT WM_IOB_OPEN_KUTIL = WM_USER + 151;       // wParam: the HowToOpenKutil to open the utility with
constexpr UINT WM_IOB_STATE_CHANGED = WM_USER + 153;    // the port state machine wants its next step run
constexpr UINT WM_IOB_CANCEL_SESSION = WM_USER + 154;   // the user cancelled the transfer
