// The firmware updater's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "updater/UpdaterResource.h"

// These French texts carry the same numbers as the English table, and each keeps the English
// placeholders in the same order, including the %s twice in the usage text. The button names and
// the graphic's caption stay in English inside French quotation marks, matching the English texts.
// A space stands before a colon, following French typography. The /pt switch and the port names
// are kept exactly as typed.
ORV_STRING_TABLE({
    {IDS_UPDATE_SUCCESSFUL, "Mise à jour réussie.\r\n\r\nCliquez sur Terminé pour quitter le programme de mise à jour."},
    {IDS_UPDATE_FAILED_CODE, "Échec de la mise à jour.\r\n\r\n(Erreur 0x%X)"},
    {IDS_DONE, "Terminé"},
    {IDS_TITLE, "Mise à jour de l'appareil OV Vellora"},
    {IDS_STEP_WELCOME,
     "Ce programme met à jour le système d'exploitation de votre appareil OV Vellora.\r\n\r\nCliquez sur Suivant pour "
     "continuer."},
    {IDS_STEP_SEND_PAGES,
     "Envoyez toutes les pages capturées qui se trouvent dans votre appareil OV Vellora.  Toutes les pages de "
     "l'appareil risquent d'être perdues pendant la mise à jour.\r\n\r\nAssurez-vous que les batteries de votre "
     "appareil OV Vellora sont entièrement chargées.\r\n\r\nCliquez sur Suivant pour continuer."},
    {IDS_STEP_CHOOSE_PORT,
     "Reliez votre appareil OV Vellora à l'ordinateur avec le câble série fourni avec l'appareil.\r\n\r\nChoisissez "
     "le port série auquel l'appareil est relié.\r\n\r\nCliquez sur Suivant pour continuer."},
    {IDS_STEP_DOWNLOAD_MODE,
     "Éteignez l'appareil OV Vellora.  Puis, en maintenant enfoncés les boutons « Send » et « Delete », allumez "
     "l'appareil.\r\n\r\nL'appareil affiche l'image « Downloading New Operating System ».\r\n\r\nCliquez sur Suivant "
     "pour continuer."},
    {IDS_STEP_READY, "Cliquez sur Suivant pour mettre à jour le système d'exploitation de l'appareil OV Vellora."},
    {IDS_INSTALLING, "Installation du nouveau système d'exploitation dans la mémoire de l'appareil ..."},
    {IDS_CANCELLED_WAITING,
     "Mise à jour annulée pendant l'attente de la confirmation.\r\n\r\nVérifiez sur l'appareil si la mise à jour a "
     "réussi."},
    {IDS_CANCELLED, "La mise à jour a été annulée.  Éteignez l'appareil OV Vellora."},
    {IDS_CONNECTING, "Connexion ..."},
    {IDS_COPYING, "Copie du nouveau système d'exploitation vers l'appareil ..."},
    {IDS_IN_PROGRESS, "Mise à jour en cours ..."},
    {17, "Échec de la mise à jour.\r\n\r\n(Erreur de réception)"},
    {18, "Échec de la mise à jour.\r\n\r\n(Erreur de trame)"},
    {19, "Échec de la mise à jour.\r\n\r\n(Erreur de parité)"},
    {20, "Échec de la mise à jour.\r\n\r\n(Erreur de débordement)"},
    {21, "Échec de la mise à jour.\r\n\r\n(Erreur CRC)"},
    {22, "Échec de la mise à jour.\r\n\r\n(Délai de réception d'un caractère dépassé)"},
    {23, "Échec de la mise à jour.\r\n\r\n(Erreur de mémoire flash)"},
    {IDS_INTERNAL_ERROR, "Échec de la mise à jour.\r\n\r\n(Erreur interne)"},
    {IDS_IMAGE_ERROR, "Échec de la mise à jour.\r\n\r\n(Erreur dans le fichier du micrologiciel)"},
    {IDS_SYNC_ERROR, "Échec de la mise à jour.\r\n\r\n(Erreur de synchronisation)"},
    {IDS_POWERED_OFF, "Échec de la mise à jour.\r\n\r\n(Appareil éteint)"},
    {IDS_FILE_DOES_NOT_EXIST, "Échec de la mise à jour.\r\n\r\n(Le fichier indiqué n'existe pas)"},
    {IDS_NO_FILE, "Échec de la mise à jour.\r\n\r\n(Aucun fichier de mise à jour indiqué)"},
    {IDS_UNEXPECTED_EXCEPTION, "Échec de la mise à jour.\r\n\r\n(Exception inattendue)"},
    {IDS_INVALID_COMMAND_LINE,
     "Pour mettre à jour le système d'exploitation de votre appareil OV Vellora, démarrez le programme avec le "
     "fichier de mise à jour :\r\n\r\n%s FICHIER\r\n\r\nPour mettre à jour tout de suite par un port série "
     "(ttyS0, ttyUSB0 ...), sans les étapes de l'assistant :\r\n\r\n%s /pt FICHIER PORT"},
    {40, "Échec de la mise à jour.\r\n\r\n(Erreur d'initialisation du programme)"},
    {41, "Échec de la mise à jour.\r\n\r\n(Le port indiqué est occupé)"},
    {42, "Échec de la mise à jour.\r\n\r\n(L'appareil n'a pas répondu)"},
    {43, "Échec de la mise à jour.\r\n\r\n(Ce programme n'est pas compatible avec l'appareil connecté)"},
    {IDS_VERSION_SAME,
     "Le nouveau système d'exploitation est identique à celui de votre appareil OV Vellora.\r\n\r\nCliquez sur OK "
     "pour continuer."},
    {IDS_VERSION_OLDER,
     "Le nouveau système d'exploitation est plus ancien que celui de votre appareil OV Vellora.\r\n\r\nCliquez sur "
     "OK pour continuer."},
    {IDS_NEW_VERSION, "Nouvelle version %lu.%lu.%lu"},
    {IDS_UPDATING, "Mise à jour du système d'exploitation de l'appareil OV Vellora."},
    {IDS_FILE_ACCESS_DENIED, "Échec de la mise à jour.\r\n\r\n(Vous n'êtes pas autorisé à lire le fichier indiqué)"},
    {IDS_FILE_UNREADABLE, "Échec de la mise à jour.\r\n\r\n(Le fichier indiqué ne peut pas être lu)"},
    {IDS_FILE_NOT_A_FILE,
     "Échec de la mise à jour.\r\n\r\n(Le nom indiqué désigne un dossier ou un périphérique, pas un "
     "fichier de mise à jour)"},
    {IDS_FILE_HEADER_CUT,
     "Échec de la mise à jour.\r\n\r\n(Le fichier indiqué est trop court pour être un fichier de mise à "
     "jour)\r\n\r\nIl contient %lu octets. Un fichier de mise à jour commence par un en-tête de 44 octets, suivi du "
     "nouveau système d'exploitation."},
    {IDS_FILE_NO_IMAGE,
     "Échec de la mise à jour.\r\n\r\n(Le fichier indiqué ne contient aucun système d'exploitation)"
     "\r\n\r\nIl contient l'en-tête de 44 octets d'un fichier de mise à jour, et rien après."},
    {IDS_FILE_TOO_LARGE,
     "Échec de la mise à jour.\r\n\r\n(Le fichier indiqué est trop volumineux pour être un fichier de "
     "mise à jour)\r\n\r\nUn fichier de mise à jour fait moins de 4 Go."},
    {IDS_PORT_LABEL, "&Port :"},
    {IDS_BACK, "< &Précédent"},
    {IDS_NEXT, "&Suivant >"},
    {IDS_FINISH, "Terminer"},
    {IDS_CANCEL, "Annuler"},
    {IDS_CLOSE, "Fermer"},
});
