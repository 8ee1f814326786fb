// Language resource libraries: a module (program or plug-in) replaces its built-in English texts
// by those of the library "<folder>/<language>/<title>_<language>.so" beside it, where the
// language comes from "ORVLANG.INI" beside the module or from the registry. A language library
// carries only string tables. Each module keeps its own library (the helper library's state is
// per module); a module whose load fails goes on with its English texts.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// Where the language is read (in_eLangLoc).
enum HelpResDllLangLoc : int {
    eLangLocIni = 1,        // "ORVLANG.INI" in the module's folder, [OrvShared] Language
    eLangLocRegistry = 2,   // HKLM "SOFTWARE\Orvane\Vellora\Shared", value "Language"
};

// Loads the module's language library (the module's file named with in_pszExtension forced on,
// the program's for NULL). 0x800704DF while one is loaded; 0x8007007E when the language cannot be
// read from the INI file, is no plain name (letters, digits, '-', '_'), or names no library;
// E_INVALIDARG for another source.
HRESULT HelpResDllLoad(int in_eLangLoc, HMODULE in_hModule, const char* in_pszExtension) noexcept;

// Frees the library; 0x80070015 when none is loaded.
HRESULT HelpResDllUnload() noexcept;

// The language of the loaded library ("de"), "" while none is loaded: a program gives it to the
// toolkit for the toolkit's own texts.
const char* HelpResDllLanguage() noexcept;

// As HelpResDllLoad, and on success the library becomes the module's resource module (its
// LoadString texts come from it) until HelpResDllAfxUnload.
HRESULT HelpResDllAfxLoad(int in_eLangLoc, HMODULE in_hModule, const char* in_pszExtension) noexcept;

// Frees the library and gives the module back the resource module it had before; 0, changing
// nothing, when no library is loaded.
HRESULT HelpResDllAfxUnload() noexcept;
