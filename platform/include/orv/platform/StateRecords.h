// Records the system keeps of its own work in the state folder (OrvStateFolder): a folder of them
// for each kind, each record a file of text fields that end in NUL, named by its writer.
#pragma once

#include <orv/platform/Api.h>

#include <optional>
#include <string>
#include <vector>

// The state folder's folder of one kind of records, created 0700 when missing, with a trailing
// '/'; "" when there is none.
ORV_PLATFORM_API std::string OrvStateRecordFolder(const char* pszKind);

// Writes the record at the path, the user's alone, in place of one there, in one step: a reader
// finds the record before or after, whole. False when it could not be written whole. Names that
// begin with '.' are the writer's own: readers of a folder of records pass them by.
ORV_PLATFORM_API bool OrvWriteStateRecord(const std::string& strPath, const std::vector<std::string>& astrFields);

// The fields of the record named in the folder open as fdFolder, never followed; nullopt when it
// cannot be read or has not nFields (a record cut short, or not one of this kind).
ORV_PLATFORM_API std::optional<std::vector<std::string>> OrvReadStateRecord(int fdFolder, const char* pszName,
                                                                            size_t nFields);
