// The layer's private folders (temporary, runtime, the registry's). Internal to platform/.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// Makes sure a private folder exists: created 0700 when missing; refused (ERROR_ACCESS_DENIED)
// when it is not a folder (a symbolic link included), belongs to another user, or can be written
// by group or others; set to 0700 when group or others may read or enter it.
[[nodiscard]] DWORD OrvEnsurePrivateFolder(const std::string& strFolder);

// OrvKeepUserFolderPrivate for the folder open as fdFolder.
[[nodiscard]] DWORD OrvKeepFolderPrivate(int fdFolder);

// The path of the runtime folder (OrvRuntimeFolder), without making or checking it.
std::string OrvRuntimeFolderPath();
