// The broker's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"
#include "common/HelpShellExecute.h"

ORV_STRING_TABLE({
    IOB_NAME_STRINGS,
    {IDS_CONNECTING, "Verbindung wird hergestellt ..."},
    {IDS_RECEIVING, "Empfang läuft ..."},
    {IDS_ERROR_CODE, "Fehlercode (0x%x)"},
    {IDS_CAUSE_PORT_IN_USE, "- Der Anschluss wird von einer anderen Anwendung verwendet"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- Die Infrarot-Treiber (IrDA) sind nicht installiert"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- Die Installation der OV Vellora-Software ist unvollständig"},
    {IDS_CAUSE_IR_DISABLED, "- Infrarot ist in der Systemsteuerung „Infrarot“ ausgeschaltet"},
    {IDS_CAUSE_NO_STI_ENTRY, "- Kein Eintrag für den Anschluss unter „Scanner und Kameras“"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- Die Anschlusstreiber oder das BIOS sind falsch eingerichtet"},
    {IDS_SHELLEXEC_UNABLE, "Der Vorgang kann nicht ausgeführt werden"},
    {IDS_SHELLEXEC_MEMORY, "Nicht genügend Speicher oder Ressourcen"},
    {IDS_SHELLEXEC_NOT_FOUND, "Datei nicht gefunden:"},
    {IDS_SHELLEXEC_EXECUTABLE, "Das Programm kann nicht geöffnet werden"},
    {IDS_SHELLEXEC_ACCESS, "Zugriffs- oder Freigabeverletzung"},
    {IDS_SHELLEXEC_DDE, "DDE-Transaktion fehlgeschlagen"},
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
    {IDS_CAUSE_MODEM, "- Der Anschluss ist für ein Modem eingerichtet"},
    {IDS_DOCUMENT_PAGE, "Dokument %d von %d; Seite %d von %d"},
    {IDS_TO, "Nach: "},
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
     "In der OV Vellora-Kommunikationssoftware ist ein schwerwiegender Fehler aufgetreten.  Starten Sie den "
     "Computer neu, um die OV Vellora-Software neu zu laden.  \r\n\r\nWenn das Problem weiterhin besteht, "
     "installieren Sie die OV Vellora-Software neu."},
    {IDS_BROKER_TITLE, "OV Vellora E/A-Broker"},
});
