// The firmware updater's German language library: string tables only.
#include <orv/platform/StringTable.h>

#include "updater/UpdaterResource.h"

// These German texts use the same numbers as the English table and must keep its placeholders in
// the same order: %X, %lu, and the two %s in the usage text. The button names "Send" and "Delete"
// and the graphic's caption stay in English, as they are in the English texts. The port names
// ttyS0 and ttyUSB0 and the /pt switch stay unchanged because they are typed or picked exactly as
// shown. The access keys move to letters of the German words: A, Z and W.
ORV_STRING_TABLE({
    {IDS_UPDATE_SUCCESSFUL, "Aktualisierung erfolgreich.\r\n\r\nKlicken Sie auf Fertig, um das Programm zu beenden."},
    {IDS_UPDATE_FAILED_CODE, "Aktualisierung fehlgeschlagen.\r\n\r\n(Fehler 0x%X)"},
    {IDS_DONE, "Fertig"},
    {IDS_TITLE, "OV Vellora-Geräteaktualisierung"},
    {IDS_STEP_WELCOME,
     "Dieses Programm aktualisiert das Betriebssystem Ihres OV Vellora-Geräts.\r\n\r\nKlicken Sie auf Weiter, um "
     "fortzufahren."},
    {IDS_STEP_SEND_PAGES,
     "Senden Sie alle erfassten Seiten aus Ihrem OV Vellora-Gerät.  Bei der Aktualisierung können alle Seiten im "
     "Gerät verloren gehen.\r\n\r\nSorgen Sie dafür, dass die Akkus Ihres OV Vellora-Geräts voll geladen "
     "sind.\r\n\r\nKlicken Sie auf Weiter, um fortzufahren."},
    {IDS_STEP_CHOOSE_PORT,
     "Schließen Sie Ihr OV Vellora-Gerät mit dem mitgelieferten seriellen Kabel an den Computer an.\r\n\r\nWählen "
     "Sie den seriellen Anschluss, an dem das Gerät angeschlossen ist.\r\n\r\nKlicken Sie auf Weiter, um "
     "fortzufahren."},
    {IDS_STEP_DOWNLOAD_MODE,
     "Schalten Sie das OV Vellora-Gerät aus.  Halten Sie dann die Tasten „Send“ und „Delete“ gedrückt und schalten "
     "Sie das Gerät ein.\r\n\r\nDas Gerät zeigt die Grafik „Downloading New Operating System“.\r\n\r\nKlicken Sie "
     "auf Weiter, um fortzufahren."},
    {IDS_STEP_READY, "Klicken Sie auf Weiter, um das Betriebssystem des OV Vellora-Geräts zu aktualisieren."},
    {IDS_INSTALLING, "Das neue Betriebssystem wird im Speicher des Geräts installiert ..."},
    {IDS_CANCELLED_WAITING,
     "Die Aktualisierung wurde beim Warten auf die Bestätigung abgebrochen.\r\n\r\nPrüfen Sie am Gerät, ob die "
     "Aktualisierung erfolgreich war."},
    {IDS_CANCELLED, "Die Aktualisierung wurde abgebrochen.  Bitte schalten Sie das OV Vellora-Gerät aus."},
    {IDS_CONNECTING, "Verbindung wird hergestellt ..."},
    {IDS_COPYING, "Das neue Betriebssystem wird auf das Gerät kopiert ..."},
    {IDS_IN_PROGRESS, "Aktualisierung läuft ..."},
    {17, "Aktualisierung fehlgeschlagen.\r\n\r\n(Empfangsfehler)"},
    {18, "Aktualisierung fehlgeschlagen.\r\n\r\n(Rahmenfehler)"},
    {19, "Aktualisierung fehlgeschlagen.\r\n\r\n(Paritätsfehler)"},
    {20, "Aktualisierung fehlgeschlagen.\r\n\r\n(Überlauffehler)"},
    {21, "Aktualisierung fehlgeschlagen.\r\n\r\n(CRC-Fehler)"},
    {22, "Aktualisierung fehlgeschlagen.\r\n\r\n(Zeitüberschreitung beim Zeichenempfang)"},
    {23, "Aktualisierung fehlgeschlagen.\r\n\r\n(Flash-Fehler)"},
    {IDS_INTERNAL_ERROR, "Aktualisierung fehlgeschlagen.\r\n\r\n(Interner Fehler)"},
    {IDS_IMAGE_ERROR, "Aktualisierung fehlgeschlagen.\r\n\r\n(Fehler in der Firmware-Datei)"},
    {IDS_SYNC_ERROR, "Aktualisierung fehlgeschlagen.\r\n\r\n(Synchronisationsfehler)"},
    {IDS_POWERED_OFF, "Aktualisierung fehlgeschlagen.\r\n\r\n(Gerät ausgeschaltet)"},
    {IDS_FILE_DOES_NOT_EXIST, "Aktualisierung fehlgeschlagen.\r\n\r\n(Die angegebene Datei ist nicht vorhanden)"},
    {IDS_NO_FILE, "Aktualisierung fehlgeschlagen.\r\n\r\n(Keine Aktualisierungsdatei angegeben)"},
    {IDS_UNEXPECTED_EXCEPTION, "Aktualisierung fehlgeschlagen.\r\n\r\n(Unerwartete Ausnahme)"},
    {IDS_INVALID_COMMAND_LINE,
     "Um das Betriebssystem Ihres OV Vellora-Geräts zu aktualisieren, starten Sie das Programm mit der "
     "Aktualisierungsdatei:\r\n\r\n%s DATEI\r\n\r\nUm sofort über einen seriellen Anschluss (ttyS0, "
     "ttyUSB0 ...) ohne die Schritte des Assistenten zu aktualisieren:\r\n\r\n%s /pt DATEI ANSCHLUSS"},
    {40, "Aktualisierung fehlgeschlagen.\r\n\r\n(Fehler beim Programmstart)"},
    {41, "Aktualisierung fehlgeschlagen.\r\n\r\n(Der angegebene Anschluss ist belegt)"},
    {42, "Aktualisierung fehlgeschlagen.\r\n\r\n(Das Gerät hat nicht geantwortet)"},
    {43, "Aktualisierung fehlgeschlagen.\r\n\r\n(Dieses Programm passt nicht zum angeschlossenen Gerät)"},
    {IDS_VERSION_SAME,
     "Das neue Betriebssystem ist dasselbe wie das auf Ihrem OV Vellora-Gerät.\r\n\r\nKlicken Sie auf OK, um "
     "fortzufahren."},
    {IDS_VERSION_OLDER,
     "Das neue Betriebssystem ist älter als das auf Ihrem OV Vellora-Gerät.\r\n\r\nKlicken Sie auf OK, um "
     "fortzufahren."},
    {IDS_NEW_VERSION, "Neue Version %lu.%lu.%lu"},
    {IDS_UPDATING, "Das Betriebssystem des OV Vellora-Geräts wird aktualisiert."},
    {IDS_FILE_ACCESS_DENIED, "Aktualisierung fehlgeschlagen.\r\n\r\n(Sie dürfen die angegebene Datei nicht lesen)"},
    {IDS_FILE_UNREADABLE, "Aktualisierung fehlgeschlagen.\r\n\r\n(Die angegebene Datei kann nicht gelesen werden)"},
    {IDS_FILE_NOT_A_FILE,
     "Aktualisierung fehlgeschlagen.\r\n\r\n(Der angegebene Name bezeichnet einen Ordner oder ein Gerät, "
     "keine Aktualisierungsdatei)"},
    {IDS_FILE_HEADER_CUT,
     "Aktualisierung fehlgeschlagen.\r\n\r\n(Die angegebene Datei ist zu kurz für eine "
     "Aktualisierungsdatei)\r\n\r\nSie enthält %lu Bytes. Eine Aktualisierungsdatei beginnt mit einem Kopf von 44 "
     "Bytes, auf den das neue Betriebssystem folgt."},
    {IDS_FILE_NO_IMAGE,
     "Aktualisierung fehlgeschlagen.\r\n\r\n(Die angegebene Datei enthält kein Betriebssystem)\r\n\r\n"
     "Sie enthält den 44 Bytes langen Kopf einer Aktualisierungsdatei und nichts danach."},
    {IDS_FILE_TOO_LARGE,
     "Aktualisierung fehlgeschlagen.\r\n\r\n(Die angegebene Datei ist zu groß für eine "
     "Aktualisierungsdatei)\r\n\r\nEine Aktualisierungsdatei ist kleiner als 4 GB."},
    {IDS_PORT_LABEL, "&Anschluss:"},
    {IDS_BACK, "< &Zurück"},
    {IDS_NEXT, "&Weiter >"},
    {IDS_FINISH, "Fertig stellen"},
    {IDS_CANCEL, "Abbrechen"},
    {IDS_CLOSE, "Schließen"},
});
