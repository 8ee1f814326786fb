// The record of working files: files the system's writers create in folders the user chose, each
// to get a document's name only once complete (DocumentFolder.h). A writer that is killed leaves
// its working file behind; the record tells such a leftover from a file of anyone else's making
// that happens to have a working file's name (a user's own "Report.TIF.part"), so that only the
// system's own leftovers are ever removed. Internal to platform/.
//
// One entry per working file, from its creation until it has its name or is removed: a small file
// in the state folder's "working/", named after the working file's device and inode, holding the
// folder's path, the folder's device and inode, the file's device, inode and birth time (where the
// file system keeps one: an inode number is soon used again), and its name, each ended by a NUL.
// Entries are not flushed: they need only outlast the process that made them. After a power cut
// an unrecorded working file stays as it is, visibly unfinished, and is never removed.
#pragma once

#include "FileObject.h"

#include <string>
#include <vector>

namespace orv::platform {

// Records the working file open as fdFile, named strName in the folder fdFolder. Best effort:
// without a state folder the file is written all the same, and only its removal as a leftover is
// lost.
void WorkingFileRecord(int fdFolder, const std::string& strName, int fdFile);

// The working file has its document's name, or has gone: its entry goes.
void WorkingFileForget(FileId file);
void WorkingFileForget(int fd);

// Removes every recorded working file that is still the same file under its name in its folder
// and that no process has open (its writer has ended without finishing it); entries of files that
// are gone, renamed or replaced go without touching anything. A file still open is a writer's at
// work and stays, with its entry. The paths of the files removed.
std::vector<std::string> WorkingFilesRemoveLeftovers();

} // namespace orv::platform
