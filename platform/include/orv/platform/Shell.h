// The shell's verbs: opening documents, addresses and folders with the desktop's programs
// (xdg-open, which gets the target as its one argument), and starting programs (Process.h).
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <string>

// Results of ShellExecute and FindExecutable at or below 32: failures. Above 32: success.
constexpr INT_PTR SE_ERR_FNF = 2;            // file not found
constexpr INT_PTR SE_ERR_PNF = 3;            // folder not found
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;            // out of memory, or the result does not fit
constexpr INT_PTR SE_ERR_NOASSOC = 31;       // no program opens it (xdg-open is missing), or unknown verb

// Verbs, compared without regard to case:
// - "open" (or NULL): a program (an executable ELF image, named by its path or by a bare name
//   found in PATH) is started with the parameters split as a Windows program splits them
//   (OrvSplitCommandLine) in pszDirectory; any other file (a script with the execute bit too) or
//   folder is opened with xdg-open, as is an address ("https:", "mailto:" ...) that is no file;
//   the parameters are then not used. "explorer.exe" stands for the file manager:
//   "/select,<path>" (the path may follow as the next argument) shows the folder of the path,
//   another argument the folder it names.
// - "explore": opens the folder (or file) with xdg-open.
// A relative file is taken from pszDirectory, else from the current folder; xdg-open always gets
// the absolute path, so that no name is read as one of its options. The show mode is not used.
// Answers 33 once the program or xdg-open has started (xdg-open's own verdict is not awaited),
// else an SE_ERR_ code or a Win32 error below 33 (ERROR_BAD_FORMAT: a name in PATH that is no
// program).
ORV_PLATFORM_API INT_PTR ShellExecute(HWND hWnd, const char* pszVerb, const char* pszFile,
                                      const char* pszParameters, const char* pszDirectory, INT nShowCmd) noexcept;

// The program that opens the file (taken from pszDirectory when relative): the file itself when
// it is a program (as "open" tells it), else xdg-open's path; copied into pszResult (MAX_PATH
// characters, emptied on failure). Answers 33, SE_ERR_FNF for a missing file, SE_ERR_NOASSOC
// without xdg-open, or SE_ERR_OOM when the path does not fit.
ORV_PLATFORM_API INT_PTR FindExecutable(const char* pszFile, const char* pszDirectory, char* pszResult) noexcept;

constexpr DWORD ERROR_NOT_A_REPARSE_POINT = 4390;

// Shortcuts: a shortcut to a file is a symbolic link. For a link, its final target (every link on
// the way followed) as an absolute path without "." or ".." parts; ERROR_NOT_A_REPARSE_POINT for a
// name that is no link, a missing one included; for a link that leads nowhere, the error of
// following it (ERROR_FILE_NOT_FOUND for a missing target ...). The target is only named, never
// opened.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvResolveShortcut(const char* pszLink, std::string& out_strTarget) noexcept;
