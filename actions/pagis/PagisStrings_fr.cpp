// The Pagis action's French language library: string tables only.
#include <orv/platform/StringTable.h>

#include "actions/pagis/PagisInbox.h"

using namespace pagis;

// Maps each pagis string id to its French text, with the same ids as the German table. The
// IDS_PANEL_ texts are shown in the settings panel and start with a warning heading; the
// IDS_DECLINE_ texts give the same reason with a line break partway through. French spacing is
// kept inside the strings, with a space before each colon and spaces inside the guillemets around
// %s. %s is where the unusable file name from the settings goes. IDS_KEPT_DOCUMENT ends at its
// colon because the kept document's path is shown after it.
ORV_STRING_TABLE({
    {IDS_DESCRIPTION, "enregistrer automatiquement dans la boîte de réception Pagis"},
    {IDS_PANEL_READY, "Enregistrer automatiquement les documents capturés sous forme de fichiers XIF multipages dans "
                      "la boîte de réception Pagis."},
    {IDS_PANEL_NOT_INSTALLED, "AVERTISSEMENT :\nVous ne pourrez transférer des documents vers Pagis qu'après avoir "
                              "installé une version compatible de Pagis."},
    {IDS_DECLINE_NOT_INSTALLED, "Vous ne pourrez transférer des documents vers Pagis\nqu'après avoir installé une "
                                "version compatible de Pagis."},
    {IDS_PANEL_WRONG_USER, "AVERTISSEMENT :\nVous ne pourrez transférer des documents vers Pagis qu'une fois connecté "
                           "sous le nom d'utilisateur qui a installé Pagis."},
    {IDS_DECLINE_WRONG_USER, "Vous ne pourrez transférer des documents vers Pagis\nqu'une fois connecté sous le nom "
                             "d'utilisateur qui a installé Pagis."},
    {IDS_DECLINE_BAD_NAME, "Impossible de transférer des documents vers Pagis : ses réglages nomment les fichiers "
                           "« %s », ce qui ne peut pas servir (un nom de fichier compte au plus 255 octets et ne "
                           "contient ni « / », ni saut de ligne, ni caractère de contrôle ou de direction)."},
    {IDS_SAVE_TO_PAGIS, "Enregistrer dans la boîte de réception Pagis"},
    {IDS_PANEL_OPEN_INBOX, "Ouvrir la boîte de réception"},
    {IDS_KEPT_DOCUMENT, "Le document reçu n'a pas pu être enregistré dans la boîte de réception Pagis.\nIl a été "
                        "conservé sous :"},
});
