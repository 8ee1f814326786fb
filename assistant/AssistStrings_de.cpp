// The assistant's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "assistant/AssistResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

// Holds the English table's ids in the same order with German texts. Each text keeps the English
// conversions in the English order even where German word order differs: IDS_PAGE_DAMAGED still
// takes the page number before the file type, and IDS_READING takes its two %lu in order. The name
// template is translated to "OV Erfassung ###", and the example file name in IDS_MULTI_PAGE_TEXT
// follows it, so the two must change together. The _DE variants of the two help macros supply the
// German forms of the shared help entries. Every text must still fit AssistString's 1024-char
// buffer, and the multi-page text is the longest.
ORV_STRING_TABLE({
    {IDS_ABOUT_MENU, "&Info über den OV Vellora Speicherassistenten ..."},
    {IDS_NAME_TEMPLATE, "OV Erfassung ###"},
    {IDS_SAVE_TO, "Speichern unter ..."},
    {IDS_REFRESH_MENU, "&Aktualisieren"},
    // Stored in the name templates of the settings: the same in every language.
    {IDS_DATE_TEMPLATE, "[Date] ###"},
    {IDS_SHELLEXEC_UNABLE, "Der Vorgang kann nicht ausgeführt werden"},
    {IDS_SHELLEXEC_MEMORY, "Nicht genügend Speicher oder Ressourcen"},
    {IDS_SHELLEXEC_NOT_FOUND, "Datei nicht gefunden:"},
    {IDS_SHELLEXEC_EXECUTABLE, "Das Programm kann nicht geöffnet werden"},
    {IDS_SHELLEXEC_ACCESS, "Zugriffs- oder Freigabeverletzung"},
    {IDS_SHELLEXEC_DDE, "Die DDE-Transaktion ist fehlgeschlagen"},
    HELP_SHELLEXEC_NO_OPENER_STRING_DE,
    {IDS_DELETE_QUESTION, "Möchten Sie das aktuelle Dokument wirklich löschen?"},
    {IDS_ASSIST_TITLE, "OV Vellora Speicherassistent"},
    {IDS_DELETE_CAPTION, "Löschen bestätigen"},
    // The name of a message that other programs register: never translated.
    {IDS_REFRESH_MESSAGE, "OVVelloraSTFA-RefreshDocListMsg"},
    {IDS_POSITION, "%d von %d"},
    {IDS_PROGRAM_ERROR, "Programmfehler"},
    {IDS_PROGRAM_ERROR_TEXT, "Komponenten der OV Vellora-Software fehlen oder sind beschädigt.  Bitte installieren Sie "
                             "die OV Vellora-Software erneut."},
    {IDS_REPLACE_QUESTION, "%s ist bereits vorhanden.\r\nMöchten Sie die Datei ersetzen?"},
    {IDS_ERROR_CODE, "Fehlercode: 0x%X"},
    {IDS_UNEXPECTED_TEXT, "Der Speicherassistent kann das aktuelle Dokument wegen eines unerwarteten Fehlers nicht "
                          "speichern.\r\n"},
    {IDS_UNEXPECTED_CAPTION, "Vorgang nicht möglich - Unerwarteter Fehler"},
    {IDS_ACCESS_DENIED_TEXT, "Der Speicherassistent kann das aktuelle Dokument nicht speichern. Der Zugriff auf die "
                             "gewählte Datei oder den Ordner wurde verweigert, oder ein anderes Programm verwendet die "
                             "Datei.\r\n"},
    {IDS_ACCESS_DENIED_CAPTION, "Vorgang nicht möglich - Zugriff verweigert"},
    {IDS_DELETE_FAILED_TEXT, "Der Speicherassistent kann das aktuelle Dokument nicht löschen.\n"},
    {IDS_DELETE_FAILED_CAPTION, "Vorgang nicht möglich - Löschen fehlgeschlagen"},
    {IDS_DISK_FULL_TEXT, "Der Speicherassistent kann das aktuelle Dokument nicht speichern. Auf dem gewählten "
                         "Datenträger ist nicht genügend Platz.\r\n"},
    {IDS_DISK_FULL_CAPTION, "Vorgang nicht möglich - Datenträger voll"},
    {IDS_UNABLE_TO_START, "Programmfehler - Start nicht möglich"},
    {IDS_ABOUT_TEXT, "OV Vellora Speicherassistent\r\nVersion %s"},
    {IDS_MULTI_PAGE_TEXT,
     "Dieses Dokument enthält mehrere Seiten.  Der gewählte Dateityp nimmt nur eine Seite pro Datei auf.\r\n\r\nWenn "
     "Sie fortfahren, wird für jede Seite eine eigene Datei erstellt.  Ihr Name ist der angegebene Name, ergänzt um "
     "die Stelle der Seite im ursprünglichen Dokument. \r\n\r\nZum Beispiel „OV Erfassung 032_1.TIF“.\r\n\r\nKlicken "
     "Sie auf OK, um fortzufahren, oder auf Abbrechen, um zum Dialogfeld „Speichern unter“ zurückzukehren."},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Abbrechen"},
    {IDS_ABOUT_CAPTION, "Info über den OV Vellora Speicherassistenten"},
    {IDS_SAVE_ONTO_SOURCE, "%s ist das Dokument, das gespeichert wird.\r\nWählen Sie einen anderen Namen für die "
                           "gespeicherte Datei."},
    {IDS_NAME_TOO_LONG, "Der Name ist zu lang: Kürzen Sie ihn, um das Dokument zu speichern."},
    {IDS_FOLDER_MOVED, "Der Ordner %s wurde verschoben oder ersetzt, während das Dokument gespeichert wurde.\r\n"
                       "Es wurde nichts gespeichert, und das Dokument bleibt in der Liste. Wählen Sie den Ordner "
                       "erneut, um es zu speichern."},
    {IDS_PAGE_REFUSED_CAPTION, "Vorgang nicht möglich - Seite kann nicht gespeichert werden"},
    {IDS_PAGE_DAMAGED, "Seite %d des aktuellen Dokuments kann nicht als %s gespeichert werden: Sie ist beschädigt, "
                       "ihr Bild lässt sich nicht dekodieren."},
    {IDS_PAGE_TOO_LARGE, "Seite %d des aktuellen Dokuments kann nicht als %s gespeichert werden: Ihr Bild ist "
                         "größer, als eine Seite sein kann."},
    {IDS_PAGE_FORM, "Seite %d des aktuellen Dokuments kann nicht als %s gespeichert werden: Dieser Dateityp kann ihr "
                    "Bild nicht so aufnehmen, wie es empfangen wurde."},
    {IDS_PAGE_OTHER_TYPES, "Das Dokument bleibt in der Liste. Es kann gespeichert werden als:%s"},
    {IDS_PAGE_NO_OTHER_TYPE, "Das Dokument bleibt in der Liste. Auch kein anderer Dateityp kann es aufnehmen."},
    {IDS_INFO_CAPTION, "Dokumentinformationen"},
    {IDS_INFO_NUMBER, "Dokumentnummer:"},
    {IDS_INFO_DATE, "Empfangsdatum:"},
    {IDS_INFO_PAGES, "Anzahl der Seiten:"},
    {IDS_UNPROCESSED_CAPTION, "Unbearbeitete Dokumente vorhanden"},
    {IDS_UNPROCESSED_TEXT, "Im Speicherassistenten befinden sich noch Dokumente."},
    {IDS_UNPROCESSED_GROUP, "Was möchten Sie tun?"},
    {IDS_UNPROCESSED_KEEP, "Dokumente zur späteren Bearbeitung behalten."},
    {IDS_UNPROCESSED_DELETE, "Verbleibende Dokumente löschen."},
    {IDS_UNPROCESSED_ALWAYS_KEEP, "Dokumente immer behalten. \r\nDieses Dialogfeld nicht mehr anzeigen."},
    {IDS_BUTTON_SAVE_TO, "&Speichern unter ..."},
    {IDS_BUTTON_INFO, "&Info"},
    {IDS_BUTTON_DELETE, "&Löschen"},
    {IDS_BUTTON_CLOSE, "S&chließen"},
    {IDS_MENU_BUTTON, "Info über den Assistenten, Liste aktualisieren"},
    {IDS_READING, "Dokumente werden gelesen ...\r\n%lu von %lu"},
    {IDS_UNREADABLE_ONE, "Ein Dokument des Speicherassistenten kann nicht gelesen werden und wird nicht angezeigt. Es "
                         "bleibt unverändert im Ordner:\r\n%s"},
    {IDS_UNREADABLE_MANY, "%d Dokumente des Speicherassistenten können nicht gelesen werden und werden nicht "
                          "angezeigt. Sie bleiben unverändert im Ordner:\r\n%s"},
    {IDS_SAVING, "Speichern ..."},
    {IDS_ERROR_BOX_CAPTION, "Vorgang nicht möglich -"},
    {IDS_MULTI_PAGE_CAPTION, "Mehrseitiges Dokument in einem Einzelseitenformat speichern"},
    {IDS_MULTI_PAGE_DONT_SHOW, "Dieses Dialogfeld nicht mehr anzeigen."},
    HELP_CODE_MEANING_STRINGS_DE,
});
