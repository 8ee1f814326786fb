// The Pagis action's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/pagis/PagisInbox.h"

using namespace pagis;

// Maps each pagis string id to its German text, with the same ids as the French table. The
// IDS_PANEL_ texts are shown in the settings panel, chosen by CPlugInUI, and open with a warning
// heading; the IDS_DECLINE_ texts carry the same reason with a line break inside the sentence. The
// \n breaks are part of the shown text. In IDS_DECLINE_BAD_NAME, %s receives the unusable name
// from the settings, set in German quotes. The limits it states (255 bytes, no "/", line breaks,
// direction or control characters) are the ones the action's tests check.
ORV_STRING_TABLE({
    {IDS_DESCRIPTION, "automatisch im Pagis-Posteingang speichern"},
    {IDS_PANEL_READY, "Erfasste Dokumente automatisch als mehrseitige XIF-Dateien im Pagis-Posteingang speichern."},
    {IDS_PANEL_NOT_INSTALLED, "WARNUNG:\nSie können erst dann Dokumente an Pagis übertragen, wenn eine kompatible "
                              "Version von Pagis installiert ist."},
    {IDS_DECLINE_NOT_INSTALLED, "Sie können erst dann Dokumente an Pagis übertragen,\nwenn eine kompatible Version von "
                                "Pagis installiert ist."},
    {IDS_PANEL_WRONG_USER, "WARNUNG:\nSie können erst dann Dokumente an Pagis übertragen, wenn Sie unter dem "
                           "Benutzernamen angemeldet sind, mit dem Pagis installiert wurde."},
    {IDS_DECLINE_WRONG_USER, "Sie können erst dann Dokumente an Pagis übertragen,\nwenn Sie unter dem Benutzernamen "
                             "angemeldet sind, mit dem Pagis installiert wurde."},
    {IDS_DECLINE_BAD_NAME, "Sie können keine Dokumente an Pagis übertragen: Die Einstellungen benennen Dateien „%s“, "
                           "und das ist nicht verwendbar (ein Dateiname hat höchstens 255 Byte und weder „/“ noch "
                           "Zeilenumbrüche, Richtungs- oder andere Steuerzeichen)."},
    {IDS_SAVE_TO_PAGIS, "Im Pagis-Posteingang speichern"},
    {IDS_PANEL_OPEN_INBOX, "Posteingang öffnen"},
    {IDS_KEPT_DOCUMENT, "Das empfangene Dokument konnte nicht im Pagis-Posteingang gespeichert werden.\nEs wurde "
                        "aufbewahrt als:"},
});
