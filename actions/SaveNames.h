// The names the save action gives received documents: a name template made into a name format
// once per session, the name of each document number in it, and the check every name formed
// passes before anything is created under it.
//
// Templates come from the registry, where any program of the user or a hand edit can put them, so
// they are outside input: a template that could name a path rather than a file ("../x ###",
// "a/b ###"), that has no number field to vary (every probe for a free name would try the same
// one), that is not plain text (bytes that are not UTF-8, control characters: a line break would
// name a file across two lines, a direction override would show its name reversed), or whose names
// would not fit a file name is refused rather than used.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <string_view>

constexpr size_t SAVE_NAME_TEMPLATE_CCH = 64;   // characters of a template at most
constexpr std::string_view SAVE_NAME_FIELD = "###";
// The number field holds three digits: a thousand numbers in a row name a thousand names, and the
// next number names the first again.
constexpr DWORD SAVE_NAME_NUMBERS = 1000;

// How the save action keeps a document: one file, or a folder of one file per page.
enum class ESaveMode { OneFile, FolderOfPages };

// The text around the number field.
struct SaveNameFormat {
    std::string strBefore;
    std::string strAfter;
};

// The template with the date put in: when it contains svDateTemplate (the text that asks for the
// date, "[Date] ###"), svDate with every '/' made '_', followed by the template's last four
// characters; otherwise the template as it is.
std::string SaveNamesApplyDate(std::string_view svTemplate, std::string_view svDateTemplate, std::string_view svDate);

// The format of strTemplate: the template with the date put in (SaveNamesApplyDate), whose first
// "###" is the number field. False, with out_format unchanged, for a template of more than 64
// characters, or one that (or whose format) is not plain text (SaveNamesPrintable), has no number
// field, holds a '/' or '\', or holds "..".
bool SaveNamesBuildFormat(std::string_view svTemplate, std::string_view svDateTemplate, std::string_view svDate,
                          SaveNameFormat& out_format);

// Whether every name the save action forms from the format fits a file name (NAME_MAX bytes): in
// one file per document, the working file's (the name, a dot and svExtension, with the most a
// working name adds: COrvDocumentFolder::WORKING_NAME_EXTRA_CCH); in a folder of page files, the
// folder's (its pages' names, "Page_1.TIF", are short whatever the template).
bool SaveNamesFit(const SaveNameFormat& format, std::string_view svExtension, ESaveMode eMode);

// The text as it can be shown or logged: UTF-8 with every control character (a line break, a tab,
// a line or paragraph separator, a direction embedding, override or isolate) and every byte that
// is not part of a UTF-8 character replaced by U+FFFD. Plain text stays as it is.
std::string SaveNamesPrintable(std::string_view svText);
// The characters of a UTF-8 text: its bytes that begin one.
size_t SaveNamesCharacterCount(std::string_view svText);

// The name of a document number: its last three digits, as "%.3d" writes them, in the number field
// (7 gives "007", 1234 "234", 1000 "000").
std::string SaveNamesName(const SaveNameFormat& format, DWORD dwNumber);

// Whether a name names a file or folder inside the folder it is joined to: not empty, no '/',
// neither "." nor "..".
bool SaveNamesIsPlain(std::string_view svName);

// The name inside the folder (given without a trailing '/', or "/").
std::string SaveNamesJoin(std::string_view svFolder, std::string_view svName);
