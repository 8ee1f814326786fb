// The utility's English texts, the launcher's (HelpShellExecute.h) among them: the string table of
// its program (and of its test programs). The tables of its German and French language libraries
// are in KUtilStrings_de.cpp and KUtilStrings_fr.cpp.
#include <orv/platform/StringTable.h>

#include "common/HelpShellExecute.h"
#include "utility/KUtilResource.h"

// Each entry pairs a resource ID with its English text. An "&" marks the letter that follows as
// the access key of a menu item or button, so "&Next >" gives the key N. Each text with "%s" takes
// exactly one string. For example, formatting IDS_STATE_READY with "IR" gives "IR ready", then
// "Waiting for connection" on a second line. IDS_SHELLEXEC_FIRST to IDS_SHELLEXEC_FIRST + 5 are
// six consecutive IDs for the launcher's messages, and HELP_SHELLEXEC_NO_OPENER_STRING adds one
// more entry from HelpShellExecute.h. IDS_SETTINGS_MODIFIED_MSG holds the same untranslated string
// in all three tables.
ORV_STRING_TABLE({
    {IDS_MENU_ABOUT, "&About OV Vellora Utility ..."},
    {IDS_KUTIL_CAPTION, "OV Vellora Utility"},
    {IDS_MENU_SHOW_TRAY_ICON, "Add &icon to the notification area"},
    {IDS_MENU_HIDE_TRAY_ICON, "Remove &icon from the notification area"},
    {IDS_STATE_READY, "%s ready\nWaiting for connection"},
    {IDS_OPEN_ITEM, "Open Item"},
    {IDS_CLOSE_ITEM, "Close Item"},
    {IDS_STATE_ERROR, "%s error\nUnable to open port"},
    {IDS_STATE_DISABLED, "%s disabled"},
    {IDS_STATE_ACTIVE, "%s active\nTransfer in progress"},
    {IDS_INIT_INTRO,
     "Setup now requires you to do the following:\n\n  - Select the I/O port your computer uses to communicate with\n    "
     "the OV Vellora appliance.\n\n  - Select a handling process for documents received from\n    the OV Vellora "
     "appliance."},
    {IDS_PORT_BENEFITS,
     "Infrared (IR):\r\n  - Faster data transfers\r\n  - No cables required\r\n\r\nSerial:\r\n  - Available on most "
     "systems\r\n\r\nNOTE: Always disconnect the Vellora appliance from the serial cable whenever capturing or viewing "
     "pages."},
    {IDS_COMM_INTRO_STATUS, "Check current status, or set up an I/O port to communicate with your OV Vellora appliance."},
    {IDS_COMM_INTRO_SELECT,
     "Select the I/O port your computer uses to communicate\r\nwith the OV Vellora appliance.  (You must select a port "
     "to continue)"},
    {IDS_DESC_ACTIVE, "The OV Vellora appliance is connected to your computer and the data transfer is in progress."},
    {IDS_DESC_IR_READY,
     "Your computer is waiting (listening) for a connection to the IR port from an OV Vellora appliance. An OV Vellora "
     "appliance is not currently detected.\r\n\r\nBefore sending pages, verify that the IR port on the receiving "
     "computer has been enabled, the OV Vellora appliance is turned on, and is within 1 meter (3 ft.) of the receiving "
     "device."},
    {IDS_DESC_IR_DISABLED,
     "The computer is set up for infrared (IR) communication, but is not listening for OV Vellora "
     "connections.\r\n\r\nTo activate the OV Vellora software, check the box labeled \"Enable OV Vellora "
     "Communication\" and then click OK."},
    {IDS_DESC_IR_ERROR,
     "The OV Vellora PC software is unable to acquire access to the infrared port.\r\n\r\nCheck that infrared is "
     "switched on and that the infrared stand-in service runs on this computer.\r\n\r\nWhen you believe that the "
     "error has been corrected, reactivate the OV Vellora software by clicking the box labeled \"Enable OV Vellora "
     "Communication\" and then click OK."},
    {IDS_DESC_SERIAL_READY,
     "Your computer is waiting (listening) for a connection to the serial port from an OV Vellora appliance. An OV "
     "Vellora appliance is not currently detected.\r\n\r\nBefore sending pages, verify that the serial cable is firmly "
     "connected to both the OV Vellora appliance and the computer, and that both are turned on.\r\n\r\nNOTE: Always "
     "disconnect the Vellora appliance from the serial cable whenever capturing or viewing pages."},
    {IDS_DESC_SERIAL_DISABLED,
     "The computer is set up for Serial communication, but is not listening for OV Vellora connections.\r\n\r\nTo "
     "activate the OV Vellora software, check the box labeled \"Enable OV Vellora Communication\" and then click OK."},
    {IDS_DESC_SERIAL_ERROR,
     "The OV Vellora PC software is unable to acquire access to the selected port.\r\n\r\nCheck that the port is "
     "still there (a USB serial adapter may have been unplugged) and that your user may open it: serial ports belong "
     "to the dialout group.\r\n\r\nWhen you believe that the error has been corrected, reactivate the OV Vellora "
     "software by clicking the box labeled \"Enable OV Vellora Communication\" and then click OK."},
    {IDS_BENEFITS_CAPTION, "Benefits of I/O Options"},
    {IDS_SETTINGS_MODIFIED_MSG, "OVVelloraKUtil-SettingsModifiedMsg"},
    {IDS_RESET_INTRO,
     "The OV Vellora software configuration is incomplete.  Use this wizard to do the following:\n\n  - Select the I/O "
     "port your computer uses to communicate with\n    the OV Vellora appliance.\n\n  - Select a handling process for "
     "documents received from\n    the OV Vellora appliance."},
    {IDS_CAUSE_PORT_IN_USE, "- Port in use by another program, or your user may not open it (dialout group)"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- Infrared (IrDA) support is not installed"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- OV Vellora software installation is incomplete"},
    {IDS_CAUSE_IR_DISABLED, "- Infrared is switched off"},
    {IDS_CAUSE_NO_STI_ENTRY, "- No OV Vellora device entry for the port"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- The port is missing or does not work (is a USB adapter unplugged?)"},
    {IDS_CAUSE_MODEM, "- A modem program may be using the port"},
    {IDS_MENU_START_BROKER, "S&tart OV Vellora communication software"},
    {IDS_SHELLEXEC_FIRST, "Unable to complete operation"},
    {IDS_SHELLEXEC_FIRST + 1, "Out of memory/resources"},
    {IDS_SHELLEXEC_FIRST + 2, "File not found:"},
    {IDS_SHELLEXEC_FIRST + 3, "Unable to open executable"},
    {IDS_SHELLEXEC_FIRST + 4, "Access/Sharing Violation"},
    {IDS_SHELLEXEC_FIRST + 5, "DDE transaction failed"},
    HELP_SHELLEXEC_NO_OPENER_STRING,
    {IDS_DESC_NOT_CONTACTED,
     "The OV Vellora Utility is unable to contact the OV Vellora communication software.\r\n\r\nClick the menu "
     "button at the bottom left of this window and then select \"Start OV Vellora communication software\"."},
    {IDS_DESC_SERIAL_CONFLICT,
     "The OV Vellora PC software is unable to acquire access to the selected serial port.\r\n\r\nCheck to see if "
     "another active program is using the same port, and whether your user may open it: serial ports belong to the "
     "dialout group.\r\n\r\nWhen you believe that the conflict has been cleared, reactivate the OV Vellora software "
     "by clicking the box labeled \"Enable OV Vellora Communication\" and then click OK."},
    {IDS_STATE_SERIAL_CONFLICT, "%s error\nPort sharing conflict"},
    {IDS_STATE_IR_OFF, "%s error\nIR is disabled"},
    {IDS_DESC_IR_OFF,
     "The OV Vellora PC software is unable to listen for connections because infrared has been switched off on this "
     "computer.\r\n\r\nSwitch infrared on again, then reactivate the OV Vellora software by clicking the box labeled "
     "\"Enable OV Vellora Communication\" and then click OK."},
    {IDS_CANNOT_OPEN_PORT, "The OV Vellora software is unable to open the I/O port (%s)."},
    {IDS_STATUS_UNAVAILABLE, "Status unavailable"},
    {IDS_NO_BROKER_CAPTION, "Unable to establish communication"},
    {IDS_NO_BROKER_TEXT, "The OV Vellora Utility cannot communicate with the OV Vellora communication software."},
    {IDS_MENU_STOP_BROKER, "S&top OV Vellora communication software"},
    {IDS_CURRENT_STATUS, "Current Status"},
    {IDS_CAUSE_IR_SERVICE, "- The infrared service is not running"},
    {IDS_IR_NO_SERVICE, "Not available: the infrared service is not running"},
    {IDS_IR_SWITCHED_OFF, "Not available: infrared is switched off"},
    {IDS_IR_NOT_AVAILABLE, "Not available on this computer"},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Cancel"},
    {IDS_BUTTON_BACK, "< &Back"},
    {IDS_BUTTON_NEXT, "&Next >"},
    {IDS_BUTTON_FINISH, "Finish"},
    {IDS_MENU_BUTTON, "OV Vellora Utility menu"},
    {IDS_COMM_TITLE, "Communication"},
    {IDS_COMM_INFRARED, "&Infrared (IR)"},
    {IDS_COMM_SERIAL, "&Serial on:"},
    {IDS_COMM_ADVANCED, "A&dvanced ..."},
    {IDS_COMM_ENABLE, "&Enable OV Vellora communication"},
    {IDS_COMM_PORT_GROUP, "Port Selection"},
    {IDS_COMM_ACTIVATION_GROUP, "OV Vellora Activation"},
    {IDS_COMM_CFG_ERR_CAPTION, "Port Configuration Error"},
    {IDS_ABOUT_CAPTION, "About OV Vellora Utility"},
    {IDS_ABOUT_TEXT, "OV Vellora Utility for the PC"},
    {IDS_CAPS_TITLE, "Receiving Documents"},
    {IDS_CAPS_LABEL, "When &documents are received:"},
    {IDS_CAPS_INTRO, "Select a handling process for documents received from the OV Vellora appliance."},
    {IDS_ABOUT_NOTICE, "Sets up how your computer receives the pages of your OV Vellora appliance."},
    {IDS_BUTTON_HELP, "&Help"},
    {IDS_CFG_ERR_CAUSES, "Probable causes:"},
    {IDS_CFG_ERR_OK, "Click OK to continue your current setup."},
    {IDS_CFG_ERR_CANCEL, "Click Cancel to specify new settings."},
    {IDS_CFG_ERR_HELP, "Click Help for I/O troubleshooting assistance."},
    {IDS_TIPS_TITLE, "How Do I ..."},
    {IDS_TIPS_TEXT, "Double-click a topic to learn more about your \r\nOV Vellora appliance"},
    {IDS_TREE_OPEN, "Open"},
    {IDS_LINKS_TITLE, "Contacting OV"},
    {IDS_LINKS_TEXT,
     "Double-click a topic to find the latest information and upgrades for your OV Vellora appliance."},
    {IDS_INIT_INTRO_TITLE, "OV Vellora Settings"},
    {IDS_CONFIRM_TITLE, "To Change Settings Later ..."},
    {IDS_CONFIRM_TEXT,
     "You can change the settings you just made by opening the OV Vellora Utility.\r\n\r\nTo open the utility, click "
     "the OV Vellora icon in the notification area, or choose OV Vellora Utility in the applications menu."},
    {IDS_RESET_INTRO_TITLE, "OV Vellora Setup"},
    {IDS_RESET_IF_CANCELLED, "If you cancel the setup now:"},
    {IDS_RESET_ASK_AGAIN, "&Ask again at the next login"},
    {IDS_RESET_NO_AUTOSTART, "&Do not start the OV Vellora communication software at login"},
    {IDS_RESET_AUTOSTART_NOTE, "Choosing a port in the OV Vellora Utility later starts it at login again."},
    {IDS_ADV_CAPTION, "Advanced Serial Options"},
    {IDS_ADV_HINT,
     "Change this setting only if you experience communication difficulties with your OV Vellora appliance."},
    {IDS_ADV_GROUP, "Maximum Data Transfer Rate"},
    {IDS_ADV_FASTER, "Faster transfers"},
    {IDS_ADV_COMPATIBLE, "More compatible with older systems"},
    {IDS_ADV_115K, "115K BAUD"},
    {IDS_ADV_38K, "38.4K BAUD"},
    {IDS_ADV_9600, "9600 BAUD"},
});
