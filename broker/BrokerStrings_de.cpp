// The broker's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

// Holds the same IDs as the English table, with each text's %d, %x and %s kept in the same count
// and order, because BrokerFormat fills slots by position and not by meaning. The header-supplied
// entries come from the _DE variants of the help macros, while IOB_NAME_STRINGS is the same in all
// three tables. The \r\n breaks sit where the English ones do, and the STI field labels CreateName
// and DeviceName stay in English. Umlauts, ß and the „“ quotes count at their encoded byte size
// against the 512-char load buffer.
ORV_STRING_TABLE({
    IOB_NAME_STRINGS,
    {IDS_COMM_ENABLE, "OV Vellora-Kommunikation aktivieren"},
    {IDS_COMM_DISABLE, "OV Vellora-Kommunikation deaktivieren"},
    {IDS_TIP_WAITING, "wartet auf Verbindung"},
    {IDS_TIP_CONNECTED, "Verbindung aktiv"},
    {IDS_TIP_DISABLED, "Kommunikation deaktiviert"},
    {IDS_TIP_PORT_ERROR, "Anschlussfehler"},
    {IDS_TIP_PREFIX, "OV Vellora - %s; "},
    {IDS_TIP_SHARING_CONFLICT, "Anschlusskonflikt (gemeinsame Nutzung)"},
    {IDS_TIP_IR_DISABLED, "IR-Anschluss deaktiviert"},
    {IDS_TIP_NO_PORT, "kein Anschluss ausgewählt"},
    {IDS_CONNECTING, "Verbindung wird hergestellt ..."},
    {IDS_RECEIVING, "Empfang läuft ..."},
    {IDS_ERROR_CODE, "Fehlercode (0x%x)"},
    {IDS_CAUSE_PORT_IN_USE,
     "- Ein anderes Programm belegt den Anschluss, oder Ihr Benutzer darf ihn nicht öffnen (Gruppe dialout)"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- Die Infrarot-Unterstützung (IrDA) ist nicht installiert"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- Die Installation der OV Vellora-Software ist unvollständig"},
    {IDS_CAUSE_IR_DISABLED, "- Infrarot ist ausgeschaltet"},
    {IDS_CAUSE_NO_STI_ENTRY, "- Kein OV Vellora-Geräteeintrag für den Anschluss"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- Der Anschluss fehlt oder funktioniert nicht (USB-Adapter abgezogen?)"},
    {IDS_SHELLEXEC_UNABLE, "Der Vorgang kann nicht ausgeführt werden"},
    {IDS_SHELLEXEC_MEMORY, "Nicht genügend Speicher oder Ressourcen"},
    {IDS_SHELLEXEC_NOT_FOUND, "Datei nicht gefunden:"},
    {IDS_SHELLEXEC_EXECUTABLE, "Das Programm kann nicht geöffnet werden"},
    {IDS_SHELLEXEC_ACCESS, "Zugriffs- oder Freigabeverletzung"},
    {IDS_SHELLEXEC_DDE, "DDE-Transaktion fehlgeschlagen"},
    HELP_SHELLEXEC_NO_OPENER_STRING_DE,
    {IDS_CANNOT_OPEN_PORT, "Die OV Vellora-Software kann den E/A-Anschluss (%s) nicht öffnen."},
    {IDS_TERMINATED_NOT_RESPONDING, "Verbindung beendet - Das Gerät antwortet nicht"},
    {IDS_TERMINATED_INVALID_DATA, "Verbindung beendet - Ungültige Daten"},
    {IDS_TERMINATED_UNEXPECTED, "Verbindung beendet - Unerwarteter Fehler"},
    {IDS_TERMINATED_CONFIGURATION, "Verbindung beendet - Konfigurationsfehler"},
    {IDS_TERMINATED_DISK_FULL, "Verbindung beendet - Datenträger voll"},
    {IDS_TERMINATED_CANNOT_CREATE, "Verbindung beendet - Datei kann nicht erstellt werden"},
    {IDS_TERMINATED_INVALID_DATA_TEXT,
     "Vom OV Vellora-Gerät wurden ungültige Daten empfangen.  Starten Sie das Gerät neu und senden Sie das "
     "Dokument noch einmal."},
    {IDS_TERMINATED_NOT_RESPONDING_TEXT,
     "Das OV Vellora-Gerät antwortet nicht mehr.  Prüfen Sie das serielle Kabel oder den Infrarot-Weg und senden "
     "Sie das Dokument noch einmal."},
    {IDS_TERMINATED_CONFIGURATION_TEXT,
     "Die OV Vellora-Software kann keine Dokumente vom OV Vellora-Gerät annehmen.  Prüfen Sie die Registerkarte "
     "„Dokumente empfangen“ im OV Vellora-Dienstprogramm."},
    {IDS_TERMINATED_DISK_FULL_TEXT,
     "Das Ziel für die vom OV Vellora-Gerät empfangenen Dokumente ist voll.  Löschen Sie nicht benötigte Dateien "
     "oder wählen Sie im OV Vellora-Dienstprogramm ein anderes Ziel."},
    {IDS_TERMINATED_CANNOT_CREATE_TEXT,
     "Die OV Vellora-Software kann im angegebenen Ziel keine Datei erstellen.  Stellen Sie sicher, dass Sie "
     "Schreibrechte haben, oder wählen Sie im OV Vellora-Dienstprogramm ein anderes Ziel für empfangene Dateien."},
    {IDS_TERMINATED_UNEXPECTED_TEXT,
     "Ein unerwarteter Fehler ist aufgetreten.  Die Verbindung zum OV Vellora-Gerät wurde beendet."},
    {IDS_CAUSE_MODEM, "- Ein Modemprogramm verwendet vielleicht den Anschluss"},
    {IDS_CAUSE_IR_SERVICE, "- Der Infrarot-Dienst läuft nicht"},
    {IDS_DOCUMENT_PAGE, "Dokument %d von %d; Seite %d von %d"},
    {IDS_TO, "Nach: "},
    {IDS_TIP_RECOGNISING, "Texterkennung: Dokument %d von %d, Seite %d von %d"},
    {IDS_OCR_NO_LANGUAGE_DATA, "Die Sprachdaten für %s sind nicht installiert. Installieren Sie %s, damit danach "
                               "empfangene Dokumente durchsuchbar werden."},
    {IDS_OCR_LANGUAGE_DATA, "Die Daten seiner Sprachen waren nicht installiert. Installieren Sie sie, damit danach "
                            "empfangene Dokumente durchsuchbar werden."},
    {IDS_OCR_DISK_FULL, "Der Datenträger ist voll. Schaffen Sie Platz darauf: Der Text wird nach der nächsten "
                        "Sitzung oder beim nächsten Start des E/A-Brokers hinzugefügt."},
    {IDS_OCR_LANGUAGE_ENG, "Englisch"},
    {IDS_OCR_LANGUAGE_DEU, "Deutsch"},
    {IDS_OCR_LANGUAGE_FRA, "Französisch"},
    {IDS_OCR_DOCUMENT, "„%s“ in %s bleibt ohne durchsuchbaren Text."},
    {IDS_OCR_NOT_WRITABLE, "Der Ordner lässt nicht zu, dass das Dokument ersetzt wird. Erlauben Sie das Schreiben "
                           "im Ordner: Der Text wird nach der nächsten Sitzung oder beim nächsten Start des "
                           "E/A-Brokers hinzugefügt."},
    {IDS_OCR_PAGE_TOO_LARGE, "Eine Seite ist für die Texterkennung zu groß. Das Dokument bleibt, wie es gespeichert "
                             "wurde; mit geringerer Auflösung erfasste Seiten können durchsuchbar werden."},
    {IDS_OCR_UNREADABLE, "Die Datei kann nicht gelesen werden: Sie ist beschädigt oder wurde nicht von OV "
                         "Vellora erstellt. Sie bleibt, wie sie ist; öffnen Sie sie, um sie zu prüfen."},
    {IDS_OCR_FAILED, "Die Texterkennung ist fehlgeschlagen (ihr Protokoll nennt den Grund). Das Dokument "
                     "bleibt, wie es gespeichert wurde; geschieht dies wieder, installieren Sie die Pakete "
                     "der Texterkennung (tesseract-ocr) neu."},
    {IDS_OCR_MORE, "%d weitere Dokumente bleiben ohne durchsuchbaren Text; das Protokoll der Texterkennung "
                   "nennt sie."},
    {IDS_INSTALLATION_GONE, "OV Vellora wurde von diesem Computer entfernt, während der E/A-Broker lief. Der "
                            "E/A-Broker wird jetzt beendet und empfängt keine Dokumente mehr."},
    {IDS_MENU_FILE, "&Datei"},
    {IDS_MENU_IOCHECKER, "E/A-Anschlüsse &prüfen"},
    {IDS_MENU_HIDE_WINDOW, "E/A-Broker-Fenster &ausblenden"},
    {IDS_MENU_EXIT, "&Beenden"},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Abbrechen"},
    {IDS_BUTTON_HELP, "&Hilfe"},
    {IDS_COMM_INIT_CAPTION, "Fehler beim Einrichten der Verbindung"},
    {IDS_COMM_INIT_CAUSES, "Mögliche Ursachen:"},
    {IDS_COMM_INIT_OK,
     "Klicken Sie auf OK, um die aktuelle Einrichtung beizubehalten.  \r\nHINWEIS: Die Software wird deaktiviert."},
    {IDS_COMM_INIT_CANCEL,
     "Klicken Sie auf Abbrechen, um das OV Vellora-Dienstprogramm zu öffnen und neue Einstellungen festzulegen."},
    {IDS_COMM_INIT_HELP, "Klicken Sie auf Hilfe, um Unterstützung bei E/A-Problemen zu erhalten."},
    {IDS_UNRECOVERABLE_CAPTION, "Schwerwiegender Fehler"},
    {IDS_UNRECOVERABLE_TEXT,
     "In der OV Vellora-Kommunikationssoftware ist ein schwerwiegender Fehler aufgetreten; sie wurde beendet.  Um "
     "sie wieder zu starten, öffnen Sie das OV Vellora-Dienstprogramm im Anwendungsmenü und wählen Sie in seinem "
     "Menü „OV Vellora-Kommunikationssoftware starten“, oder melden Sie sich ab und wieder an.\r\n\r\nWenn das Problem "
     "weiterhin besteht, installieren Sie die OV Vellora-Software neu."},
    {IDS_BROKER_TITLE, "OV Vellora E/A-Broker"},
    {IDS_MENU_OPEN_KUTIL, "OV Vellora-Dienstprogramm öffnen..."},
    {IDS_BUTTON_CLOSE, "Schließen"},
    {IDS_IOCHECK_CAPTION, "Status der E/A-Anschlüsse"},
    {IDS_IOCHECK_PORT, "Gefundener Anschluss %d"},
    {IDS_IOCHECK_HARDWARE, "Hardware"},
    {IDS_IOCHECK_HW_NAME, "Name:          %s"},
    {IDS_IOCHECK_HW_TYPE, "Typ:             %s"},
    {IDS_IOCHECK_HW_STATUS, "Status:         %s"},
    {IDS_IOCHECK_STI, "STI"},
    {IDS_IOCHECK_STI_CREATE_NAME, "CreateName:      %s"},
    {IDS_IOCHECK_STI_DEVICE_NAME, "DeviceName:     %s"},
    {IDS_IOCHECK_STI_STATUS, "Status:                %s"},
    HELP_CODE_MEANING_STRINGS_DE,
});
