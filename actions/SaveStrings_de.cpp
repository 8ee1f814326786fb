// The save action's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/SaveResource.h"
#include "common/HelpShellExecute.h"

ORV_STRING_TABLE({
    {IDS_SAVE_DESCRIPTION, "automatisch in Datei speichern"},
    {IDS_SAVE_BROWSE_TITLE, "Wählen Sie ein Ziel für empfangene Dokumente."},
    // The name templates go into the settings, where the date's is recognised: the same in every
    // language.
    {IDS_SAVE_TEMPLATE_CAPTURE, "OV Capture ###"},
    {IDS_SAVE_TEMPLATE_DATE, "[Date] ###"},
    {IDS_SAVE_TEMPLATE_SHORT, "OVCap###"},
    {IDS_SAVE_PAGE, "Seite"},
    {IDS_SAVE_BAD_TEMPLATE, "Der Name „%s“ ist nicht verwendbar: Er muss „###“ für die Nummer enthalten, darf höchstens "
                            "64 Zeichen lang sein, nur Dateinamen bis 255 Byte ergeben und weder „/“, „\\“, „..“ noch "
                            "Zeilenumbrüche, Richtungs- oder andere Steuerzeichen enthalten („\uFFFD“ markiert "
                            "ungültigen Text)."},
    {IDS_SAVE_GROUP, "Automatisch in Datei speichern"},
    {IDS_SAVE_NAME, "&Name:"},
    {IDS_SAVE_FILE_TYPE, "Datei&typ:"},
    {IDS_SAVE_SAVE_TO, "&Speichern in:"},
    {IDS_SAVE_BROWSE, "&Durchsuchen..."},
    {IDS_SAVE_RETAIN_MULTIPAGE, "&Mehrseitige Dokumente zusammenhalten"},
    {IDS_SAVE_SEARCHABLE, "&PDF-Dokumente durchsuchbar machen (Texterkennung)"},
    {IDS_SAVE_LANGUAGES, "Sprachen:"},
    {IDS_SAVE_LANGUAGE_ENG, "Englisch"},
    {IDS_SAVE_LANGUAGE_DEU, "Deutsch"},
    {IDS_SAVE_LANGUAGE_FRA, "Französisch"},
    {IDS_SAVE_LANGUAGE_MISSING, "%s: nicht installiert (Paket %s)"},
    {IDS_SAVE_UPRIGHT, "Seiten &aufrecht drehen"},
    // The launcher's texts, told when the panel's help page cannot be opened.
    HELP_SHELLEXEC_STRINGS_DE,
});
