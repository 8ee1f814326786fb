// The utility's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "common/HelpShellExecute.h"
#include "utility/KUtilResource.h"

ORV_STRING_TABLE({
    {IDS_MENU_ABOUT, "À &propos de l'utilitaire OV Vellora ..."},
    {IDS_KUTIL_CAPTION, "Utilitaire OV Vellora"},
    {IDS_MENU_SHOW_TRAY_ICON, "Ajouter l'&icône à la zone de notification"},
    {IDS_MENU_HIDE_TRAY_ICON, "Retirer l'&icône de la zone de notification"},
    {IDS_STATE_READY, "%s prêt\nEn attente de connexion"},
    {IDS_OPEN_ITEM, "Ouvrir l'élément"},
    {IDS_CLOSE_ITEM, "Fermer l'élément"},
    {IDS_INIT_INTRO,
     "L'installation vous demande maintenant de :\n\n  - choisir le port d'E/S par lequel votre ordinateur "
     "communique\n    avec l'appareil OV Vellora ;\n\n  - choisir le traitement des documents reçus\n    de "
     "l'appareil OV Vellora."},
    {IDS_RESET_INTRO,
     "La configuration du logiciel OV Vellora est incomplète.  Cet assistant vous permet de\u00a0:\n\n  - choisir le port "
     "d'E/S par lequel votre ordinateur communique\n    avec l'appareil OV Vellora ;\n\n  - choisir le traitement "
     "des documents reçus\n    de l'appareil OV Vellora."},
    {IDS_CAUSE_PORT_IN_USE,
     "- Port utilisé par un autre programme, ou que votre utilisateur ne peut pas ouvrir (groupe dialout)"},
    {IDS_CAUSE_NO_IRDA_DRIVERS, "- La prise en charge de l'infrarouge (IrDA) n'est pas installée"},
    {IDS_CAUSE_INCOMPLETE_INSTALL, "- L'installation du logiciel OV Vellora est incomplète"},
    {IDS_CAUSE_IR_DISABLED, "- L'infrarouge est désactivé"},
    {IDS_CAUSE_NO_STI_ENTRY, "- Aucune entrée de périphérique OV Vellora pour ce port"},
    {IDS_CAUSE_PORT_CONFIGURATION, "- Le port est absent ou ne fonctionne pas (adaptateur USB débranché ?)"},
    {IDS_CAUSE_MODEM, "- Un programme de modem utilise peut-être le port"},
    {IDS_STATE_ERROR, "%s erreur\nImpossible d'ouvrir le port"},
    {IDS_STATE_DISABLED, "%s désactivé"},
    {IDS_STATE_ACTIVE, "%s actif\nTransfert en cours"},
    {IDS_PORT_BENEFITS,
     "Infrarouge (IR) :\r\n  - Transferts plus rapides\r\n  - Aucun câble nécessaire\r\n\r\nSérie :\r\n  - Présent "
     "sur la plupart des systèmes\r\n\r\nREMARQUE : débranchez toujours l'appareil Vellora du câble série pendant la "
     "capture ou la consultation de pages."},
    {IDS_COMM_INTRO_STATUS,
     "Vérifiez l'état actuel, ou configurez un port d'E/S pour communiquer avec votre appareil OV Vellora."},
    {IDS_COMM_INTRO_SELECT,
     "Choisissez le port d'E/S par lequel votre ordinateur communique\r\navec l'appareil OV Vellora.  (Vous devez "
     "choisir un port pour continuer)"},
    {IDS_DESC_ACTIVE, "L'appareil OV Vellora est connecté à votre ordinateur et le transfert des données est en cours."},
    {IDS_DESC_IR_READY,
     "Votre ordinateur attend (écoute) une connexion d'un appareil OV Vellora sur le port IR. Aucun appareil OV "
     "Vellora n'est détecté pour l'instant.\r\n\r\nAvant d'envoyer des pages, vérifiez que le port IR de l'ordinateur "
     "est activé, que l'appareil OV Vellora est allumé et qu'il se trouve à moins d'un mètre de l'ordinateur."},
    {IDS_DESC_IR_DISABLED,
     "L'ordinateur est configuré pour l'infrarouge (IR), mais n'écoute pas les connexions OV Vellora.\r\n\r\nPour "
     "activer le logiciel OV Vellora, cochez la case « Activer la communication OV Vellora », puis cliquez sur OK."},
    {IDS_DESC_IR_ERROR,
     "Le logiciel OV Vellora ne parvient pas à accéder au port infrarouge.\r\n\r\nVérifiez que l'infrarouge est "
     "activé et que le service infrarouge de remplacement d'OV Vellora fonctionne sur cet ordinateur.\r\n\r\nUne "
     "fois l'erreur corrigée, réactivez le logiciel OV Vellora en cochant la case « Activer la communication OV "
     "Vellora », puis cliquez sur OK."},
    {IDS_DESC_SERIAL_READY,
     "Votre ordinateur attend (écoute) une connexion d'un appareil OV Vellora sur le port série. Aucun appareil OV "
     "Vellora n'est détecté pour l'instant.\r\n\r\nAvant d'envoyer des pages, vérifiez que le câble série est bien "
     "branché à l'appareil OV Vellora et à l'ordinateur, et que les deux sont allumés.\r\n\r\nREMARQUE : débranchez "
     "toujours l'appareil Vellora du câble série pendant la capture ou la consultation de pages."},
    {IDS_DESC_SERIAL_DISABLED,
     "L'ordinateur est configuré pour la communication série, mais n'écoute pas les connexions OV "
     "Vellora.\r\n\r\nPour activer le logiciel OV Vellora, cochez la case « Activer la communication OV Vellora », "
     "puis cliquez sur OK."},
    {IDS_DESC_SERIAL_ERROR,
     "Le logiciel OV Vellora ne parvient pas à accéder au port choisi.\r\n\r\nVérifiez que le port existe toujours "
     "(un adaptateur série USB a peut-être été débranché) et que votre utilisateur a le droit de l'ouvrir : les "
     "ports série appartiennent au groupe dialout.\r\n\r\nUne fois l'erreur corrigée, réactivez le logiciel OV "
     "Vellora en cochant la case « Activer la communication OV Vellora », puis cliquez sur OK."},
    {IDS_BENEFITS_CAPTION, "Avantages des ports d'E/S"},
    {IDS_SETTINGS_MODIFIED_MSG, "OVVelloraKUtil-SettingsModifiedMsg"},
    {IDS_MENU_START_BROKER, "&Démarrer le logiciel de communication OV Vellora"},
    {IDS_SHELLEXEC_FIRST, "Impossible de terminer l'opération"},
    {IDS_SHELLEXEC_FIRST + 1, "Mémoire ou ressources insuffisantes"},
    {IDS_SHELLEXEC_FIRST + 2, "Fichier introuvable :"},
    {IDS_SHELLEXEC_FIRST + 3, "Impossible d'ouvrir le programme"},
    {IDS_SHELLEXEC_FIRST + 4, "Violation d'accès ou de partage"},
    {IDS_SHELLEXEC_FIRST + 5, "Échec de la transaction DDE"},
    HELP_SHELLEXEC_NO_OPENER_STRING_FR,
    {IDS_DESC_NOT_CONTACTED,
     "L'utilitaire OV Vellora ne parvient pas à joindre le logiciel de communication OV Vellora.\r\n\r\nCliquez sur "
     "le bouton de menu en bas à gauche de cette fenêtre, puis choisissez « Démarrer le logiciel de communication OV "
     "Vellora »."},
    {IDS_DESC_SERIAL_CONFLICT,
     "Le logiciel OV Vellora ne parvient pas à accéder au port série choisi.\r\n\r\nVérifiez si un autre programme "
     "actif utilise le même port, et si votre utilisateur a le droit de l'ouvrir : les ports série appartiennent au "
     "groupe dialout.\r\n\r\nUne fois le conflit résolu, réactivez le logiciel OV Vellora en cochant la case « "
     "Activer la communication OV Vellora », puis cliquez sur OK."},
    {IDS_STATE_SERIAL_CONFLICT, "%s erreur\nConflit de partage du port"},
    {IDS_STATE_IR_OFF, "%s erreur\nL'IR est désactivé"},
    {IDS_DESC_IR_OFF,
     "Le logiciel OV Vellora ne peut pas écouter les connexions, car l'infrarouge a été désactivé sur cet "
     "ordinateur.\r\n\r\nRéactivez l'infrarouge, puis réactivez le logiciel OV Vellora en cochant la case « Activer "
     "la communication OV Vellora » et cliquez sur OK."},
    {IDS_CANNOT_OPEN_PORT, "Le logiciel OV Vellora ne parvient pas à ouvrir le port d'E/S (%s)."},
    {IDS_STATUS_UNAVAILABLE, "État indisponible"},
    {IDS_NO_BROKER_CAPTION, "Impossible d'établir la communication"},
    {IDS_NO_BROKER_TEXT, "L'utilitaire OV Vellora ne peut pas communiquer avec le logiciel de communication OV Vellora."},
    {IDS_MENU_STOP_BROKER, "&Arrêter le logiciel de communication OV Vellora"},
    {IDS_CURRENT_STATUS, "État actuel"},
    {IDS_CAUSE_IR_SERVICE, "- Le service infrarouge n'est pas démarré"},
    {IDS_IR_NO_SERVICE, "Non disponible : le service infrarouge n'est pas démarré"},
    {IDS_IR_SWITCHED_OFF, "Non disponible : l'infrarouge est désactivé"},
    {IDS_IR_NOT_AVAILABLE, "Non disponible sur cet ordinateur"},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Annuler"},
    {IDS_BUTTON_BACK, "< &Précédent"},
    {IDS_BUTTON_NEXT, "&Suivant >"},
    {IDS_BUTTON_FINISH, "Terminer"},
    {IDS_MENU_BUTTON, "Menu de l'utilitaire OV Vellora"},
    {IDS_COMM_TITLE, "Communication"},
    {IDS_COMM_INFRARED, "&Infrarouge (IR)"},
    {IDS_COMM_SERIAL, "&Série sur :"},
    {IDS_COMM_ADVANCED, "&Avancé ..."},
    {IDS_COMM_ENABLE, "A&ctiver la communication OV Vellora"},
    {IDS_COMM_PORT_GROUP, "Choix du port"},
    {IDS_COMM_ACTIVATION_GROUP, "Activation OV Vellora"},
    {IDS_COMM_CFG_ERR_CAPTION, "Erreur de configuration du port"},
    {IDS_ABOUT_CAPTION, "À propos de l'utilitaire OV Vellora"},
    {IDS_ABOUT_TEXT, "Utilitaire OV Vellora pour PC"},
    {IDS_ABOUT_NOTICE, "Règle la façon dont votre ordinateur reçoit les pages de votre appareil OV Vellora."},
    {IDS_BUTTON_HELP, "&Aide"},
    {IDS_CFG_ERR_CAUSES, "Causes probables :"},
    {IDS_CFG_ERR_OK, "Cliquez sur OK pour conserver la configuration actuelle."},
    {IDS_CFG_ERR_CANCEL, "Cliquez sur Annuler pour indiquer de nouveaux réglages."},
    {IDS_CFG_ERR_HELP, "Cliquez sur Aide pour résoudre les problèmes d'E/S."},
    {IDS_TIPS_TITLE, "Comment ..."},
    {IDS_TIPS_TEXT, "Double-cliquez sur un sujet pour en savoir plus sur votre \r\nappareil OV Vellora"},
    {IDS_TREE_OPEN, "Ouvrir"},
    {IDS_LINKS_TITLE, "Contacter OV"},
    {IDS_LINKS_TEXT,
     "Double-cliquez sur un sujet pour trouver les dernières informations et mises à jour de votre appareil OV "
     "Vellora."},
    {IDS_INIT_INTRO_TITLE, "Réglages OV Vellora"},
    {IDS_CONFIRM_TITLE, "Pour modifier les réglages plus tard ..."},
    {IDS_CONFIRM_TEXT,
     "Vous pourrez modifier ces réglages en ouvrant l'utilitaire OV Vellora.\r\n\r\nPour l'ouvrir, cliquez sur "
     "l'icône OV Vellora dans la zone de notification, ou choisissez « Utilitaire OV Vellora » dans le menu des "
     "applications."},
    {IDS_RESET_INTRO_TITLE, "Installation OV Vellora"},
    {IDS_RESET_IF_CANCELLED, "Si vous annulez la configuration maintenant :"},
    {IDS_RESET_ASK_AGAIN, "&Redemander à la prochaine ouverture de session"},
    {IDS_RESET_NO_AUTOSTART, "Ne &pas démarrer le logiciel de communication à l'ouverture de session"},
    {IDS_RESET_AUTOSTART_NOTE,
     "Choisir plus tard un port dans l'utilitaire OV Vellora le fait de nouveau démarrer à l'ouverture de "
     "session."},
    {IDS_CAPS_TITLE, "Réception des documents"},
    {IDS_CAPS_LABEL, "À la réception de &documents :"},
    {IDS_CAPS_INTRO, "Choisissez le traitement des documents reçus de l'appareil OV Vellora."},
    {IDS_ADV_CAPTION, "Options série avancées"},
    {IDS_ADV_HINT,
     "Ne modifiez ce réglage que si vous rencontrez des difficultés de communication avec votre appareil OV Vellora."},
    {IDS_ADV_GROUP, "Débit maximal de transfert"},
    {IDS_ADV_FASTER, "Transferts plus rapides"},
    {IDS_ADV_COMPATIBLE, "Plus compatible avec les anciens systèmes"},
    {IDS_ADV_115K, "115K BAUD"},
    {IDS_ADV_38K, "38,4K BAUD"},
    {IDS_ADV_9600, "9600 BAUD"},
});
