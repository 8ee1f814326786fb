// The broker's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

// Mirrors the English IDs, with each text's specifiers in the same count and order, since
// BrokerFormat fills slots by position: IDS_DOCUMENT_PAGE and IDS_TIP_RECOGNISING keep four %d,
// and IDS_OCR_NO_LANGUAGE_DATA keeps two %s. A space comes before :, ; and ?, and « » enclose the
// quoted name, so the spaces in "%s ; " are part of the text. Unlike the other two tables, the
// IDS_OCR_LANGUAGE_* names carry their article ("l'anglais"). The help entries come from the _FR
// macro variants, and accented letters count at their encoded byte size against the 512-char load
// buffer.
ORV_STRING_TABLE({
    IOB_NAME_STRINGS,
    {IDS_COMM_ENABLE, "Activer la communication OV Vellora"},
    {IDS_COMM_DISABLE, "Désactiver la communication OV Vellora"},
    {IDS_TIP_WAITING, "en attente de connexion"},
    {IDS_TIP_CONNECTED, "connexion active"},
    {IDS_TIP_DISABLED, "communication désactivée"},
    {IDS_TIP_PORT_ERROR, "erreur de port"},
    {IDS_TIP_PREFIX, "OV Vellora - %s ; "},
    {IDS_TIP_SHARING_CONFLICT, "conflit de partage du port"},
    {IDS_TIP_IR_DISABLED, "port IR désactivé"},
    {IDS_TIP_NO_PORT, "aucun port choisi"},
    {IDS_CONNECTING, "Connexion ..."},
    {IDS_RECEIVING, "Réception ..."},
    {IDS_ERROR_CODE, "Code d'erreur (0x%x)"},
    {IDS_CAUSE_PORT_IN_USE,
     "- Port utilisé par un autre programme, ou que votre utilisateur ne peut pas ouvrir (groupe dialout)"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- La prise en charge de l'infrarouge (IrDA) n'est pas installée"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- L'installation du logiciel OV Vellora est incomplète"},
    {IDS_CAUSE_IR_DISABLED, "- L'infrarouge est désactivé"},
    {IDS_CAUSE_NO_STI_ENTRY, "- Aucune entrée de périphérique OV Vellora pour ce port"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- Le port est absent ou ne fonctionne pas (adaptateur USB débranché ?)"},
    {IDS_SHELLEXEC_UNABLE, "Impossible de terminer l'opération"},
    {IDS_SHELLEXEC_MEMORY, "Mémoire ou ressources insuffisantes"},
    {IDS_SHELLEXEC_NOT_FOUND, "Fichier introuvable :"},
    {IDS_SHELLEXEC_EXECUTABLE, "Impossible d'ouvrir le programme"},
    {IDS_SHELLEXEC_ACCESS, "Violation d'accès ou de partage"},
    {IDS_SHELLEXEC_DDE, "Échec de la transaction DDE"},
    HELP_SHELLEXEC_NO_OPENER_STRING_FR,
    {IDS_CANNOT_OPEN_PORT, "Le logiciel OV Vellora ne parvient pas à ouvrir le port d'E/S (%s)."},
    {IDS_TERMINATED_NOT_RESPONDING, "Connexion interrompue - L'appareil ne répond pas"},
    {IDS_TERMINATED_INVALID_DATA, "Connexion interrompue - Données non valides"},
    {IDS_TERMINATED_UNEXPECTED, "Connexion interrompue - Erreur inattendue"},
    {IDS_TERMINATED_CONFIGURATION, "Connexion interrompue - Erreur de configuration"},
    {IDS_TERMINATED_DISK_FULL, "Connexion interrompue - Disque plein"},
    {IDS_TERMINATED_CANNOT_CREATE, "Connexion interrompue - Impossible de créer le fichier"},
    {IDS_TERMINATED_INVALID_DATA_TEXT,
     "Des informations non valides ont été reçues de l'appareil OV Vellora.  Redémarrez l'appareil, puis envoyez à "
     "nouveau le document."},
    {IDS_TERMINATED_NOT_RESPONDING_TEXT,
     "L'appareil OV Vellora ne répond plus.  Vérifiez le câble série ou le trajet infrarouge, puis envoyez à nouveau "
     "le document."},
    {IDS_TERMINATED_CONFIGURATION_TEXT,
     "Le logiciel OV Vellora ne peut pas accepter les documents de l'appareil OV Vellora.  Vérifiez l'onglet "
     "Réception des documents de l'utilitaire OV Vellora."},
    {IDS_TERMINATED_DISK_FULL_TEXT,
     "La destination des documents reçus de l'appareil OV Vellora est pleine.  Supprimez des fichiers inutiles, ou "
     "choisissez une autre destination dans l'utilitaire OV Vellora."},
    {IDS_TERMINATED_CANNOT_CREATE_TEXT,
     "Le logiciel OV Vellora ne parvient pas à créer de fichier dans la destination indiquée.  Vérifiez que vous "
     "avez le droit d'y écrire, ou choisissez une autre destination pour les fichiers reçus dans l'utilitaire OV "
     "Vellora."},
    {IDS_TERMINATED_UNEXPECTED_TEXT,
     "Une erreur inattendue s'est produite.  La connexion avec l'appareil OV Vellora a été interrompue."},
    {IDS_CAUSE_MODEM, "- Un programme de modem utilise peut-être le port"},
    {IDS_CAUSE_IR_SERVICE, "- Le service infrarouge n'est pas démarré"},
    {IDS_DOCUMENT_PAGE, "Document %d sur %d ; page %d sur %d"},
    {IDS_TO, "Vers : "},
    {IDS_TIP_RECOGNISING, "Reconnaissance du texte : document %d sur %d, page %d sur %d"},
    {IDS_OCR_NO_LANGUAGE_DATA, "Les données linguistiques pour %s ne sont pas installées. Installez %s pour que les "
                               "documents reçus ensuite deviennent interrogeables."},
    {IDS_OCR_LANGUAGE_DATA, "Les données de ses langues n'étaient pas installées. Installez-les pour que les "
                            "documents reçus ensuite deviennent interrogeables."},
    {IDS_OCR_DISK_FULL, "Le disque est plein. Libérez de la place : le texte sera ajouté après la prochaine "
                        "session, ou au prochain démarrage du gestionnaire d'E/S."},
    {IDS_OCR_LANGUAGE_ENG, "l'anglais"},
    {IDS_OCR_LANGUAGE_DEU, "l'allemand"},
    {IDS_OCR_LANGUAGE_FRA, "le français"},
    {IDS_OCR_DOCUMENT, "« %s » dans %s reste sans texte interrogeable."},
    {IDS_OCR_NOT_WRITABLE, "Le dossier ne permet pas de remplacer le document. Autorisez l'écriture dans le "
                           "dossier : le texte sera ajouté après la prochaine session, ou au prochain démarrage "
                           "du gestionnaire d'E/S."},
    {IDS_OCR_PAGE_TOO_LARGE, "Une page est trop grande pour la reconnaissance du texte. Le document reste tel qu'il "
                             "a été enregistré ; les pages numérisées à une résolution plus faible peuvent devenir "
                             "interrogeables."},
    {IDS_OCR_UNREADABLE, "Le fichier ne peut pas être lu : il est endommagé ou n'a pas été créé par OV Vellora. "
                         "Il reste tel quel ; ouvrez-le pour le vérifier."},
    {IDS_OCR_FAILED, "La reconnaissance du texte a échoué (son journal indique pourquoi). Le document reste "
                     "tel qu'il a été enregistré ; si cela se reproduit, réinstallez les paquets de "
                     "reconnaissance du texte (tesseract-ocr)."},
    {IDS_OCR_MORE, "%d autres documents restent sans texte interrogeable ; le journal de la reconnaissance "
                   "du texte les nomme."},
    {IDS_INSTALLATION_GONE, "OV Vellora a été supprimé de cet ordinateur pendant que le gestionnaire d'E/S "
                            "fonctionnait. Le gestionnaire d'E/S s'arrête maintenant et ne reçoit plus de documents."},
    {IDS_MENU_FILE, "&Fichier"},
    {IDS_MENU_IOCHECKER, "&Vérifier les ports d'E/S"},
    {IDS_MENU_HIDE_WINDOW, "&Masquer la fenêtre du gestionnaire d'E/S"},
    {IDS_MENU_EXIT, "&Quitter"},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Annuler"},
    {IDS_BUTTON_HELP, "&Aide"},
    {IDS_COMM_INIT_CAPTION, "Erreur d'initialisation de la communication"},
    {IDS_COMM_INIT_CAUSES, "Causes probables :"},
    {IDS_COMM_INIT_OK,
     "Cliquez sur OK pour conserver la configuration actuelle.  \r\nREMARQUE : le logiciel sera désactivé."},
    {IDS_COMM_INIT_CANCEL,
     "Cliquez sur Annuler pour ouvrir l'utilitaire OV Vellora et indiquer de nouveaux réglages."},
    {IDS_COMM_INIT_HELP, "Cliquez sur Aide pour résoudre les problèmes d'E/S."},
    {IDS_UNRECOVERABLE_CAPTION, "Erreur irrécupérable"},
    {IDS_UNRECOVERABLE_TEXT,
     "Le logiciel de communication OV Vellora a rencontré une erreur irrécupérable et s'est arrêté.  Pour le "
     "redémarrer, ouvrez l'utilitaire OV Vellora depuis le menu des applications et choisissez « Démarrer le "
     "logiciel de communication OV Vellora » dans son menu, ou fermez votre session et rouvrez-la.\r\n\r\nSi le "
     "problème persiste, réinstallez le logiciel OV Vellora."},
    {IDS_BROKER_TITLE, "Gestionnaire d'E/S OV Vellora"},
    {IDS_MENU_OPEN_KUTIL, "Ouvrir l'utilitaire OV Vellora..."},
    {IDS_BUTTON_CLOSE, "Fermer"},
    {IDS_IOCHECK_CAPTION, "État des ports d'E/S"},
    {IDS_IOCHECK_PORT, "Port détecté %d"},
    {IDS_IOCHECK_HARDWARE, "Matériel"},
    {IDS_IOCHECK_HW_NAME, "Nom :          %s"},
    {IDS_IOCHECK_HW_TYPE, "Type :           %s"},
    {IDS_IOCHECK_HW_STATUS, "État :         %s"},
    {IDS_IOCHECK_STI, "STI"},
    {IDS_IOCHECK_STI_CREATE_NAME, "CreateName :      %s"},
    {IDS_IOCHECK_STI_DEVICE_NAME, "DeviceName :     %s"},
    {IDS_IOCHECK_STI_STATUS, "État :                %s"},
    HELP_CODE_MEANING_STRINGS_FR,
});
