// The assistant's English texts: the string table of its program (and of its test programs). The
// German language library's table is in AssistStrings_de.cpp.
#include <orv/platform/StringTable.h>

#include "assistant/AssistResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

// Maps each IDS_ id to its English text. The German and French tables hold the same ids in the
// same order. The arguments for %d, %s, %lu and 0x%X come from code that is the same for every
// language, so each translation must keep the English entry's conversions in the same order. For
// example, IDS_POSITION receives the position counted from 1 and then the count, giving "2 of 5".
// AssistString reads an entry into a 1024-char buffer, so every text, the multi-page explanation
// being the longest, must stay below that size. IDS_DATE_TEMPLATE and IDS_REFRESH_MESSAGE read the
// same in all three tables. The two HELP_ macros add entries defined in the common help headers.
ORV_STRING_TABLE({
    {IDS_ABOUT_MENU, "&About OV Vellora Save-to-File Assistant ..."},
    {IDS_NAME_TEMPLATE, "OV Capture ###"},
    {IDS_SAVE_TO, "Save to ..."},
    {IDS_REFRESH_MENU, "&Refresh"},
    {IDS_DATE_TEMPLATE, "[Date] ###"},
    {IDS_SHELLEXEC_UNABLE, "Unable to complete operation"},
    {IDS_SHELLEXEC_MEMORY, "Out of memory/resources"},
    {IDS_SHELLEXEC_NOT_FOUND, "File not found:"},
    {IDS_SHELLEXEC_EXECUTABLE, "Unable to open executable"},
    {IDS_SHELLEXEC_ACCESS, "Access/Sharing Violation"},
    {IDS_SHELLEXEC_DDE, "DDE transaction failed"},
    HELP_SHELLEXEC_NO_OPENER_STRING,
    {IDS_DELETE_QUESTION, "Are you sure you want to delete the current document?"},
    {IDS_ASSIST_TITLE, "OV Vellora Save-to-File Assistant"},
    {IDS_DELETE_CAPTION, "Delete Confirmation"},
    {IDS_REFRESH_MESSAGE, "OVVelloraSTFA-RefreshDocListMsg"},
    {IDS_POSITION, "%d of %d"},
    {IDS_PROGRAM_ERROR, "Program Error"},
    {IDS_PROGRAM_ERROR_TEXT, "Components of the OV Vellora software solution are either missing or corrupt.  Please "
                             "re-install your OV Vellora software."},
    {IDS_REPLACE_QUESTION, "%s already exists.\r\nDo you want to replace it?"},
    {IDS_ERROR_CODE, "Error code: 0x%X"},
    {IDS_UNEXPECTED_TEXT, "The Save-to-File Assistant is unable to save the current document because of an "
                          "unexpected error.\r\n"},
    {IDS_UNEXPECTED_CAPTION, "Unable to Complete Operation - Unexpected Error"},
    {IDS_ACCESS_DENIED_TEXT, "The Save-to-File Assistant is unable to save the current document. Access to the file "
                             "or folder you selected was denied, or another program is using the file.\r\n"},
    {IDS_ACCESS_DENIED_CAPTION, "Unable to Complete Operation - Access Denied"},
    {IDS_DELETE_FAILED_TEXT, "The Save-to-File Assistant is unable to delete the current document.\n"},
    {IDS_DELETE_FAILED_CAPTION, "Unable to Complete Operation - Delete Failed"},
    {IDS_DISK_FULL_TEXT, "The Save-to-File Assistant is unable to save the current document. There is not enough "
                         "space on the disk you selected.\r\n"},
    {IDS_DISK_FULL_CAPTION, "Unable to Complete Operation - Disk Full"},
    {IDS_UNABLE_TO_START, "Program Error - Unable to Start"},
    {IDS_ABOUT_TEXT, "OV Vellora Save-to-File Assistant\r\nVersion %s"},
    {IDS_MULTI_PAGE_TEXT,
     "This document contains multiple pages.  The selected file type only supports one page per file.\r\n\r\nIf you "
     "continue, an individual file will be created for each page.  The filename for each page will be based on the "
     "name you specified with an appended indicator of the page order within the original document. \r\n\r\nFor "
     "example, \"OV Capture 032_1.TIF\".\r\n\r\nClick OK to continue, or Cancel to return to the Save to... dialog."},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Cancel"},
    {IDS_ABOUT_CAPTION, "About OV Vellora Save-to-File Assistant"},
    {IDS_SAVE_ONTO_SOURCE, "%s is the document being saved.\r\nChoose another name for the saved file."},
    {IDS_NAME_TOO_LONG, "The name is too long: shorten it to save the document."},
    {IDS_FOLDER_MOVED, "The folder %s was moved or replaced while the document was being saved.\r\nNothing was "
                       "saved, and the document stays in the list. Choose the folder again to save it."},
    {IDS_PAGE_REFUSED_CAPTION, "Unable to Complete Operation - Page Cannot Be Saved"},
    {IDS_PAGE_DAMAGED, "Page %d of the current document cannot be saved as %s: it is damaged, its image cannot be "
                       "decoded."},
    {IDS_PAGE_TOO_LARGE, "Page %d of the current document cannot be saved as %s: its image is larger than a page can "
                         "be."},
    {IDS_PAGE_FORM, "Page %d of the current document cannot be saved as %s: this file type cannot hold its image as "
                    "it was received."},
    {IDS_PAGE_OTHER_TYPES, "The document stays in the list. It can be saved as:%s"},
    {IDS_PAGE_NO_OTHER_TYPE, "The document stays in the list. No other file type can hold it either."},
    {IDS_INFO_CAPTION, "Document Information"},
    {IDS_INFO_NUMBER, "Document Number:"},
    {IDS_INFO_DATE, "Date Received:"},
    {IDS_INFO_PAGES, "Number of Pages:"},
    {IDS_UNPROCESSED_CAPTION, "Unprocessed Documents Remaining"},
    {IDS_UNPROCESSED_TEXT, "There are documents remaining in the Save-to-File Assistant."},
    {IDS_UNPROCESSED_GROUP, "What do you want to do?"},
    {IDS_UNPROCESSED_KEEP, "Keep documents to be processed later."},
    {IDS_UNPROCESSED_DELETE, "Delete remaining documents."},
    {IDS_UNPROCESSED_ALWAYS_KEEP, "Always keep documents. \r\nDon't show this dialog again."},
    {IDS_BUTTON_SAVE_TO, "&Save to ..."},
    {IDS_BUTTON_INFO, "&Info"},
    {IDS_BUTTON_DELETE, "&Delete"},
    {IDS_BUTTON_CLOSE, "&Close"},
    {IDS_MENU_BUTTON, "About the assistant, refresh the list"},
    {IDS_READING, "Reading documents ...\r\n%lu of %lu"},
    {IDS_UNREADABLE_ONE, "One queued document cannot be read and is not listed. It stays unchanged in the "
                         "folder:\r\n%s"},
    {IDS_UNREADABLE_MANY, "%d queued documents cannot be read and are not listed. They stay unchanged in the "
                          "folder:\r\n%s"},
    {IDS_SAVING, "Saving ..."},
    {IDS_ERROR_BOX_CAPTION, "Unable to Complete Operation -"},
    {IDS_MULTI_PAGE_CAPTION, "Saving Multi-Page Document to Single-Page Format"},
    {IDS_MULTI_PAGE_DONT_SHOW, "Don't show this dialog again."},
    HELP_CODE_MEANING_STRINGS,
});
