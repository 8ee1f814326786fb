// The store action's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/StoreResource.h"
#include "common/HelpShellExecute.h"

ORV_STRING_TABLE({
    {IDS_STORE_DESCRIPTION, "ouvrir l'Assistant d'enregistrement"},
    // The queue's folder and extension and the assistant's switch: the same in every language.
    {IDS_STORE_QUEUE_FOLDER, "STFADocs"},
    {IDS_STORE_EXTENSION, "KTF"},
    {IDS_STORE_VIEW_MOST_RECENT, "/ViewMostRecent"},
    {IDS_STORE_QUEUE_NOT_YOURS, "Les documents n'ont pas été reçus : l'Assistant d'enregistrement les conserve dans le "
                                "dossier %s, qui ne vous appartient pas."},
    {IDS_STORE_BAD_EXTENSION, "Les documents n'ont pas été reçus : leur extension de fichier « %s » ne peut pas "
                              "servir. Elle compte au plus 3 caractères, sans « / », saut de ligne ni autre caractère "
                              "de contrôle (« \uFFFD » signale un texte non valide)."},
    {IDS_STORE_GROUP, "Enregistrement interactif"},
    {IDS_STORE_TEXT, "Avec l'Assistant d'enregistrement, vous choisissez les préférences de fichier pour chaque "
                     "document."},
    {IDS_STORE_OPEN_NOW, "Ouvrir"},
    // The launcher's texts, told when the panel's help page cannot be opened.
    HELP_SHELLEXEC_STRINGS_FR,
});
