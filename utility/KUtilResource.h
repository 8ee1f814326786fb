// Numbers of the configuration utility's resources: its strings (the program's string table, or
// its language library's), its icons and bitmaps, the controls of its pages and dialogs and the
// commands of its sheet's system menu.
#pragma once

#include <orv/platform/Types.h>

// Strings.
constexpr UINT IDS_MENU_ABOUT = 101;            // "&About OV Vellora Utility ..."
constexpr UINT IDS_KUTIL_CAPTION = 102;         // "OV Vellora Utility": the sheet's title
constexpr UINT IDS_MENU_SHOW_TRAY_ICON = 105;   // "Add &icon to the notification area"
constexpr UINT IDS_MENU_HIDE_TRAY_ICON = 106;   // "Remove &icon from the notification area"
constexpr UINT IDS_STATE_READY = 108;           // "%s ready\nWaiting for connection"
constexpr UINT IDS_OPEN_ITEM = 110;            // "Open Item": the tree pages' button on a closed book or a topic
constexpr UINT IDS_CLOSE_ITEM = 111;           // "Close Item": on an open book
constexpr UINT IDS_STATE_ERROR = 112;           // "%s error\nUnable to open port"
constexpr UINT IDS_STATE_DISABLED = 113;        // "%s disabled"
constexpr UINT IDS_STATE_ACTIVE = 114;          // "%s active\nTransfer in progress"
constexpr UINT IDS_INIT_INTRO = 115;           // what the setup wizard will ask
constexpr UINT IDS_PORT_BENEFITS = 116;         // what each kind of port is good for
constexpr UINT IDS_COMM_INTRO_STATUS = 117;     // "Check current status, or setup an I/O port ..."
constexpr UINT IDS_COMM_INTRO_SELECT = 118;     // "Select the I/O port your computer uses ..."
constexpr UINT IDS_DESC_ACTIVE = 121;           // a transfer is in progress
constexpr UINT IDS_DESC_IR_READY = 122;         // listening on the infrared port
constexpr UINT IDS_DESC_IR_DISABLED = 123;      // infrared set up, not listening
constexpr UINT IDS_DESC_IR_ERROR = 124;         // the infrared port cannot be had
constexpr UINT IDS_DESC_SERIAL_READY = 125;     // listening on the serial port
constexpr UINT IDS_DESC_SERIAL_DISABLED = 126;  // serial set up, not listening
constexpr UINT IDS_DESC_SERIAL_ERROR = 127;     // the serial port cannot be had
constexpr UINT IDS_BENEFITS_CAPTION = 130;      // "Benefits of I/O Options"
constexpr UINT IDS_SETTINGS_MODIFIED_MSG = 131; // "OVVelloraKUtil-SettingsModifiedMsg"
constexpr UINT IDS_RESET_INTRO = 133;          // the settings are incomplete: what the reset wizard will ask
constexpr UINT IDS_CAUSE_PORT_IN_USE = 137;    // the probable causes of "Port Configuration Error"
constexpr UINT IDS_CAUSE_NO_IRDA_DRIVERS = 138;
constexpr UINT IDS_CAUSE_INCOMPLETE_INSTALL = 139;
constexpr UINT IDS_CAUSE_IR_DISABLED = 140;
constexpr UINT IDS_CAUSE_NO_STI_ENTRY = 143;
constexpr UINT IDS_CAUSE_PORT_CONFIGURATION = 144;
constexpr UINT IDS_CAUSE_MODEM = 145;
constexpr UINT IDS_MENU_START_BROKER = 146;     // "S&tart OV Vellora communication software"
constexpr UINT IDS_SHELLEXEC_FIRST = 147;       // the launcher's six texts, 147 to 152 (HelpShellExecute.h)
constexpr UINT IDS_DESC_NOT_CONTACTED = 153;    // the utility cannot reach the broker
constexpr UINT IDS_DESC_SERIAL_CONFLICT = 154;  // another program holds the serial port
constexpr UINT IDS_STATE_SERIAL_CONFLICT = 155; // "%s error\nPort sharing conflict"
constexpr UINT IDS_STATE_IR_OFF = 156;          // "%s error\nIR is disabled"
constexpr UINT IDS_DESC_IR_OFF = 157;           // infrared is switched off
constexpr UINT IDS_CANNOT_OPEN_PORT = 158;      // "The OV Vellora software is unable to open the I/O port (%s)."
constexpr UINT IDS_STATUS_UNAVAILABLE = 159;    // "Status unavailable"
constexpr UINT IDS_NO_BROKER_CAPTION = 160;     // "Unable to establish communication"
constexpr UINT IDS_NO_BROKER_TEXT = 161;        // the broker started, but its window never appeared
constexpr UINT IDS_MENU_STOP_BROKER = 162;      // "S&top OV Vellora communication software"
constexpr UINT IDS_CURRENT_STATUS = 163;        // "Current Status"
constexpr UINT IDS_CAUSE_IR_SERVICE = 170;      // "- The infrared service is not running"
// Why infrared cannot be chosen, beside its radio button.
constexpr UINT IDS_IR_NO_SERVICE = 171;         // "Not available: the infrared service is not running"
constexpr UINT IDS_IR_SWITCHED_OFF = 172;       // "Not available: infrared is switched off"
constexpr UINT IDS_IR_NOT_AVAILABLE = 173;      // "Not available on this computer"

// The fixed texts of the pages and dialogs, which their views show.
constexpr UINT IDS_BUTTON_OK = 10001;
constexpr UINT IDS_BUTTON_CANCEL = 10002;
constexpr UINT IDS_BUTTON_BACK = 10003;
constexpr UINT IDS_BUTTON_NEXT = 10004;
constexpr UINT IDS_BUTTON_FINISH = 10005;
constexpr UINT IDS_MENU_BUTTON = 10006;          // the tip of the button that opens the system menu
constexpr UINT IDS_COMM_TITLE = 10800;           // "Communication": the page's tab
constexpr UINT IDS_COMM_INFRARED = 10801;        // "&Infrared (IR)"
constexpr UINT IDS_COMM_SERIAL = 10802;          // "&Serial on:"
constexpr UINT IDS_COMM_ADVANCED = 10803;        // "A&dvanced ..."
constexpr UINT IDS_COMM_ENABLE = 10804;          // "&Enable OV Vellora communication"
constexpr UINT IDS_COMM_PORT_GROUP = 10805;      // "Port Selection"
constexpr UINT IDS_COMM_ACTIVATION_GROUP = 10806;   // "OV Vellora Activation"
constexpr UINT IDS_COMM_CFG_ERR_CAPTION = 10807;    // "Port Configuration Error"
constexpr UINT IDS_ABOUT_CAPTION = 10808;        // "About OV Vellora Utility"
constexpr UINT IDS_ABOUT_TEXT = 10809;           // "OV Vellora Utility for the PC"
constexpr UINT IDS_CAPS_TITLE = 10900;           // "Receiving Documents": the page's tab
constexpr UINT IDS_CAPS_LABEL = 10901;           // "When &documents are received:"
constexpr UINT IDS_CAPS_INTRO = 10902;           // what the page is for
constexpr UINT IDS_ABOUT_NOTICE = 10810;         // the About box's notice line
constexpr UINT IDS_BUTTON_HELP = 10811;
constexpr UINT IDS_CFG_ERR_CAUSES = 10812;       // "Probable causes:"
constexpr UINT IDS_CFG_ERR_OK = 10813;           // "Click OK to continue your current setup."
constexpr UINT IDS_CFG_ERR_CANCEL = 10814;       // "Click Cancel to specify new settings."
constexpr UINT IDS_CFG_ERR_HELP = 10815;         // "Click Help for I/O troubleshooting assistance."
constexpr UINT IDS_TIPS_TITLE = 11000;           // "How Do I ...": the help topics page's tab
constexpr UINT IDS_TIPS_TEXT = 11001;            // "Double-click a topic to learn more ..."
constexpr UINT IDS_TREE_OPEN = 11002;            // "Open": the tree pages' button before a selection
constexpr UINT IDS_LINKS_TITLE = 11100;          // "Contacting OV": the links page's tab
constexpr UINT IDS_LINKS_TEXT = 11101;           // "Double-click a topic to find the latest information ..."
constexpr UINT IDS_INIT_INTRO_TITLE = 17300;     // "OV Vellora Settings"
constexpr UINT IDS_CONFIRM_TITLE = 17400;        // "To Change Settings Later ..."
constexpr UINT IDS_CONFIRM_TEXT = 17401;         // how to open the utility later
constexpr UINT IDS_RESET_INTRO_TITLE = 17500;    // "OV Vellora Setup"
// The reset wizard's choice for a cancel, on its first page: what the next login does.
constexpr UINT IDS_RESET_IF_CANCELLED = 17501;   // "If you cancel the setup now:"
constexpr UINT IDS_RESET_ASK_AGAIN = 17502;      // "&Ask again at the next login"
constexpr UINT IDS_RESET_NO_AUTOSTART = 17503;   // "&Do not start ... at login"
constexpr UINT IDS_RESET_AUTOSTART_NOTE = 17504; // choosing a port later starts it at login again
constexpr UINT IDS_ADV_CAPTION = 17200;          // "Advanced Serial Options"
constexpr UINT IDS_ADV_HINT = 17201;             // when to change the rate
constexpr UINT IDS_ADV_GROUP = 17202;            // "Maximum Data Transfer Rate"
constexpr UINT IDS_ADV_FASTER = 17203;           // "Faster transfers"
constexpr UINT IDS_ADV_COMPATIBLE = 17204;       // "More compatible with older systems"
constexpr UINT IDS_ADV_115K = 17205;             // "115K BAUD"
constexpr UINT IDS_ADV_38K = 17206;              // "38.4K BAUD"
constexpr UINT IDS_ADV_9600 = 17207;             // "9600 BAUD"

// Icons.
constexpr UINT IDI_KUTIL = 128;              // the program's
constexpr UINT IDI_STATE_READY = 129;        // listening for the appliance
constexpr UINT IDI_STATE_ACTIVE = 130;       // a transfer is in progress
constexpr UINT IDI_STATE_ERROR = 131;        // the port cannot be had
constexpr UINT IDI_STATE_DISABLED = 133;     // communication is off
constexpr UINT IDI_PORT_INFRARED = 166;      // the chosen kind of port
constexpr UINT IDI_PORT_SERIAL = 167;
constexpr UINT IDI_PORT_NONE = 187;          // no kind chosen yet
constexpr UINT IDI_STATE_UNAVAILABLE = 189;  // the broker has not told its state
constexpr UINT IDI_STATE_CONFLICT = 194;     // the port is shared, or infrared is off

// Bitmaps, magenta (0xFF00FF) where the background shows.
constexpr UINT IDB_SHEET = 174;   // the sheet's, in its lower left corner
constexpr UINT IDB_INIT_INTRO = 186;   // the setup wizard's first page's picture
constexpr UINT IDB_WIZARD = 190;  // the reset wizard's first page's and the confirmation page's
constexpr UINT IDB_COMM = 191;    // the communication page's, at its top left
constexpr UINT IDB_CAPS = 192;    // the receiving-documents page's, at its top left
constexpr UINT IDB_TIPS = 193;    // the help topics page's
constexpr UINT IDB_LINKS = 194;   // the links page's

// The tree pages' images, white (0xFFFFFF) where the background shows, in their image lists'
// order: closed book, open book, then a topic (help topics) or a link and a document (links).
constexpr UINT IDB_BOOK_CLOSED = 152;
constexpr UINT IDB_BOOK_OPEN = 153;
constexpr UINT IDB_TOPIC = 154;
constexpr UINT IDB_LINK = 156;
constexpr UINT IDB_DOCUMENT = 157;

// The communication page (template 108).
constexpr int IDC_COMM_INFRARED = 1000;      // radio button
constexpr int IDC_COMM_INFRARED_REASON = 1093;   // static: why infrared cannot be chosen; hidden when it can
constexpr int IDC_COMM_SERIAL = 1001;        // radio button
constexpr int IDC_COMM_PORTS = 1003;         // combo box of the serial ports
constexpr int IDC_COMM_ENABLE = 1007;        // check box
constexpr int IDC_COMM_STATUS_GROUP = 1028;  // "Current Status" or "Benefits of I/O Options"
constexpr int IDC_COMM_STATE_LINE = 1029;    // static: the short state line
constexpr int IDC_COMM_PICTURE = 1049;       // icon of the chosen kind of port
constexpr int IDC_COMM_ADVANCED = 1050;      // button
constexpr int IDC_COMM_DESCRIPTION = 1051;   // read-only edit: the state's long description
constexpr int IDC_COMM_BENEFITS = 1052;      // read-only edit: what each kind of port is good for
constexpr int IDC_COMM_STATE_ICON = 1053;
constexpr int IDC_COMM_INTRO = 1063;         // static: the page's introduction line
constexpr int IDC_COMM_PORT_GROUP = 1065;    // "Port Selection"
constexpr int IDC_COMM_ACTIVATION_GROUP = 1066;   // "OV Vellora Activation"
constexpr int IDC_COMM_PAGE_PICTURE = 1067;  // where bitmap IDB_COMM is drawn

// The receiving-documents page (template 109).
constexpr int IDC_CAPS_PLUGINS = 1010;       // combo box of the action plug-ins
constexpr int IDC_CAPS_PANEL_PLACE = 1059;   // where the settings panels go; hidden
constexpr int IDC_CAPS_PICTURE = 1068;       // where bitmap IDB_CAPS is drawn
constexpr int IDC_CAPS_INTRO = 1069;
constexpr int IDC_CAPS_LABEL = 1070;

// The "Advanced Serial Options" dialog (template 172).
constexpr int IDC_ADV_RATE = 1005;           // track bar, positions 0 (115200) to 2 (9600)
constexpr int IDC_ADV_HINT = 1082;
constexpr int IDC_ADV_GROUP = 1083;
constexpr int IDC_ADV_FASTER = 1084;
constexpr int IDC_ADV_COMPATIBLE = 1085;
constexpr int IDC_ADV_115K = 1086;
constexpr int IDC_ADV_38K = 1087;
constexpr int IDC_ADV_9600 = 1088;

// The About box (template 100).
constexpr int IDC_ABOUT_ICON = 1075;
constexpr int IDC_ABOUT_TEXT = 1076;         // "OV Vellora Utility for the PC"
constexpr int IDC_ABOUT_NOTICE = 1077;
constexpr int IDC_ABOUT_VERSION = 1092;      // the product version

// "Port Configuration Error" (template 132).
constexpr int IDC_CFG_ERR_HELP = 1001;       // button
constexpr int IDC_CFG_ERR_CAUSES = 1002;     // list box of the probable causes
constexpr int IDC_CFG_ERR_SENTENCE = 1091;   // the port that cannot be opened

// The help topics page (template 110) and the links page (template 111).
constexpr int IDC_TIPS_TREE = 1018;
constexpr int IDC_TIPS_OPEN = 1019;          // button "Open" / "Open Item" / "Close Item"
constexpr int IDC_TIPS_PICTURE = 1071;       // where bitmap IDB_TIPS is drawn
constexpr int IDC_TIPS_TEXT = 1072;
constexpr int IDC_LINKS_TREE = 1020;
constexpr int IDC_LINKS_OPEN = 1021;
constexpr int IDC_LINKS_PICTURE = 1073;      // where bitmap IDB_LINKS is drawn
constexpr int IDC_LINKS_TEXT = 1074;

// The wizards' pages (templates 173, 174, 175).
constexpr int IDC_INIT_INTRO_TEXT = 1062;
constexpr int IDC_CONFIRM_TEXT = 1064;
constexpr int IDC_RESET_INTRO_TEXT = 1089;
constexpr int IDC_CONFIRM_PICTURE = 1090;    // where bitmap IDB_WIZARD is drawn
constexpr int IDC_RESET_ASK_AGAIN = 1094;     // radio: the next login asks again
constexpr int IDC_RESET_NO_AUTOSTART = 1095;  // radio: the broker does not start at login

// The sheet's own controls beside its buttons: its system menu's button and its bitmap.
constexpr int IDC_SHEET_MENU = 1200;
constexpr int IDC_SHEET_PICTURE = 1201;

// The commands of the sheet's system menu; the low four bits are the window system's.
constexpr UINT IDM_ABOUTBOX = 0x10;
constexpr UINT IDM_START_BROKER = 0x20;
constexpr UINT IDM_STOP_BROKER = 0x30;
constexpr UINT IDM_SHOW_TRAY_ICON = 0x40;
constexpr UINT IDM_HIDE_TRAY_ICON = 0x50;
