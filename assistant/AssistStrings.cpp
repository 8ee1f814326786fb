// The assistant's English texts: the string table of its program (and of its test programs). The
// German language library's table is in AssistStrings_de.cpp.
#include <orv/platform/StringTable.h>

#include "assistant/KAssistDlgResource.h"

ORV_STRING_TABLE({
    {IDS_ABOUT_MENU, "&About OV Vellora Save-to-File Assistant ..."},
    {IDS_REFRESH_MENU, "&Refresh"},
    {IDS_DELETE_QUESTION, "Are you sure you want to delete the current document?"},
    {IDS_ASSIST_TITLE, "OV Vellora Save-to-File Assistant"},
    {IDS_DELETE_CAPTION, "Delete Confirmation"},
    {IDS_POSITION, "%d of %d"},
    {IDS_DELETE_FAILED_TEXT, "The Save-to-File Assistant is unable to delete the current document.\n"},
    {IDS_DELETE_FAILED_CAPTION, "Unable to Complete Operation - Delete Failed"},
    {IDS_UNABLE_TO_START, "Program Error - Unable to Start"},
    {IDS_BUTTON_SAVE_TO, "&Save to ..."},
    {IDS_BUTTON_INFO, "&Info"},
    {IDS_BUTTON_DELETE, "&Delete"},
    {IDS_BUTTON_CLOSE, "&Close"},
    {IDS_MENU_BUTTON, "About the assistant, refresh the list"},
    {IDS_READING, "Reading documents: %v of %m"},
});
