// The firmware updater's English texts: the program's own string table.
#include <orv/platform/StringTable.h>

#include "updater/UpdaterResource.h"

// Each entry pairs a string number with its text. The device-error range 17–23 and the status
// range 40–43 use bare numbers, because the header names only the first number of each range. A
// language library must carry the same numbers. The placeholders are %X for the status, %lu for
// the version parts and the file size, and two %s in the usage text, so the caller supplies the
// program's path twice. An "&" marks a button's access key. The figure 44 in the file texts is the
// header size that the file check works with.
ORV_STRING_TABLE({
    {IDS_UPDATE_SUCCESSFUL, "Update successful.\r\n\r\nClick Done to exit the updater."},
    {IDS_UPDATE_FAILED_CODE, "Update failed.\r\n\r\n(Error 0x%X)"},
    {IDS_DONE, "Done"},
    {IDS_TITLE, "OV Vellora Appliance Updater"},
    {IDS_STEP_WELCOME,
     "This program updates the operating system on your OV Vellora appliance.\r\n\r\nClick Next to continue."},
    {IDS_STEP_SEND_PAGES,
     "Send any captured pages in your OV Vellora appliance.  All pages in the appliance may be lost during the update "
     "process.\r\n\r\nMake sure that you have fully charged batteries in your OV Vellora appliance.\r\n\r\nClick Next "
     "to continue."},
    {IDS_STEP_CHOOSE_PORT,
     "Attach your OV Vellora appliance to the computer using the serial cable that came with your appliance.\r\n\r\n"
     "Select the serial port to which the appliance is connected.\r\n\r\nClick Next to continue."},
    {IDS_STEP_DOWNLOAD_MODE,
     "Turn off the OV Vellora appliance.  Then while pressing both the Send and Delete buttons, turn the appliance "
     "on.\r\n\r\nThe appliance displays a Downloading New Operating System graphic.\r\n\r\nClick Next to continue."},
    {IDS_STEP_READY, "Click Next to update the OV Vellora appliance operating system."},
    {IDS_INSTALLING, "Installing the new operating system into appliance memory ..."},
    {IDS_CANCELLED_WAITING,
     "Update cancelled while waiting for confirmation.\r\n\r\nCheck your appliance to determine if the update was "
     "successful."},
    {IDS_CANCELLED, "The update process has been cancelled.  Please turn off the OV Vellora appliance."},
    {IDS_CONNECTING, "Connecting ..."},
    {IDS_COPYING, "Copying the new operating system to the appliance ..."},
    {IDS_IN_PROGRESS, "Update in progress ..."},
    {17, "Update failed.\r\n\r\n(Rcvr Error)"},
    {18, "Update failed.\r\n\r\n(Framing Error)"},
    {19, "Update failed.\r\n\r\n(Parity Error)"},
    {20, "Update failed.\r\n\r\n(Overrun Error)"},
    {21, "Update failed.\r\n\r\n(CRC Error)"},
    {22, "Update failed.\r\n\r\n(Char Timeout Error)"},
    {23, "Update failed.\r\n\r\n(Flash Error)"},
    {IDS_INTERNAL_ERROR, "Update failed.\r\n\r\n(Internal Error)"},
    {IDS_IMAGE_ERROR, "Update failed.\r\n\r\n(Image Error)"},
    {IDS_SYNC_ERROR, "Update failed.\r\n\r\n(Synchronization Error)"},
    {IDS_POWERED_OFF, "Update failed.\r\n\r\n(Appliance powered off)"},
    {IDS_FILE_DOES_NOT_EXIST, "Update Failed.\r\n\r\n(The Specified File Does Not Exist)"},
    {IDS_NO_FILE, "Update Failed.\r\n\r\n(No Update File Specified)"},
    {IDS_UNEXPECTED_EXCEPTION, "Update Failed.\r\n\r\n(Unexpected Exception)"},
    {IDS_INVALID_COMMAND_LINE,
     "To update the operating system on your OV Vellora appliance, start the updater with the update "
     "file:\r\n\r\n%s FILE\r\n\r\nTo update at once through a serial port (ttyS0, ttyUSB0 ...), without the "
     "wizard's steps:\r\n\r\n%s /pt FILE PORT"},
    {40, "Update failed.\r\n\r\n(Program initialization error)"},
    {41, "Update failed.\r\n\r\n(The specified port is in use)"},
    {42, "Update failed.\r\n\r\n(The appliance did not respond)"},
    {43, "Update failed.\r\n\r\n(This utility is incompatible with the connected appliance)"},
    {IDS_VERSION_SAME,
     "The new operating system is the same as the operating system on your OV Vellora appliance.\r\n\r\nPress OK to "
     "continue."},
    {IDS_VERSION_OLDER,
     "The new operating system is older than the operating system on your OV Vellora appliance.\r\n\r\nPress OK to "
     "continue."},
    {IDS_NEW_VERSION, "New version %lu.%lu.%lu"},
    {IDS_UPDATING, "Updating the OV Vellora appliance operating system."},
    {IDS_FILE_ACCESS_DENIED, "Update Failed.\r\n\r\n(You Are Not Allowed To Read The Specified File)"},
    {IDS_FILE_UNREADABLE, "Update Failed.\r\n\r\n(The Specified File Cannot Be Read)"},
    {IDS_FILE_NOT_A_FILE, "Update Failed.\r\n\r\n(The Specified Name Is A Folder Or A Device, Not An Update File)"},
    {IDS_FILE_HEADER_CUT,
     "Update Failed.\r\n\r\n(The Specified File Is Too Short To Be An Update File)\r\n\r\nIt holds %lu "
     "bytes. An update file begins with a header of 44 bytes, followed by the new operating system."},
    {IDS_FILE_NO_IMAGE,
     "Update Failed.\r\n\r\n(The Specified File Holds No Operating System)\r\n\r\nIt holds the 44-byte "
     "header of an update file and nothing after it."},
    {IDS_FILE_TOO_LARGE,
     "Update Failed.\r\n\r\n(The Specified File Is Too Large To Be An Update File)\r\n\r\nAn update file "
     "is smaller than 4 GB."},
    {IDS_PORT_LABEL, "&Port:"},
    {IDS_BACK, "< &Back"},
    {IDS_NEXT, "&Next >"},
    {IDS_FINISH, "Finish"},
    {IDS_CANCEL, "Cancel"},
    {IDS_CLOSE, "Close"},
});
