// The folders of an installation.
//
// ORV_ROOT isolates a whole installation: when it is set, the temporary folder is $ORV_ROOT/tmp,
// the runtime folder $ORV_ROOT/run and the device folder $ORV_ROOT/dev. Otherwise the temporary
// folder is ${TMPDIR:-/tmp}/orvane-<uid>/ and the runtime folder $XDG_RUNTIME_DIR/orvane/ (or
// ${TMPDIR:-/tmp}/orvane-<uid>-run/). Both private folders are created 0700, refused
// (ERROR_ACCESS_DENIED) when they are not a plain folder of the user or can be written by others,
// and set to 0700 when others may read them.
// The "Windows" and "system" folders are the folder of the deliverables, which is the program's.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The value of ORV_ROOT, empty when not set.
std::string OrvRootFolder();

// Each returns 0 and the folder with a trailing '/', or a Win32 error.
[[nodiscard]] DWORD OrvTempFolder(std::string& out_strFolder);
[[nodiscard]] DWORD OrvRuntimeFolder(std::string& out_strFolder);
[[nodiscard]] DWORD OrvProgramFolder(std::string& out_strFolder);
[[nodiscard]] DWORD OrvDeviceFolder(std::string& out_strFolder);   // "" when ORV_ROOT is not set

// The program's own file.
[[nodiscard]] DWORD OrvProgramFile(std::string& out_strFile);

// The file of the module (program or shared library) that holds the given address, and its folder
// with a trailing '/'.
[[nodiscard]] DWORD OrvModuleFile(const void* pAddressInModule, std::string& out_strFile);
[[nodiscard]] DWORD OrvModuleFolder(const void* pAddressInModule, std::string& out_strFolder);

// The user's Desktop and Personal (documents) folders, from the XDG user folders.
enum class EUserFolder { Desktop, Personal };
[[nodiscard]] DWORD OrvUserFolder(EUserFolder eFolder, std::string& out_strFolder);

// Makes sure a private folder exists: created 0700 when missing; refused when it is not a folder
// (a symbolic link included), belongs to another user, or can be written by group or others;
// set to 0700 when group or others may read or enter it.
[[nodiscard]] DWORD OrvEnsurePrivateFolder(const std::string& strFolder);

// Win32 shapes over the folders above: the length copied without the terminator, or the size
// needed with the terminator when nSize is too small, or 0 with the last error set.
DWORD GetTempPath(DWORD nSize, char* pszBuffer) noexcept;
UINT GetWindowsDirectory(char* pszBuffer, UINT nSize) noexcept;
UINT GetSystemDirectory(char* pszBuffer, UINT nSize) noexcept;
DWORD GetCurrentDirectory(DWORD nSize, char* pszBuffer) noexcept;
