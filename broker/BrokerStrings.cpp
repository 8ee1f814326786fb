// The broker's English texts, the launcher's (HelpShellExecute.h) among them: the string table of
// its program (and of its test programs). The German language library's table is in
// BrokerStrings_de.cpp.
#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

// Each braced entry pairs a resource ID with its text, and the bare macro names are entries from
// the included headers. Texts are read into a 512-char buffer, so each must fit there at its
// encoded byte size with its terminator. BrokerFormat fills slots strictly in order and accepts
// only %d with an int, %x with a DWORD, %s with a string_view, and %%. So every translation must
// keep each text's specifiers in the same count and order: IDS_DOCUMENT_PAGE takes four int
// arguments, and each of the two %s in IDS_OCR_NO_LANGUAGE_DATA takes its own argument.
ORV_STRING_TABLE({
    IOB_NAME_STRINGS,
    {IDS_COMM_ENABLE, "Enable OV Vellora communication"},
    {IDS_COMM_DISABLE, "Disable OV Vellora communication"},
    {IDS_TIP_WAITING, "waiting for connection"},
    {IDS_TIP_CONNECTED, "connection active"},
    {IDS_TIP_DISABLED, "communication disabled"},
    {IDS_TIP_PORT_ERROR, "port error"},
    {IDS_TIP_PREFIX, "OV Vellora - %s; "},
    {IDS_TIP_SHARING_CONFLICT, "port sharing conflict"},
    {IDS_TIP_IR_DISABLED, "IR port disabled"},
    {IDS_TIP_NO_PORT, "no current port"},
    {IDS_CONNECTING, "Connecting ..."},
    {IDS_RECEIVING, "Receiving ..."},
    {IDS_ERROR_CODE, "Error Code (0x%x)"},
    {IDS_CAUSE_PORT_IN_USE, "- Port in use by another program, or your user may not open it (dialout group)"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- Infrared (IrDA) support is not installed"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- OV Vellora software installation is incomplete"},
    {IDS_CAUSE_IR_DISABLED, "- Infrared is switched off"},
    {IDS_CAUSE_NO_STI_ENTRY, "- No OV Vellora device entry for the port"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- The port is missing or does not work (is a USB adapter unplugged?)"},
    {IDS_SHELLEXEC_UNABLE, "Unable to complete operation"},
    {IDS_SHELLEXEC_MEMORY, "Out of memory/resources"},
    {IDS_SHELLEXEC_NOT_FOUND, "File not found:"},
    {IDS_SHELLEXEC_EXECUTABLE, "Unable to open executable"},
    {IDS_SHELLEXEC_ACCESS, "Access/Sharing Violation"},
    {IDS_SHELLEXEC_DDE, "DDE transaction failed"},
    HELP_SHELLEXEC_NO_OPENER_STRING,
    {IDS_CANNOT_OPEN_PORT, "The OV Vellora software is unable to open the I/O port (%s)."},
    {IDS_TERMINATED_NOT_RESPONDING, "Connection Terminated - Host Not Responding"},
    {IDS_TERMINATED_INVALID_DATA, "Connection Terminated - Invalid Data"},
    {IDS_TERMINATED_UNEXPECTED, "Connection Terminated - Unexpected Error"},
    {IDS_TERMINATED_CONFIGURATION, "Connection Terminated - Configuration Error"},
    {IDS_TERMINATED_DISK_FULL, "Connection Terminated - Disk Full"},
    {IDS_TERMINATED_CANNOT_CREATE, "Connection Terminated - Unable to Create File"},
    {IDS_TERMINATED_INVALID_DATA_TEXT,
     "Invalid information was received from the OV Vellora appliance.  Restart the appliance, then send the "
     "document again."},
    {IDS_TERMINATED_NOT_RESPONDING_TEXT,
     "The OV Vellora appliance has stopped responding.  Check the serial cable or infrared path, then send the "
     "document again."},
    {IDS_TERMINATED_CONFIGURATION_TEXT,
     "The OV Vellora software is unable to accept documents from the OV Vellora appliance.  Check the Receiving "
     "Documents configuration tab in the OV Vellora Utility."},
    {IDS_TERMINATED_DISK_FULL_TEXT,
     "The destination for documents received from the OV Vellora appliance is full.  Delete unused files, or use "
     "the OV Vellora Utility to select a different destination."},
    {IDS_TERMINATED_CANNOT_CREATE_TEXT,
     "The OV Vellora software is unable to create a file in the specified destination.  Ensure that you have write "
     "access, or use the OV Vellora Utility to select a different destination for received files."},
    {IDS_TERMINATED_UNEXPECTED_TEXT,
     "An unexpected error has occurred.  The connection to the OV Vellora appliance has been terminated."},
    {IDS_CAUSE_MODEM, "- A modem program may be using the port"},
    {IDS_CAUSE_IR_SERVICE, "- The infrared service is not running"},
    {IDS_DOCUMENT_PAGE, "Document %d of %d; Page %d of %d"},
    {IDS_TO, "To: "},
    {IDS_TIP_RECOGNISING, "Recognising text: document %d of %d, page %d of %d"},
    {IDS_OCR_NO_LANGUAGE_DATA, "The language data for %s is not installed. Install %s to have the documents "
                               "received afterwards made searchable."},
    {IDS_OCR_LANGUAGE_DATA, "The data of its languages was not installed. Install it to have the documents "
                            "received afterwards made searchable."},
    {IDS_OCR_DISK_FULL, "The disk is full. Free some room on it: the text is added after the next session, or "
                        "when the I/O Broker next starts."},
    {IDS_OCR_LANGUAGE_ENG, "English"},
    {IDS_OCR_LANGUAGE_DEU, "German"},
    {IDS_OCR_LANGUAGE_FRA, "French"},
    {IDS_OCR_DOCUMENT, "“%s” in %s stays without searchable text."},
    {IDS_OCR_NOT_WRITABLE, "The folder does not let the document be replaced. Allow writing in the folder: the "
                           "text is added after the next session, or when the I/O Broker next starts."},
    {IDS_OCR_PAGE_TOO_LARGE, "A page is too large for text recognition. The document stays as it was saved; pages "
                             "captured at a lower resolution can be made searchable."},
    {IDS_OCR_UNREADABLE, "The file cannot be read: it is damaged, or was not made by OV Vellora. It stays as it "
                         "is; open it to check it."},
    {IDS_OCR_FAILED, "Text recognition failed (its log says why). The document stays as it was saved; should "
                     "this happen again, reinstall the text recognition packages (tesseract-ocr)."},
    {IDS_OCR_MORE, "%d more documents stay without searchable text; the log of text recognition names "
                   "them."},
    {IDS_INSTALLATION_GONE, "OV Vellora was removed from this computer while the I/O Broker ran. The I/O Broker "
                            "ends now and receives no more documents."},
    {IDS_MENU_FILE, "&File"},
    {IDS_MENU_IOCHECKER, "&Perform I/O port check"},
    {IDS_MENU_HIDE_WINDOW, "&Hide I/O Broker Window"},
    {IDS_MENU_EXIT, "E&xit"},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Cancel"},
    {IDS_BUTTON_HELP, "&Help"},
    {IDS_COMM_INIT_CAPTION, "Communication Initialization Error"},
    {IDS_COMM_INIT_CAUSES, "Probable causes:"},
    {IDS_COMM_INIT_OK, "Click OK to continue your current setup.  \r\nNOTE: The software will be disabled."},
    {IDS_COMM_INIT_CANCEL, "Click Cancel to open the OV Vellora Utility and specify new settings."},
    {IDS_COMM_INIT_HELP, "Click Help for I/O troubleshooting assistance."},
    {IDS_UNRECOVERABLE_CAPTION, "Unrecoverable Error"},
    {IDS_UNRECOVERABLE_TEXT,
     "The OV Vellora communication software has experienced an unrecoverable error and has stopped.  To start it "
     "again, open OV Vellora Utility in the applications menu and choose \"Start OV Vellora communication software\" "
     "in its menu, or log out and log in again.\r\n\r\nIf the problem persists, reinstall the OV Vellora software."},
    {IDS_BROKER_TITLE, "OV Vellora I/O Broker"},
    {IDS_MENU_OPEN_KUTIL, "Open OV Vellora Utility..."},
    {IDS_BUTTON_CLOSE, "Close"},
    {IDS_IOCHECK_CAPTION, "I/O Port Status"},
    {IDS_IOCHECK_PORT, "Enumerated Port %d"},
    {IDS_IOCHECK_HARDWARE, "Hardware"},
    {IDS_IOCHECK_HW_NAME, "Name:          %s"},
    {IDS_IOCHECK_HW_TYPE, "Type:           %s"},
    {IDS_IOCHECK_HW_STATUS, "Status:         %s"},
    {IDS_IOCHECK_STI, "STI"},
    {IDS_IOCHECK_STI_CREATE_NAME, "CreateName:      %s"},
    {IDS_IOCHECK_STI_DEVICE_NAME, "DeviceName:     %s"},
    {IDS_IOCHECK_STI_STATUS, "Status:                %s"},
    HELP_CODE_MEANING_STRINGS,
});
