// The folders of an installation.
//
// ORV_ROOT isolates a whole installation: when it is set, the temporary folder is $ORV_ROOT/tmp,
// the runtime folder $ORV_ROOT/run, the state folder $ORV_ROOT/state and the device folder
// $ORV_ROOT/dev. Otherwise the temporary
// folder is ${TMPDIR:-/tmp}/orvane-<uid>/ and the runtime folder $XDG_RUNTIME_DIR/orvane/ (or
// ${TMPDIR:-/tmp}/orvane-<uid>-run/). Both private folders are created 0700, refused
// (ERROR_ACCESS_DENIED) when they are not a plain folder of the user or can be written by others,
// and set to 0700 when others may read them. A temporary folder refused so (another user made it
// first, say) is not used, and one of the user's own takes its place: "tmp" in the runtime folder,
// else ${XDG_CACHE_HOME:-~/.cache}/orvane/ ($ORV_ROOT/cache/).
// The "Windows" and "system" folders are the folder of the deliverables, which is the program's.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <string>
#include <string_view>

// The value of ORV_ROOT, empty when not set.
ORV_PLATFORM_API std::string OrvRootFolder();

// Each returns 0 and the folder with a trailing '/', or a Win32 error.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvTempFolder(std::string& out_strFolder);   // the first usable of those above
// Why no temporary folder can be had, for the user: each folder tried and why it was refused
// ("/tmp/orvane-1000: another user's; ..."); empty when OrvTempFolder finds one.
ORV_PLATFORM_API std::string OrvTempFolderRefusals();
[[nodiscard]] ORV_PLATFORM_API DWORD OrvRuntimeFolder(std::string& out_strFolder);
[[nodiscard]] ORV_PLATFORM_API DWORD OrvProgramFolder(std::string& out_strFolder);
[[nodiscard]] ORV_PLATFORM_API DWORD OrvDeviceFolder(std::string& out_strFolder);   // "" when ORV_ROOT is not set
// What the system keeps of its own work between runs, the user's alone and never shown to the user
// (which files a writer has under way): $ORV_ROOT/state/, else
// ${XDG_STATE_HOME:-~/.local/state}/orvane/, created 0700 and checked as the temporary folder is.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvStateFolder(std::string& out_strFolder);

// Makes a folder of the user's that the user's programs share (the queue of received documents)
// the user's alone: 0 when it is a folder of the user's, set to 0700 first when group or others
// may use it in any way; ERROR_ACCESS_DENIED when it belongs to another user, whoever could then
// change what is kept there; the Win32 error when it cannot be looked at (ERROR_FILE_NOT_FOUND
// when it does not exist). A symbolic link stands for its target.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvKeepUserFolderPrivate(const std::string& strFolder);

// The program's own file.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvProgramFile(std::string& out_strFile);
// Whether this program's file was removed or replaced since the program started (its package
// removed or upgraded while it runs): the modules it has not loaded yet may be gone too.
ORV_PLATFORM_API bool OrvProgramFileRemoved();
// The path the program was started from, which may hold another file by now (the new version).
[[nodiscard]] ORV_PLATFORM_API DWORD OrvProgramPath(std::string& out_strPath);

// The file of the module (program or shared library) that holds the given address, and its folder
// with a trailing '/'.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvModuleFile(const void* pAddressInModule, std::string& out_strFile);
[[nodiscard]] ORV_PLATFORM_API DWORD OrvModuleFolder(const void* pAddressInModule, std::string& out_strFolder);

// Creates a new empty file of the user's alone (mode 0600) in the temporary folder, named svPrefix,
// six characters that make it unique, then svSuffix ("OrvPagis_Temp" "x7Qa2k" ".tif"); 0 and its
// path, or a Win32 error (ERROR_INVALID_NAME for a prefix or suffix with a '/').
[[nodiscard]] ORV_PLATFORM_API DWORD OrvCreateTempFile(std::string_view svPrefix, std::string_view svSuffix,
                                                       std::string& out_strPath);

// The user's Desktop and Personal (documents) folders, from the XDG user folders; the system's data
// of the user's own, "orvane" in the user's data folder (${XDG_DATA_HOME:-~/.local/share}); and
// Send To, "SendTo" in that. None of them is created here.
enum class EUserFolder { Desktop, Personal, Data, SendTo };
[[nodiscard]] ORV_PLATFORM_API DWORD OrvUserFolder(EUserFolder eFolder, std::string& out_strFolder);

// Win32 shapes over the folders above: the length copied without the terminator, or the size
// needed with the terminator when nSize is too small, or 0 with the last error set.
ORV_PLATFORM_API DWORD GetTempPath(DWORD nSize, char* pszBuffer) noexcept;
ORV_PLATFORM_API UINT GetWindowsDirectory(char* pszBuffer, UINT nSize) noexcept;
ORV_PLATFORM_API UINT GetSystemDirectory(char* pszBuffer, UINT nSize) noexcept;
ORV_PLATFORM_API DWORD GetCurrentDirectory(DWORD nSize, char* pszBuffer) noexcept;
