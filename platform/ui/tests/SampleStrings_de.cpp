// The sample's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "tests/SampleStrings.h"

// Pairs each sample string id with its German text. An & before a letter marks that letter as the
// control's access key, by the usual dialog convention, and the \r\n\r\n in the intro leaves an
// empty line between its two paragraphs.
ORV_STRING_TABLE({
    {IDS_SAMPLE_SHEET, "Beispieleinstellungen"},
    {IDS_SAMPLE_GENERAL, "Allgemein"},
    {IDS_SAMPLE_ITEMS, "Elemente"},
    {IDS_SAMPLE_GROUP, "Automatisch in Datei speichern"},
    {IDS_SAMPLE_NAME, "&Name:"},
    {IDS_SAMPLE_RETAIN, "&Mehrseitige Gruppierungen beibehalten"},
    {IDS_SAMPLE_TREE_BOOK, "Erste Schritte"},
    {IDS_SAMPLE_TREE_TOPIC, "Dokumente empfangen"},
    {IDS_SAMPLE_PROGRESS, "Empfang läuft ..."},
    {IDS_SAMPLE_WIZARD, "OV Vellora-Einrichtung"},
    {IDS_SAMPLE_INTRO, "Dieser Assistent richtet die Verbindung zu Ihrem OV Vellora-Gerät ein.\r\n\r\nKlicken Sie auf Weiter."},
    {IDS_SAMPLE_CHOICE, "Wie ist das Gerät angeschlossen?"},
    {IDS_SAMPLE_INFRARED, "&Infrarot (IR)"},
    {IDS_SAMPLE_SERIAL, "&Serielles Kabel"},
    {IDS_SAMPLE_CONFIRM_TITLE, "Einstellungen später ändern ..."},
    {IDS_SAMPLE_CONFIRM, "Sie können diese Einstellungen jederzeit im OV Vellora-Dienstprogramm ändern."},
    {IDS_SAMPLE_BACK, "< &Zurück"},
    {IDS_SAMPLE_NEXT, "&Weiter >"},
    {IDS_SAMPLE_FINISH, "Fertig stellen"},
    {IDS_SAMPLE_CANCEL, "Abbrechen"},
});
