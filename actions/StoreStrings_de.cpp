// The store action's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/StoreResource.h"
#include "common/HelpShellExecute.h"

ORV_STRING_TABLE({
    {IDS_STORE_DESCRIPTION, "Speicherassistent öffnen"},
    // The queue's folder and extension and the assistant's switch: the same in every language.
    {IDS_STORE_QUEUE_FOLDER, "STFADocs"},
    {IDS_STORE_EXTENSION, "KTF"},
    {IDS_STORE_VIEW_MOST_RECENT, "/ViewMostRecent"},
    {IDS_STORE_QUEUE_NOT_YOURS, "Die Dokumente wurden nicht empfangen: Der Speicherassistent bewahrt sie im Ordner %s "
                                "auf, der nicht Ihnen gehört."},
    {IDS_STORE_BAD_EXTENSION, "Die Dokumente wurden nicht empfangen: Die Dateiendung „%s“ ist nicht verwendbar. "
                              "Erlaubt sind höchstens 3 Zeichen, ohne „/“, Zeilenumbrüche oder andere Steuerzeichen "
                              "(„\uFFFD“ markiert ungültigen Text)."},
    {IDS_STORE_GROUP, "Interaktiv in Datei speichern"},
    {IDS_STORE_TEXT, "Im Speicherassistenten legen Sie für jedes Dokument fest, wie und wohin es gespeichert wird."},
    {IDS_STORE_OPEN_NOW, "Jetzt öffnen"},
    // The launcher's texts, told when the panel's help page cannot be opened.
    HELP_SHELLEXEC_STRINGS_DE,
});
