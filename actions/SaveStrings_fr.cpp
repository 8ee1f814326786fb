// The save action's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/SaveResource.h"
#include "common/HelpShellExecute.h"

ORV_STRING_TABLE({
    {IDS_SAVE_DESCRIPTION, "enregistrer automatiquement dans un fichier"},
    {IDS_SAVE_BROWSE_TITLE, "Choisissez une destination pour les documents reçus."},
    // The name templates go into the settings, where the date's is recognised: the same in every
    // language.
    {IDS_SAVE_TEMPLATE_CAPTURE, "OV Capture ###"},
    {IDS_SAVE_TEMPLATE_DATE, "[Date] ###"},
    {IDS_SAVE_TEMPLATE_SHORT, "OVCap###"},
    {IDS_SAVE_PAGE, "Page"},
    {IDS_SAVE_BAD_TEMPLATE, "Le nom « %s » ne peut pas servir : il doit contenir « ### » pour le numéro, compter au "
                            "plus 64 caractères, donner des noms de fichier de 255 octets au plus et ne contenir ni "
                            "« / », ni « \\ », ni « .. », ni saut de ligne, ni caractère de contrôle ou de direction "
                            "(« \uFFFD » signale un texte non valide)."},
    {IDS_SAVE_GROUP, "Enregistrement automatique"},
    {IDS_SAVE_NAME, "&Nom :"},
    {IDS_SAVE_FILE_TYPE, "&Type de fichier :"},
    {IDS_SAVE_SAVE_TO, "&Enregistrer dans :"},
    {IDS_SAVE_BROWSE, "&Parcourir..."},
    {IDS_SAVE_RETAIN_MULTIPAGE, "&Conserver les documents multipages"},
    {IDS_SAVE_SEARCHABLE, "&Rendre les PDF interrogeables (reconnaissance de texte)"},
    {IDS_SAVE_LANGUAGES, "Langues :"},
    {IDS_SAVE_LANGUAGE_ENG, "Anglais"},
    {IDS_SAVE_LANGUAGE_DEU, "Allemand"},
    {IDS_SAVE_LANGUAGE_FRA, "Français"},
    {IDS_SAVE_LANGUAGE_MISSING, "%s : non installé (paquet %s)"},
    {IDS_SAVE_UPRIGHT, "&Mettre les pages à l'endroit"},
    // The launcher's texts, told when the panel's help page cannot be opened.
    HELP_SHELLEXEC_STRINGS_FR,
});
