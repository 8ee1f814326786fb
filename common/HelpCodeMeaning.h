// What a failure's code means, in words, for the error boxes that show the code: "Error Code
// (0x80070005)" alone tells the user nothing. The words come from the string table of the module's
// resource module (AfxGetResourceHandle), so in the language the module speaks; every module that
// shows such a box holds the texts below in each of its tables.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The numbers of the meanings' texts.
constexpr UINT IDS_CODE_ACCESS_DENIED = 600;
constexpr UINT IDS_CODE_FILE_IN_USE = 601;
constexpr UINT IDS_CODE_DISK_FULL = 602;
constexpr UINT IDS_CODE_WRITE_PROTECTED = 603;
constexpr UINT IDS_CODE_NOT_FOUND = 604;
constexpr UINT IDS_CODE_ALREADY_EXISTS = 605;
constexpr UINT IDS_CODE_NAME_TOO_LONG = 606;
constexpr UINT IDS_CODE_INVALID_DATA = 607;
constexpr UINT IDS_CODE_INVALID_PARAMETER = 608;
constexpr UINT IDS_CODE_OUT_OF_MEMORY = 609;
constexpr UINT IDS_CODE_TIMEOUT = 610;
constexpr UINT IDS_CODE_ABORTED = 611;
constexpr UINT IDS_CODE_NOT_SUPPORTED = 612;
constexpr UINT IDS_CODE_CANNOT_LOAD = 613;
constexpr UINT IDS_CODE_NOT_CONNECTED = 614;
constexpr UINT IDS_CODE_INCOMPATIBLE = 615;

// The texts in each language, for the modules' string tables.
#define HELP_CODE_MEANING_STRINGS                                                      \
    {IDS_CODE_ACCESS_DENIED, "Access denied"},                                         \
    {IDS_CODE_FILE_IN_USE, "The file is in use by another program"},                   \
    {IDS_CODE_DISK_FULL, "The disk is full"},                                          \
    {IDS_CODE_WRITE_PROTECTED, "The disk is write-protected"},                         \
    {IDS_CODE_NOT_FOUND, "File or folder not found"},                                  \
    {IDS_CODE_ALREADY_EXISTS, "The file already exists"},                              \
    {IDS_CODE_NAME_TOO_LONG, "The name is too long"},                                  \
    {IDS_CODE_INVALID_DATA, "Invalid data"},                                           \
    {IDS_CODE_INVALID_PARAMETER, "Invalid parameter"},                                 \
    {IDS_CODE_OUT_OF_MEMORY, "Not enough memory"},                                     \
    {IDS_CODE_TIMEOUT, "No answer in time"},                                           \
    {IDS_CODE_ABORTED, "Operation aborted"},                                           \
    {IDS_CODE_NOT_SUPPORTED, "Not supported"},                                         \
    {IDS_CODE_CANNOT_LOAD, "A part of the software could not be loaded"},              \
    {IDS_CODE_NOT_CONNECTED, "The device is not connected"},                           \
    {IDS_CODE_INCOMPATIBLE, "Incompatible version"}

#define HELP_CODE_MEANING_STRINGS_DE                                                   \
    {IDS_CODE_ACCESS_DENIED, "Zugriff verweigert"},                                    \
    {IDS_CODE_FILE_IN_USE, "Die Datei wird von einem anderen Programm verwendet"},     \
    {IDS_CODE_DISK_FULL, "Der Datenträger ist voll"},                                  \
    {IDS_CODE_WRITE_PROTECTED, "Der Datenträger ist schreibgeschützt"},                \
    {IDS_CODE_NOT_FOUND, "Datei oder Ordner nicht gefunden"},                          \
    {IDS_CODE_ALREADY_EXISTS, "Die Datei ist bereits vorhanden"},                      \
    {IDS_CODE_NAME_TOO_LONG, "Der Name ist zu lang"},                                  \
    {IDS_CODE_INVALID_DATA, "Ungültige Daten"},                                        \
    {IDS_CODE_INVALID_PARAMETER, "Ungültiger Parameter"},                              \
    {IDS_CODE_OUT_OF_MEMORY, "Nicht genügend Arbeitsspeicher"},                        \
    {IDS_CODE_TIMEOUT, "Zeitüberschreitung"},                                          \
    {IDS_CODE_ABORTED, "Vorgang abgebrochen"},                                         \
    {IDS_CODE_NOT_SUPPORTED, "Nicht unterstützt"},                                     \
    {IDS_CODE_CANNOT_LOAD, "Ein Teil der Software konnte nicht geladen werden"},       \
    {IDS_CODE_NOT_CONNECTED, "Das Gerät ist nicht angeschlossen"},                     \
    {IDS_CODE_INCOMPATIBLE, "Inkompatible Version"}

#define HELP_CODE_MEANING_STRINGS_FR                                                   \
    {IDS_CODE_ACCESS_DENIED, "Accès refusé"},                                          \
    {IDS_CODE_FILE_IN_USE, "Le fichier est utilisé par un autre programme"},           \
    {IDS_CODE_DISK_FULL, "Le disque est plein"},                                       \
    {IDS_CODE_WRITE_PROTECTED, "Le disque est protégé en écriture"},                   \
    {IDS_CODE_NOT_FOUND, "Fichier ou dossier introuvable"},                            \
    {IDS_CODE_ALREADY_EXISTS, "Le fichier existe déjà"},                               \
    {IDS_CODE_NAME_TOO_LONG, "Le nom est trop long"},                                  \
    {IDS_CODE_INVALID_DATA, "Données non valides"},                                    \
    {IDS_CODE_INVALID_PARAMETER, "Paramètre non valide"},                              \
    {IDS_CODE_OUT_OF_MEMORY, "Mémoire insuffisante"},                                  \
    {IDS_CODE_TIMEOUT, "Délai d'attente dépassé"},                                     \
    {IDS_CODE_ABORTED, "Opération abandonnée"},                                        \
    {IDS_CODE_NOT_SUPPORTED, "Non pris en charge"},                                    \
    {IDS_CODE_CANNOT_LOAD, "Un composant du logiciel n'a pas pu être chargé"},         \
    {IDS_CODE_NOT_CONNECTED, "L'appareil n'est pas connecté"},                         \
    {IDS_CODE_INCOMPATIBLE, "Version incompatible"}

// The code's line as a box shows it ("Error Code (0x80070005)"), followed by what the code means
// when the system knows it: "Error Code (0x80070005) - Access denied". in_dwCode is an HRESULT or a
// plain Win32 error. A code without a known meaning, or a meaning missing from the table (logged),
// leaves the line as it is.
std::string HelpCodeLineWithMeaning(std::string in_strCodeLine, DWORD in_dwCode);
