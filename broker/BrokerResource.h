// Numbers of the broker's resources: its strings (the program's string table, or the language
// library's), its icons, the controls of its dialogs, the messages its main window takes and the
// commands of its menus.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/Window.h>

// Strings.
constexpr UINT IDS_COMM_ENABLE = 17;         // "Enable OV Vellora communication"
constexpr UINT IDS_COMM_DISABLE = 18;        // "Disable OV Vellora communication"
constexpr UINT IDS_TIP_WAITING = 20;         // "waiting for connection"
constexpr UINT IDS_TIP_CONNECTED = 21;       // "connection active"
constexpr UINT IDS_TIP_DISABLED = 22;        // "communication disabled"
constexpr UINT IDS_TIP_PORT_ERROR = 23;      // "port error"
constexpr UINT IDS_TIP_PREFIX = 28;          // "OV Vellora - %s; ", with the port's name
constexpr UINT IDS_CONNECTING = 29;          // "Connecting ..."
constexpr UINT IDS_RECEIVING = 30;           // "Receiving ..."
constexpr UINT IDS_TIP_SHARING_CONFLICT = 32;   // "port sharing conflict"
constexpr UINT IDS_TIP_IR_DISABLED = 33;        // "IR port disabled"
constexpr UINT IDS_TIP_NO_PORT = 34;            // "no current port"
constexpr UINT IDS_OBEX_EVENT_MSG = 130;     // "OVVelloraIOB-OBEXEventMsg"
constexpr UINT IDS_BUSSERVER_COMMAND = 131;  // "/BusServer"
constexpr UINT IDS_REGISTER_UTIL_MSG = 133;  // "OVVelloraIOB-RegisterUtilMsg"
constexpr UINT IDS_CONFIG_UPDATE_MSG = 134;  // "OVVelloraIOB-ConfigUpdateMsg"
constexpr UINT IDS_STATUS_UPDATE_MSG = 135;  // "OVVelloraIOB-StatusUpdateMsg"
constexpr UINT IDS_ERROR_CODE = 136;         // "Error Code (0x%x)"
constexpr UINT IDS_CAUSE_PORT_IN_USE = 137;          // held by another program, or not the user's to open
constexpr UINT IDS_CAUSE_NO_IRDA_DRIVERS = 138;      // no infrared (IrDA) support
constexpr UINT IDS_CAUSE_INCOMPLETE_INSTALL = 139;   // "- OV Vellora software installation is incomplete"
constexpr UINT IDS_CAUSE_IR_DISABLED = 140;          // "- Infrared is switched off"
constexpr UINT IDS_CAUSE_NO_STI_ENTRY = 143;         // the port has no still-image device entry
constexpr UINT IDS_CAUSE_PORT_CONFIGURATION = 144;   // the port is missing or does not work
constexpr UINT IDS_USD_STARTUP_MSG = 145;    // "OVVelloraIOB-USDStartupMsg"
constexpr UINT IDS_USD_COMMAND_MSG = 146;    // "OVVelloraIOB-USDCommandMsg"
constexpr UINT IDS_USD_SHUTDOWN_MSG = 147;   // "OVVelloraIOB-USDShutdownMsg"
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
constexpr UINT IDS_CAUSE_MODEM = 169;        // a modem program may be using the port
constexpr UINT IDS_CAUSE_IR_SERVICE = 170;   // "- The infrared service is not running"
constexpr UINT IDS_DOCUMENT_PAGE = 173;      // "Document %d of %d; Page %d of %d"
constexpr UINT IDS_TO = 174;                 // "To: "
// Text recognition of the PDF documents saved: the tray icon's tip while it works, and what the
// user is told when a document stays without text.
constexpr UINT IDS_TIP_RECOGNISING = 180;        // "Recognising text: page %d of %d"
constexpr UINT IDS_OCR_NO_LANGUAGE_DATA = 181;   // the languages (%s) and their packages (%s) to install
constexpr UINT IDS_OCR_LANGUAGE_DATA = 182;      // the same when the languages cannot be told
constexpr UINT IDS_OCR_DISK_FULL = 183;          // "...: the disk is full."
constexpr UINT IDS_OCR_LANGUAGE_ENG = 184;       // "English", as the sentence of 181 names it
constexpr UINT IDS_OCR_LANGUAGE_DEU = 185;       // "German"
constexpr UINT IDS_OCR_LANGUAGE_FRA = 186;       // "French"
// Told once, before the broker ends, when the installation was removed under it.
constexpr UINT IDS_INSTALLATION_GONE = 187;
constexpr UINT IDS_BROKER_TITLE = 57344;     // "OV Vellora I/O Broker"

// Strings 130, 131, 133 to 135 and 145 to 147: names that programs register or start the broker
// with, the same in every language's table (a table begins with them).
#define IOB_NAME_STRINGS                                           \
    {IDS_OBEX_EVENT_MSG, "OVVelloraIOB-OBEXEventMsg"},             \
    {IDS_BUSSERVER_COMMAND, "/BusServer"},                         \
    {IDS_REGISTER_UTIL_MSG, "OVVelloraIOB-RegisterUtilMsg"},       \
    {IDS_CONFIG_UPDATE_MSG, "OVVelloraIOB-ConfigUpdateMsg"},       \
    {IDS_STATUS_UPDATE_MSG, "OVVelloraIOB-StatusUpdateMsg"},       \
    {IDS_USD_STARTUP_MSG, "OVVelloraIOB-USDStartupMsg"},           \
    {IDS_USD_COMMAND_MSG, "OVVelloraIOB-USDCommandMsg"},           \
    {IDS_USD_SHUTDOWN_MSG, "OVVelloraIOB-USDShutdownMsg"}

// The main window's menu (menu 128).
constexpr UINT IDS_MENU_FILE = 12800;            // "&File"
constexpr UINT IDS_MENU_IOCHECKER = 12801;       // "&Perform I/O port check"
constexpr UINT IDS_MENU_HIDE_WINDOW = 12802;     // "&Hide I/O Broker Window"
constexpr UINT IDS_MENU_EXIT = 12803;            // "E&xit"

// The tray icon's context menu (menu 104); its second item's text is IDS_COMM_ENABLE or
// IDS_COMM_DISABLE.
constexpr UINT IDS_MENU_OPEN_KUTIL = 10400;      // "Open OV Vellora Utility..."

// The fixed texts of the dialogs, which their views show: the buttons, then per dialog.
constexpr UINT IDS_BUTTON_OK = 10001;
constexpr UINT IDS_BUTTON_CANCEL = 10002;
constexpr UINT IDS_BUTTON_HELP = 10003;
constexpr UINT IDS_BUTTON_CLOSE = 10004;
constexpr UINT IDS_COMM_INIT_CAPTION = 13200;        // "Communication Initialization Error"
constexpr UINT IDS_COMM_INIT_CAUSES = 13201;         // "Probable causes:"
constexpr UINT IDS_COMM_INIT_OK = 13202;             // what OK does
constexpr UINT IDS_COMM_INIT_CANCEL = 13203;         // what Cancel does
constexpr UINT IDS_COMM_INIT_HELP = 13204;           // what Help does
constexpr UINT IDS_UNRECOVERABLE_CAPTION = 13900;    // "Unrecoverable Error"
constexpr UINT IDS_UNRECOVERABLE_TEXT = 13901;       // what happened and what to do
constexpr UINT IDS_IOCHECK_CAPTION = 13500;          // "I/O Port Status"
// Its tree: per port, the hardware and the still-image entry; the blanks align the values.
constexpr UINT IDS_IOCHECK_PORT = 13501;              // "Enumerated Port %d"
constexpr UINT IDS_IOCHECK_HARDWARE = 13502;          // "Hardware"
constexpr UINT IDS_IOCHECK_HW_NAME = 13503;           // "Name:          %s"
constexpr UINT IDS_IOCHECK_HW_TYPE = 13504;           // "Type:           %s"
constexpr UINT IDS_IOCHECK_HW_STATUS = 13505;         // "Status:         %s"
constexpr UINT IDS_IOCHECK_STI = 13506;               // "STI"
constexpr UINT IDS_IOCHECK_STI_CREATE_NAME = 13507;   // "CreateName:      %s"
constexpr UINT IDS_IOCHECK_STI_DEVICE_NAME = 13508;   // "DeviceName:     %s"
constexpr UINT IDS_IOCHECK_STI_STATUS = 13509;        // "Status:                %s"

// Icons: the tray's pictures of the port, the worst two also the error dialogs'.
constexpr UINT IDI_WAITING = 130;          // waiting for the appliance; the flashing's second picture
constexpr UINT IDI_DISABLED = 131;         // communication switched off
constexpr UINT IDI_PORT_ERROR = 132;       // the port cannot be used
constexpr UINT IDI_CONNECTED = 133;        // the appliance is connected
constexpr UINT IDI_NO_PORT = 136;          // no port set up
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

// The port status dialog (IDD 135): the tree of ports; its Close button is IDOK.
constexpr int IDC_IOCHECK_TREE = 1009;

// The class of the broker's main window, by which the still-image driver, the configuration
// utility and the firmware updater find it.
constexpr const char* IOB_WINDOW_CLASS = "OVVelloraIOB-Class";

// Messages to the broker's main window.
constexpr UINT WM_IOB_TRAY_CALLBACK = WM_USER + 100;    // the tray icon's clicks: icon id, mouse message
constexpr UINT WM_IOB_INIT_STACK = WM_USER + 150;       // the second half of the start-up
constexpr UINT WM_IOB_OPEN_KUTIL = WM_USER + 151;       // wParam: the HowToOpenKutil to open the utility with
constexpr UINT WM_IOB_STATE_CHANGED = WM_USER + 153;    // the port state machine wants its next step run
constexpr UINT WM_IOB_CANCEL_SESSION = WM_USER + 154;   // the user cancelled the transfer
constexpr UINT WM_IOB_INSTALLATION_CHANGED = WM_USER + 155;   // the program's folder changed and settled

// Commands (WM_COMMAND) of the main window's menu and of the tray icon's.
constexpr WORD ID_OPEN_KUTIL = 32772;            // tray: "Open OV Vellora Utility..."
constexpr WORD ID_IOCHECKER = 32773;             // main window: "&Perform I/O port check"
constexpr WORD ID_HIDE_WINDOW = 32774;           // main window: "&Hide I/O Broker Window"
constexpr WORD ID_ICON_TOGGLE_VISIBLE = 32775;   // no menu: shows or hides the tray icon
constexpr WORD ID_COMM_TOGGLE_ACTIVE = 40002;    // tray: enables or disables communication
constexpr WORD ID_APP_EXIT = 57665;              // main window: "E&xit"

// The hot key Ctrl+Shift+K, which shows the main window.
constexpr int IDHOT_SHOW_BROKER = 0xBFFF;

// The tray icon's flashing (750 ms) on the main window.
constexpr UINT_PTR IDT_ICON_FLASH_TIMER = 252;

// The broker's modes, by its command line; a second start hands its mode to the running broker
// in IOB_SECOND_INSTANCE_MSG (sent, wParam the mode), which answers what carrying it out gave.
enum class EIobCommand : WPARAM {
    None = 0,            // no recognised switch
    BusServer = 100,     // "/BusServer": run as the broker
    RegServer = 101,     // "/RegServer": write the registry defaults
    UnregServer = 102,   // "/UnregServer": delete the broker's settings
};
constexpr const char* IOB_SECOND_INSTANCE_MSG = "OVVelloraIOB-SecondInstanceMsg";
