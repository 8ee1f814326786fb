// The assistant's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "assistant/AssistResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

// Holds the English table's ids in the same order with French texts, and keeps every entry's
// conversions in the English order, as in "%d sur %d" and "%lu sur %lu". The name template stays
// "OV Capture ###", so the example file name in IDS_MULTI_PAGE_TEXT is the English one too. If the
// template changes, the example should change with it. The texts follow French spacing, with a
// space before ":" and "?", as in "Fichier introuvable :". The _FR variants of the two help macros
// supply the French forms of the shared help entries. Every text must still fit AssistString's
// 1024-char buffer.
ORV_STRING_TABLE({
    {IDS_ABOUT_MENU, "À &propos de l'Assistant d'enregistrement OV Vellora ..."},
    {IDS_NAME_TEMPLATE, "OV Capture ###"},
    {IDS_SAVE_TO, "Enregistrer sous ..."},
    {IDS_REFRESH_MENU, "&Actualiser"},
    // Stored in the name templates of the settings: the same in every language.
    {IDS_DATE_TEMPLATE, "[Date] ###"},
    {IDS_SHELLEXEC_UNABLE, "Impossible de terminer l'opération"},
    {IDS_SHELLEXEC_MEMORY, "Mémoire ou ressources insuffisantes"},
    {IDS_SHELLEXEC_NOT_FOUND, "Fichier introuvable :"},
    {IDS_SHELLEXEC_EXECUTABLE, "Impossible d'ouvrir le programme"},
    {IDS_SHELLEXEC_ACCESS, "Violation d'accès ou de partage"},
    {IDS_SHELLEXEC_DDE, "Échec de la transaction DDE"},
    HELP_SHELLEXEC_NO_OPENER_STRING_FR,
    {IDS_DELETE_QUESTION, "Voulez-vous vraiment supprimer le document actuel ?"},
    {IDS_ASSIST_TITLE, "Assistant d'enregistrement OV Vellora"},
    {IDS_DELETE_CAPTION, "Confirmer la suppression"},
    // The name of a message that other programs register: never translated.
    {IDS_REFRESH_MESSAGE, "OVVelloraSTFA-RefreshDocListMsg"},
    {IDS_POSITION, "%d sur %d"},
    {IDS_PROGRAM_ERROR, "Erreur du programme"},
    {IDS_PROGRAM_ERROR_TEXT, "Des composants du logiciel OV Vellora sont absents ou endommagés.  Réinstallez le "
                             "logiciel OV Vellora."},
    {IDS_REPLACE_QUESTION, "%s existe déjà.\r\nVoulez-vous le remplacer ?"},
    {IDS_ERROR_CODE, "Code d'erreur : 0x%X"},
    {IDS_UNEXPECTED_TEXT, "L'Assistant d'enregistrement ne peut pas enregistrer le document actuel à cause d'une "
                          "erreur inattendue.\r\n"},
    {IDS_UNEXPECTED_CAPTION, "Opération impossible - Erreur inattendue"},
    {IDS_ACCESS_DENIED_TEXT, "L'Assistant d'enregistrement ne peut pas enregistrer le document actuel. L'accès au "
                             "fichier ou au dossier choisi a été refusé, ou un autre programme utilise le "
                             "fichier.\r\n"},
    {IDS_ACCESS_DENIED_CAPTION, "Opération impossible - Accès refusé"},
    {IDS_DELETE_FAILED_TEXT, "L'Assistant d'enregistrement ne peut pas supprimer le document actuel.\n"},
    {IDS_DELETE_FAILED_CAPTION, "Opération impossible - Échec de la suppression"},
    {IDS_DISK_FULL_TEXT, "L'Assistant d'enregistrement ne peut pas enregistrer le document actuel. Il n'y a pas "
                         "assez de place sur le disque choisi.\r\n"},
    {IDS_DISK_FULL_CAPTION, "Opération impossible - Disque plein"},
    {IDS_UNABLE_TO_START, "Erreur du programme - Démarrage impossible"},
    {IDS_ABOUT_TEXT, "Assistant d'enregistrement OV Vellora\r\nVersion %s"},
    {IDS_MULTI_PAGE_TEXT,
     "Ce document contient plusieurs pages.  Le type de fichier choisi n'accepte qu'une page par fichier.\r\n\r\nSi "
     "vous continuez, un fichier distinct sera créé pour chaque page.  Le nom de chaque fichier reprend le nom que "
     "vous avez indiqué, suivi du rang de la page dans le document d'origine. \r\n\r\nPar exemple, « OV Capture "
     "032_1.TIF ».\r\n\r\nCliquez sur OK pour continuer, ou sur Annuler pour revenir à la boîte de dialogue "
     "« Enregistrer sous »."},
    {IDS_BUTTON_OK, "OK"},
    {IDS_BUTTON_CANCEL, "Annuler"},
    {IDS_ABOUT_CAPTION, "À propos de l'Assistant d'enregistrement OV Vellora"},
    {IDS_SAVE_ONTO_SOURCE, "%s est le document en cours d'enregistrement.\r\nChoisissez un autre nom pour le fichier "
                           "enregistré."},
    {IDS_NAME_TOO_LONG, "Le nom est trop long : raccourcissez-le pour enregistrer le document."},
    {IDS_FOLDER_MOVED, "Le dossier %s a été déplacé ou remplacé pendant l'enregistrement du document.\r\nRien n'a "
                       "été enregistré, et le document reste dans la liste. Choisissez de nouveau le dossier pour "
                       "l'enregistrer."},
    {IDS_PAGE_REFUSED_CAPTION, "Opération impossible - Page impossible à enregistrer"},
    {IDS_PAGE_DAMAGED, "La page %d du document actuel ne peut pas être enregistrée en %s : elle est endommagée, son "
                       "image ne peut pas être décodée."},
    {IDS_PAGE_TOO_LARGE, "La page %d du document actuel ne peut pas être enregistrée en %s : son image est plus "
                         "grande qu'une page ne peut l'être."},
    {IDS_PAGE_FORM, "La page %d du document actuel ne peut pas être enregistrée en %s : ce type de fichier ne peut "
                    "pas contenir son image telle qu'elle a été reçue."},
    {IDS_PAGE_OTHER_TYPES, "Le document reste dans la liste. Il peut être enregistré en :%s"},
    {IDS_PAGE_NO_OTHER_TYPE, "Le document reste dans la liste. Aucun autre type de fichier ne peut le contenir non "
                             "plus."},
    {IDS_INFO_CAPTION, "Informations sur le document"},
    {IDS_INFO_NUMBER, "Numéro du document :"},
    {IDS_INFO_DATE, "Date de réception :"},
    {IDS_INFO_PAGES, "Nombre de pages :"},
    {IDS_UNPROCESSED_CAPTION, "Documents non traités"},
    {IDS_UNPROCESSED_TEXT, "Des documents restent dans l'Assistant d'enregistrement."},
    {IDS_UNPROCESSED_GROUP, "Que voulez-vous faire ?"},
    {IDS_UNPROCESSED_KEEP, "Conserver les documents pour les traiter plus tard."},
    {IDS_UNPROCESSED_DELETE, "Supprimer les documents restants."},
    {IDS_UNPROCESSED_ALWAYS_KEEP, "Toujours conserver les documents. \r\nNe plus afficher cette boîte de dialogue."},
    {IDS_BUTTON_SAVE_TO, "&Enregistrer sous ..."},
    {IDS_BUTTON_INFO, "&Infos"},
    {IDS_BUTTON_DELETE, "&Supprimer"},
    {IDS_BUTTON_CLOSE, "&Fermer"},
    {IDS_MENU_BUTTON, "À propos de l'assistant, actualiser la liste"},
    {IDS_READING, "Lecture des documents ...\r\n%lu sur %lu"},
    {IDS_UNREADABLE_ONE, "Un document de l'Assistant d'enregistrement ne peut pas être lu et n'est pas affiché. Il "
                         "reste inchangé dans le dossier :\r\n%s"},
    {IDS_UNREADABLE_MANY, "%d documents de l'Assistant d'enregistrement ne peuvent pas être lus et ne sont pas "
                          "affichés. Ils restent inchangés dans le dossier :\r\n%s"},
    {IDS_SAVING, "Enregistrement ..."},
    {IDS_ERROR_BOX_CAPTION, "Opération impossible -"},
    {IDS_MULTI_PAGE_CAPTION, "Enregistrer un document multipage dans un format à une page"},
    {IDS_MULTI_PAGE_DONT_SHOW, "Ne plus afficher cette boîte de dialogue."},
    HELP_CODE_MEANING_STRINGS_FR,
});
