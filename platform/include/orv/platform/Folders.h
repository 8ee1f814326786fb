// The folders of an installation.
//
// ORV_ROOT isolates a whole installation: when it is set, the temporary folder is $ORV_ROOT/tmp,
// the runtime folder $ORV_ROOT/run and the device folder $ORV_ROOT/dev. Otherwise the temporary
// folder is ${TMPDIR:-/tmp}/orvane-<uid>/ and the runtime folder $XDG_RUNTIME_DIR/orvane/ (or
// ${TMPDIR:-/tmp}/orvane-<uid>-run/). Both private folders are created 0700 and refused
// (ERROR_ACCESS_DENIED) when they are not a plain folder of the user or can be written by others.
// The "Windows" and "system" folders are the folder of the deliverables, which is the program's.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <string_view>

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

// Creates a new empty file of the user's alone (mode 0600) in the temporary folder, named svPrefix,
// six characters that make it unique, then svSuffix ("OrvPagis_Temp" "x7Qa2k" ".tif"); 0 and its
// path, or a Win32 error (ERROR_INVALID_NAME for a prefix or suffix with a '/').
[[nodiscard]] DWORD OrvCreateTempFile(std::string_view svPrefix, std::string_view svSuffix, std::string& out_strPath);

// The user's Desktop and Personal (documents) folders, from the XDG user folders, and Send To:
// "orvane/SendTo" in the user's data folder (${XDG_DATA_HOME:-~/.local/share}).
enum class EUserFolder { Desktop, Personal, SendTo };
[[nodiscard]] DWORD OrvUserFolder(EUserFolder eFolder, std::string& out_strFolder);

// Makes sure a private folder exists: created 0700 when missing; refused when it is not a folder
// (a symbolic link included), belongs to another user, or can be written by group or others.
[[nodiscard]] DWORD OrvEnsurePrivateFolder(const std::string& strFolder);

// Win32 shapes over the folders above: the length copied without the terminator, or the size
// needed with the terminator when nSize is too small, or 0 with the last error set.
DWORD GetTempPath(DWORD nSize, char* pszBuffer) noexcept;
UINT GetWindowsDirectory(char* pszBuffer, UINT nSize) noexcept;
UINT GetSystemDirectory(char* pszBuffer, UINT nSize) noexcept;
DWORD GetCurrentDirectory(DWORD nSize, char* pszBuffer) noexcept;
