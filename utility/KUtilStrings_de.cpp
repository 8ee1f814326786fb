// The utility's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "common/HelpShellExecute.h"
#include "utility/KUtilResource.h"

// German texts for the same IDs as the English table. Each translation keeps the same "%s" count
// as its English text: one in each of the state lines, in IDS_CANNOT_OPEN_PORT inside parentheses,
// and none elsewhere. One formatting call therefore fits every language. Access keys are chosen
// anew for each German label, so "< &Zurück" uses Z. Numbers follow German style, as in "38,4K
// BAUD". Quoted button labels use „…“. HELP_SHELLEXEC_NO_OPENER_STRING_DE stands where the English
// table has HELP_SHELLEXEC_NO_OPENER_STRING. IDS_SETTINGS_MODIFIED_MSG keeps the English table's
// exact string.
ORV_STRING_TABLE({
    {IDS_MENU_ABOUT, "&Info über OV Vellora-Dienstprogramm ..."},
    {IDS_KUTIL_CAPTION, "OV Vellora-Dienstprogramm"},
    {IDS_MENU_SHOW_TRAY_ICON, "&Symbol im Benachrichtigungsbereich anzeigen"},
    {IDS_MENU_HIDE_TRAY_ICON, "&Symbol aus dem Benachrichtigungsbereich entfernen"},
    {IDS_STATE_READY, "%s bereit\nWarten auf Verbindung"},
    {IDS_OPEN_ITEM, "Element öffnen"},
    {IDS_CLOSE_ITEM, "Element schließen"},
    {IDS_STATE_ERROR, "%s Fehler\nAnschluss kann nicht geöffnet werden"},
    {IDS_STATE_DISABLED, "%s deaktiviert"},
    {IDS_STATE_ACTIVE, "%s aktiv\nÜbertragung läuft"},
    {IDS_PORT_BENEFITS,
     "Infrarot (IR):\r\n  - Schnellere Datenübertragung\r\n  - Keine Kabel nötig\r\n\r\nSeriell:\r\n  - Auf den "
     "meisten Systemen vorhanden\r\n\r\nHINWEIS: Trennen Sie das Vellora-Gerät immer vom seriellen Kabel, wenn Sie "
     "Seiten erfassen oder ansehen."},
    {IDS_COMM_INTRO_STATUS,
     "Prüfen Sie den aktuellen Status, oder richten Sie einen Anschluss für Ihr OV Vellora-Gerät ein."},
    {IDS_COMM_INTRO_SELECT,
     "Wählen Sie den Anschluss, über den Ihr Computer mit dem OV Vellora-Gerät verbunden ist.  (Ohne Anschluss geht "
     "es nicht weiter)"},
    {IDS_DESC_ACTIVE, "Das OV Vellora-Gerät ist mit Ihrem Computer verbunden, und die Datenübertragung läuft."},
    {IDS_DESC_IR_READY,
     "Ihr Computer wartet auf eine Verbindung eines OV Vellora-Geräts über den IR-Anschluss. Zurzeit wird kein OV "
     "Vellora-Gerät erkannt.\r\n\r\nPrüfen Sie vor dem Senden, ob der IR-Anschluss des Computers eingeschaltet ist, das "
     "OV Vellora-Gerät eingeschaltet ist und höchstens 1 Meter entfernt liegt."},
    {IDS_DESC_IR_DISABLED,
     "Der Computer ist für Infrarot (IR) eingerichtet, wartet aber nicht auf OV Vellora-Verbindungen.\r\n\r\nUm die "
     "OV Vellora-Software zu aktivieren, kreuzen Sie „OV Vellora-Kommunikation aktivieren“ an und klicken Sie auf OK."},
    {IDS_DESC_IR_ERROR,
     "Die OV Vellora-Software erhält keinen Zugriff auf den Infrarotanschluss.\r\n\r\nPrüfen Sie, ob Infrarot "
     "eingeschaltet ist und der Infrarot-Ersatzdienst von OV Vellora auf diesem Computer läuft.\r\n\r\nWenn der "
     "Fehler behoben ist, kreuzen Sie „OV Vellora-Kommunikation aktivieren“ an und klicken Sie auf OK."},
    {IDS_DESC_SERIAL_READY,
     "Ihr Computer wartet auf eine Verbindung eines OV Vellora-Geräts über den seriellen Anschluss. Zurzeit wird kein "
     "OV Vellora-Gerät erkannt.\r\n\r\nPrüfen Sie vor dem Senden, ob das serielle Kabel an Gerät und Computer fest "
     "angeschlossen ist und beide eingeschaltet sind.\r\n\r\nHINWEIS: Trennen Sie das Vellora-Gerät immer vom seriellen "
     "Kabel, wenn Sie Seiten erfassen oder ansehen."},
    {IDS_DESC_SERIAL_DISABLED,
     "Der Computer ist für die serielle Verbindung eingerichtet, wartet aber nicht auf OV "
     "Vellora-Verbindungen.\r\n\r\nUm die OV Vellora-Software zu aktivieren, kreuzen Sie „OV Vellora-Kommunikation "
     "aktivieren“ an und klicken Sie auf OK."},
    {IDS_DESC_SERIAL_ERROR,
     "Die OV Vellora-Software erhält keinen Zugriff auf den gewählten Anschluss.\r\n\r\nPrüfen Sie, ob der Anschluss "
     "noch vorhanden ist (vielleicht wurde ein USB-Seriell-Adapter abgezogen) und ob Ihr Benutzer ihn öffnen darf: "
     "Serielle Anschlüsse gehören der Gruppe dialout.\r\n\r\nWenn der Fehler behoben ist, kreuzen Sie „OV "
     "Vellora-Kommunikation aktivieren“ an und klicken Sie auf OK."},
    {IDS_BENEFITS_CAPTION, "Vorteile der Anschlussarten"},
    {IDS_SETTINGS_MODIFIED_MSG, "OVVelloraKUtil-SettingsModifiedMsg"},
    {IDS_INIT_INTRO,
     "Für die Einrichtung sind nun folgende Schritte nötig:\n\n  - Wählen Sie den E/A-Anschluss, über den Ihr Computer "
     "mit\n    dem OV Vellora-Gerät verbunden ist.\n\n  - Wählen Sie, wie vom OV Vellora-Gerät empfangene\n    Dokumente "
     "verarbeitet werden."},
    {IDS_RESET_INTRO,
     "Die Konfiguration der OV Vellora-Software ist unvollständig.  Mit diesem Assistenten können Sie:\n\n  - den "
     "E/A-Anschluss wählen, über den Ihr Computer mit\n    dem OV Vellora-Gerät verbunden ist.\n\n  - wählen, wie vom "
     "OV Vellora-Gerät empfangene\n    Dokumente verarbeitet werden."},
    {IDS_CAUSE_PORT_IN_USE,
     "- Ein anderes Programm belegt den Anschluss, oder Ihr Benutzer darf ihn nicht öffnen (Gruppe dialout)"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- Die Infrarot-Unterstützung (IrDA) ist nicht installiert"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- Die Installation der OV Vellora-Software ist unvollständig"},
    {IDS_CAUSE_IR_DISABLED, "- Infrarot ist ausgeschaltet"},
    {IDS_CAUSE_NO_STI_ENTRY, "- Kein OV Vellora-Geräteeintrag für den Anschluss"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- Der Anschluss fehlt oder funktioniert nicht (USB-Adapter abgezogen?)"},
    {IDS_CAUSE_MODEM, "- Ein Modemprogramm verwendet vielleicht den Anschluss"},
    {IDS_MENU_START_BROKER, "OV Vellora-Kommunikationssoftware s&tarten"},
    {IDS_SHELLEXEC_FIRST, "Der Vorgang kann nicht ausgeführt werden"},
    {IDS_SHELLEXEC_FIRST + 1, "Nicht genügend Speicher oder Ressourcen"},
    {IDS_SHELLEXEC_FIRST + 2, "Datei nicht gefunden:"},
    {IDS_SHELLEXEC_FIRST + 3, "Das Programm kann nicht geöffnet werden"},
    {IDS_SHELLEXEC_FIRST + 4, "Zugriffs- oder Freigabeverletzung"},
    {IDS_SHELLEXEC_FIRST + 5, "DDE-Transaktion fehlgeschlagen"},
    HELP_SHELLEXEC_NO_OPENER_STRING_DE,
    {IDS_DESC_NOT_CONTACTED,
     "Das OV Vellora-Dienstprogramm erreicht die OV Vellora-Kommunikationssoftware nicht.\r\n\r\nKlicken Sie unten "
     "links in diesem Fenster auf die Menüschaltfläche und wählen Sie „OV Vellora-Kommunikationssoftware starten“."},
    {IDS_DESC_SERIAL_CONFLICT,
     "Die OV Vellora-Software erhält keinen Zugriff auf den gewählten seriellen Anschluss.\r\n\r\nPrüfen Sie, ob ein "
     "anderes laufendes Programm denselben Anschluss verwendet und ob Ihr Benutzer ihn öffnen darf: Serielle "
     "Anschlüsse gehören der Gruppe dialout.\r\n\r\nWenn der Konflikt behoben ist, kreuzen Sie „OV "
     "Vellora-Kommunikation aktivieren“ an und klicken Sie auf OK."},
    {IDS_STATE_SERIAL_CONFLICT, "%s Fehler\nKonflikt bei gemeinsamer Anschlussnutzung"},
    {IDS_STATE_IR_OFF, "%s Fehler\nIR ist ausgeschaltet"},
    {IDS_DESC_IR_OFF,
     "Die OV Vellora-Software kann nicht auf Verbindungen warten, weil Infrarot auf diesem Computer ausgeschaltet "
     "ist.\r\n\r\nSchalten Sie Infrarot wieder ein, kreuzen Sie dann „OV Vellora-Kommunikation aktivieren“ an und "
     "klicken Sie auf OK."},
    {IDS_CANNOT_OPEN_PORT, "Die OV Vellora-Software kann den Anschluss (%s) nicht öffnen."},
    {IDS_STATUS_UNAVAILABLE, "Status nicht verfügbar"},
    {IDS_NO_BROKER_CAPTION, "Keine Verbindung möglich"},
    {IDS_NO_BROKER_TEXT, "Das OV Vellora-Dienstprogramm erreicht die OV Vellora-Kommunikationssoftware nicht."},
    {IDS_MENU_STOP_BROKER, "OV Vellora-Kommunikationssoftware &beenden"},
    {IDS_CURRENT_STATUS, "Aktueller Status"},
    {IDS_CAUSE_IR_SERVICE, "- Der Infrarot-Dienst läuft nicht"},
    {IDS_IR_NO_SERVICE, "Nicht verfügbar: Der Infrarot-Dienst läuft nicht"},
    {IDS_IR_SWITCHED_OFF, "Nicht verfügbar: Infrarot ist ausgeschaltet"},
    {IDS_IR_NOT_AVAILABLE, "Auf diesem Computer nicht verfügbar"},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Abbrechen"},
    {IDS_BUTTON_BACK, "< &Zurück"},
    {IDS_BUTTON_NEXT, "&Weiter >"},
    {IDS_BUTTON_FINISH, "Fertig stellen"},
    {IDS_MENU_BUTTON, "Menü des OV Vellora-Dienstprogramms"},
    {IDS_COMM_TITLE, "Kommunikation"},
    {IDS_COMM_INFRARED, "&Infrarot (IR)"},
    {IDS_COMM_SERIAL, "&Seriell an:"},
    {IDS_COMM_ADVANCED, "&Erweitert ..."},
    {IDS_COMM_ENABLE, "OV Vellora-Kommunikation &aktivieren"},
    {IDS_COMM_PORT_GROUP, "Anschlusswahl"},
    {IDS_COMM_ACTIVATION_GROUP, "OV Vellora-Aktivierung"},
    {IDS_COMM_CFG_ERR_CAPTION, "Fehler in der Anschlusskonfiguration"},
    {IDS_ABOUT_CAPTION, "Info über OV Vellora-Dienstprogramm"},
    {IDS_ABOUT_TEXT, "OV Vellora-Dienstprogramm für den PC"},
    {IDS_CAPS_TITLE, "Dokumente empfangen"},
    {IDS_CAPS_LABEL, "&Wenn Dokumente empfangen werden:"},
    {IDS_CAPS_INTRO, "Wählen Sie, was mit den Dokumenten geschehen soll, die vom OV Vellora-Gerät empfangen werden."},
    {IDS_ABOUT_NOTICE, "Richtet ein, wie Ihr Computer die Seiten Ihres OV Vellora-Geräts empfängt."},
    {IDS_BUTTON_HELP, "&Hilfe"},
    {IDS_CFG_ERR_CAUSES, "Mögliche Ursachen:"},
    {IDS_CFG_ERR_OK, "Klicken Sie auf OK, um mit der aktuellen Einrichtung fortzufahren."},
    {IDS_CFG_ERR_CANCEL, "Klicken Sie auf Abbrechen, um neue Einstellungen anzugeben."},
    {IDS_CFG_ERR_HELP, "Klicken Sie auf Hilfe, um Unterstützung bei E/A-Problemen zu erhalten."},
    {IDS_TIPS_TITLE, "Wie kann ich ..."},
    {IDS_TIPS_TEXT, "Doppelklicken Sie auf ein Thema, um mehr über Ihr \r\nOV Vellora-Gerät zu erfahren"},
    {IDS_TREE_OPEN, "Öffnen"},
    {IDS_LINKS_TITLE, "Kontakt zu OV"},
    {IDS_LINKS_TEXT,
     "Doppelklicken Sie auf ein Thema, um die neuesten Informationen und Aktualisierungen für Ihr OV Vellora-Gerät zu "
     "finden."},
    {IDS_INIT_INTRO_TITLE, "OV Vellora-Einstellungen"},
    {IDS_CONFIRM_TITLE, "Einstellungen später ändern ..."},
    {IDS_CONFIRM_TEXT,
     "Sie können die soeben vorgenommenen Einstellungen im OV Vellora-Dienstprogramm ändern.\r\n\r\nUm das "
     "Dienstprogramm zu öffnen, klicken Sie auf das OV Vellora-Symbol im Benachrichtigungsbereich, oder wählen Sie "
     "„OV Vellora-Dienstprogramm“ im Anwendungsmenü."},
    {IDS_RESET_INTRO_TITLE, "OV Vellora-Einrichtung"},
    {IDS_RESET_IF_CANCELLED, "Wenn Sie die Einrichtung jetzt abbrechen:"},
    {IDS_RESET_ASK_AGAIN, "Beim nächsten Anmelden &erneut fragen"},
    {IDS_RESET_NO_AUTOSTART, "OV Vellora-Kommunikationssoftware beim Anmelden &nicht starten"},
    {IDS_RESET_AUTOSTART_NOTE,
     "Wählen Sie später im OV Vellora-Dienstprogramm einen Anschluss, startet sie wieder beim Anmelden."},
    {IDS_ADV_CAPTION, "Erweiterte serielle Optionen"},
    {IDS_ADV_HINT,
     "Ändern Sie diese Einstellung nur, wenn es Probleme bei der Verbindung mit Ihrem OV Vellora-Gerät gibt."},
    {IDS_ADV_GROUP, "Höchste Übertragungsrate"},
    {IDS_ADV_FASTER, "Schnellere Übertragung"},
    {IDS_ADV_COMPATIBLE, "Verträglicher mit älteren Systemen"},
    {IDS_ADV_115K, "115K BAUD"},
    {IDS_ADV_38K, "38,4K BAUD"},
    {IDS_ADV_9600, "9600 BAUD"},
});
