// Numbers of the broker's resources: its strings (the program's string table, or the language
// library's), its icons, the controls of its dialogs and the messages its main window takes.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/Window.h>

// Strings.
constexpr UINT IDS_CONNECTING = 29;          // "Connecting ..."
constexpr UINT IDS_RECEIVING = 30;           // "Receiving ..."
constexpr UINT IDS_ERROR_CODE = 136;         // "Error Code (0x%x)"
constexpr UINT IDS_CAUSE_PORT_IN_USE = 137;          // "- Port in use by another application"
constexpr UINT IDS_CAUSE_NO_IRDA_DRIVERS = 138;      // "- Infrared (IrDA) drivers are not installed"
constexpr UINT IDS_CAUSE_INCOMPLETE_INSTALL = 139;   // "- OV Vellora software installation is incomplete"
constexpr UINT IDS_CAUSE_IR_DISABLED = 140;          // "- Infrared is disabled in the Infrared control panel"
constexpr UINT IDS_CAUSE_NO_STI_ENTRY = 143;         // "- No entry for port in Scanners and Cameras control panel"
constexpr UINT IDS_CAUSE_PORT_CONFIGURATION = 144;   // "- Configuration of port drivers and/or BIOS is incorrect"
constexpr UINT IDS_CANNOT_OPEN_PORT = 148;   // "The OV Vellora software is unable to open the I/O port (%s)."
constexpr UINT IDS_TERMINATED_NOT_RESPONDING = 149;        // "Connection Terminated - Host Not Responding"
constexpr UINT IDS_TERMINATED_INVALID_DATA = 150;          // "Connection Terminated - Invalid Data"
constexpr UINT IDS_TERMINATED_UNEXPECTED = 151;            // "Connection Terminated - Unexpected Error"
constexpr UINT IDS_TERMINATED_CONFIGURATION = 152;         // "Connection Terminated - Configuration Error"
constexpr UINT IDS_TERMINATED_DISK_FULL = 153;             // "Connection Terminated - Disk Full"
constexpr UINT IDS_TERMINATED_CANNOT_CREATE = 154;         // "Connection Terminated - Unable to Create File"
constexpr UINT IDS_TERMINATED_INVALID_DATA_TEXT = 155;     // what each of those means to the user
constexpr UINT IDS_TERMINATED_NOT_RESPONDING_TEXT = 156;
constexpr UINT IDS_TERMINATED_CONFIGURATION_TEXT = 157;
constexpr UINT IDS_TERMINATED_DISK_FULL_TEXT = 158;
constexpr UINT IDS_TERMINATED_CANNOT_CREATE_TEXT = 159;
constexpr UINT IDS_TERMINATED_UNEXPECTED_TEXT = 160;
constexpr UINT IDS_CAUSE_MODEM = 169;        // "- Port is configured to be used by a modem"
constexpr UINT IDS_DOCUMENT_PAGE = 173;      // "Document %d of %d; Page %d of %d"
constexpr UINT IDS_TO = 174;                 // "To: "
constexpr UINT IDS_BROKER_TITLE = 57344;     // "OV Vellora I/O Broker"

// The fixed texts of the dialogs, which their views show: the buttons, then per dialog.
constexpr UINT IDS_BUTTON_OK = 10001;
constexpr UINT IDS_BUTTON_CANCEL = 10002;
constexpr UINT IDS_BUTTON_HELP = 10003;
constexpr UINT IDS_COMM_INIT_CAPTION = 13200;        // "Communication Initialization Error"
constexpr UINT IDS_COMM_INIT_CAUSES = 13201;         // "Probable causes:"
constexpr UINT IDS_COMM_INIT_OK = 13202;             // what OK does
constexpr UINT IDS_COMM_INIT_CANCEL = 13203;         // what Cancel does
constexpr UINT IDS_COMM_INIT_HELP = 13204;           // what Help does
constexpr UINT IDS_UNRECOVERABLE_CAPTION = 13900;    // "Unrecoverable Error"
constexpr UINT IDS_UNRECOVERABLE_TEXT = 13901;       // what happened and what to do

// Icons, the tray's pictures of the port's trouble.
constexpr UINT IDI_PORT_ERROR = 132;       // the port cannot be used
constexpr UINT IDI_PORT_CONFLICT = 141;    // the port is held elsewhere or switched off

// The progress dialog (IDD 103).
constexpr int IDC_PROGRESS_DOCUMENT = 1000;      // static: "Document 1 of 2; Page 3 of 3"
constexpr int IDC_PROGRESS_DESTINATION = 1001;   // static: "To: " and where the document goes
constexpr int IDC_PROGRESS_ANIMATION = 1002;
constexpr int IDC_PROGRESS_BAR = 1003;           // 0 to 100

// The error dialogs: "Unrecoverable Error" (IDD 139), "Connection Terminated" (IDD 140) and
// "Communication Initialization Error" (IDD 132). Their OK and Cancel buttons are IDOK and IDCANCEL.
constexpr int IDC_ERROR_CODE = 1003;            // static: "Error Code (0x80070070)"
constexpr int IDC_TERMINATED_MESSAGE = 1011;    // static: why the connection ended
constexpr int IDC_COMM_INIT_CAUSES = 1002;      // list box: the probable causes
constexpr int IDC_COMM_INIT_HELP = 1001;        // button: troubleshooting help
constexpr int IDC_COMM_INIT_SENTENCE = 1010;    // static: which port cannot be opened
constexpr int IDC_COMM_INIT_ICON = 1012;        // static: IDI_PORT_ERROR or IDI_PORT_CONFLICT

// Messages to the broker's main window.
constexpr UINT WM_IOB_OPEN_KUTIL = WM_USER + 151;       // wParam: the HowToOpenKutil to open the utility with
constexpr UINT WM_IOB_STATE_CHANGED = WM_USER + 153;    // the port state machine wants its next step run
constexpr UINT WM_IOB_CANCEL_SESSION = WM_USER + 154;   // the user cancelled the transfer
