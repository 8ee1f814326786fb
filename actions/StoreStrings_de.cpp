// The store action's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/StoreResource.h"

ORV_STRING_TABLE({
    {IDS_STORE_DESCRIPTION, "den Speicherassistenten öffnen"},
    {IDS_STORE_STFA_TITLE, "OV Vellora Save-to-File Assistant"},
    {IDS_STORE_QUEUE_FOLDER, "STFADocs"},
    {IDS_STORE_EXTENSION, "KTF"},
    {IDS_STORE_VIEW_MOST_RECENT, "/ViewMostRecent"},
    {IDS_STORE_QUEUE_NOT_YOURS, "Die Dokumente wurden nicht empfangen: Der Speicherassistent bewahrt sie im Ordner %s "
                                "auf, der nicht Ihnen gehört."},
    {IDS_STORE_GROUP, "Interaktiv speichern"},
    {IDS_STORE_TEXT, "Mit dem Speicherassistenten wählen Sie die Dateieinstellungen für jedes Dokument einzeln."},
    {IDS_STORE_OPEN_NOW, "Jetzt öffnen"},
});
