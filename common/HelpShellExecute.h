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

// The module's table holds the six texts above, in their order, from in_uFirstId on (the
// configuration utility's from 147, since its own texts use 161 to 163). Each module's own
// choice, as its resource module is.
void HelpShellExecuteSetFirstString(UINT in_uFirstId) noexcept;

// Verb "open" (any case) starts in_pszFile as a program, with in_pszParameters split into its
// arguments as a Windows program splits its command line; the file and each parameter reach the
// program as arguments of their own, never through a shell, so blanks, quotes or semicolons in
// them cannot break or extend the command. Any other verb goes to ShellExecute. Answers 0, or the
// failure code (the shell's small error number or the Win32 error), after showing it in a box
// owned by in_hWnd.
DWORD HelpShellExecute(HINSTANCE in_hUnused, HWND in_hWnd, const char* in_pszVerb, const char* in_pszFile,
                       const char* in_pszParameters, const char* in_pszDirectory, INT in_nShowCmd) noexcept;
