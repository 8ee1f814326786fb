// The assistant's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "assistant/KAssistDlgResource.h"

ORV_STRING_TABLE({
    {IDS_ABOUT_MENU, "&Info über den OV Vellora Speicherassistenten ..."},
    {IDS_REFRESH_MENU, "&Aktualisieren"},
    {IDS_DELETE_QUESTION, "Möchten Sie das aktuelle Dokument wirklich löschen?"},
    // The title by which the store action and a second start find the running assistant: the same
    // in every language.
    {IDS_ASSIST_TITLE, "OV Vellora Save-to-File Assistant"},
    {IDS_DELETE_CAPTION, "Löschen bestätigen"},
    {IDS_POSITION, "%d von %d"},
    {IDS_DELETE_FAILED_TEXT, "Der Speicherassistent kann das aktuelle Dokument nicht löschen.\n"},
    {IDS_DELETE_FAILED_CAPTION, "Vorgang nicht möglich - Löschen fehlgeschlagen"},
    {IDS_UNABLE_TO_START, "Programmfehler - Start nicht möglich"},
    {IDS_BUTTON_SAVE_TO, "&Speichern unter ..."},
    {IDS_BUTTON_INFO, "&Info"},
    {IDS_BUTTON_DELETE, "&Löschen"},
    {IDS_BUTTON_CLOSE, "S&chließen"},
    {IDS_MENU_BUTTON, "Info über den Assistenten, Liste aktualisieren"},
    {IDS_READING, "Dokumente werden gelesen: %v von %m"},
});
