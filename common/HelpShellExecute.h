// The program launcher: starts a program, or hands a file, folder or address to the shell, and
// tells the user in a message box when that fails.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// The numbers of the launcher's texts in the string table of the module's resource module
// (AfxGetResourceHandle), unless the module moves them (HelpShellExecuteSetFirstString).
constexpr UINT IDS_SHELLEXEC_UNABLE = 161;       // "Unable to complete operation" (also the caption)
constexpr UINT IDS_SHELLEXEC_MEMORY = 162;       // "Out of memory/resources"
constexpr UINT IDS_SHELLEXEC_NOT_FOUND = 163;    // "File not found:", followed by the file
constexpr UINT IDS_SHELLEXEC_EXECUTABLE = 164;   // "Unable to open executable"
constexpr UINT IDS_SHELLEXEC_ACCESS = 165;       // "Access/Sharing Violation"
constexpr UINT IDS_SHELLEXEC_DDE = 166;          // "DDE transaction failed"

// Without the desktop's opener (xdg-open) no page, address or folder opens: this text, the file
// in place of its "%s", says what to install. Its number is the same in every module's table,
// which takes it from the macros below.
constexpr UINT IDS_SHELLEXEC_NO_OPENER = 620;

#define HELP_SHELLEXEC_NO_OPENER_STRING                                                                     \
    {IDS_SHELLEXEC_NO_OPENER,                                                                               \
     "No program was found that opens\r\n%s\r\n\r\nInstall the package xdg-utils, which opens "             \
     "pages, addresses and folders with the programs of your desktop, then try again."}
#define HELP_SHELLEXEC_NO_OPENER_STRING_DE                                                                  \
    {IDS_SHELLEXEC_NO_OPENER,                                                                               \
     "Es wurde kein Programm zum Öffnen gefunden:\r\n%s\r\n\r\nInstallieren Sie das Paket "                 \
     "xdg-utils, das Seiten, Adressen und Ordner mit den Programmen Ihres Desktops öffnet, und "            \
     "versuchen Sie es erneut."}
#define HELP_SHELLEXEC_NO_OPENER_STRING_FR                                                                  \
    {IDS_SHELLEXEC_NO_OPENER,                                                                               \
     "Aucun programme n'a été trouvé pour ouvrir\r\n%s\r\n\r\nInstallez le paquet xdg-utils, "              \
     "qui ouvre les pages, les adresses et les dossiers avec les programmes de votre bureau, puis "         \
     "réessayez."}

// The six texts and the opener's, in each language: a module that opens pages with the launcher
// and keeps its texts at the numbers above puts these in its tables.
#define HELP_SHELLEXEC_STRINGS                                                                              \
    {IDS_SHELLEXEC_UNABLE, "Unable to complete operation"},                                                 \
    {IDS_SHELLEXEC_MEMORY, "Out of memory/resources"},                                                      \
    {IDS_SHELLEXEC_NOT_FOUND, "File not found:"},                                                           \
    {IDS_SHELLEXEC_EXECUTABLE, "Unable to open executable"},                                                \
    {IDS_SHELLEXEC_ACCESS, "Access/Sharing Violation"},                                                     \
    {IDS_SHELLEXEC_DDE, "DDE transaction failed"},                                                          \
    HELP_SHELLEXEC_NO_OPENER_STRING
#define HELP_SHELLEXEC_STRINGS_DE                                                                           \
    {IDS_SHELLEXEC_UNABLE, "Der Vorgang kann nicht ausgeführt werden"},                                     \
    {IDS_SHELLEXEC_MEMORY, "Nicht genügend Speicher oder Ressourcen"},                                      \
    {IDS_SHELLEXEC_NOT_FOUND, "Datei nicht gefunden:"},                                                     \
    {IDS_SHELLEXEC_EXECUTABLE, "Das Programm kann nicht geöffnet werden"},                                  \
    {IDS_SHELLEXEC_ACCESS, "Zugriffs- oder Freigabeverletzung"},                                            \
    {IDS_SHELLEXEC_DDE, "DDE-Transaktion fehlgeschlagen"},                                                  \
    HELP_SHELLEXEC_NO_OPENER_STRING_DE
#define HELP_SHELLEXEC_STRINGS_FR                                                                           \
    {IDS_SHELLEXEC_UNABLE, "Impossible de terminer l'opération"},                                           \
    {IDS_SHELLEXEC_MEMORY, "Mémoire ou ressources insuffisantes"},                                          \
    {IDS_SHELLEXEC_NOT_FOUND, "Fichier introuvable :"},                                                     \
    {IDS_SHELLEXEC_EXECUTABLE, "Impossible d'ouvrir le programme"},                                         \
    {IDS_SHELLEXEC_ACCESS, "Violation d'accès ou de partage"},                                              \
    {IDS_SHELLEXEC_DDE, "Échec de la transaction DDE"},                                                     \
    HELP_SHELLEXEC_NO_OPENER_STRING_FR

// The module's table holds the six texts above, in their order, from in_uFirstId on (the
// configuration utility's from 147, since its own texts use 161 to 163). Each module's own
// choice, as its resource module is.
void HelpShellExecuteSetFirstString(UINT in_uFirstId) noexcept;

// The box HelpShellExecute shows for the failure code (owned by in_hWnd), for a launch that failed
// before it reached the launcher: SE_ERR_NOASSOC when nothing opens in_pszFile.
void HelpShellExecuteShowFailure(HWND in_hWnd, DWORD in_dwCode, const char* in_pszFile) noexcept;

// Verb "open" (any case) starts in_pszFile as a program, with in_pszParameters split into its
// arguments as a Windows program splits its command line; the file and each parameter reach the
// program as arguments of their own, never through a shell, so blanks, quotes or semicolons in
// them cannot break or extend the command. Any other verb goes to ShellExecute. Answers 0, or the
// failure code (the shell's small error number or the Win32 error), after showing it in a box
// owned by in_hWnd.
DWORD HelpShellExecute(HINSTANCE in_hUnused, HWND in_hWnd, const char* in_pszVerb, const char* in_pszFile,
                       const char* in_pszParameters, const char* in_pszDirectory, INT in_nShowCmd) noexcept;
