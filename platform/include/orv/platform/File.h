// Files behind the layer's handles: CreateFileA, ReadFile, WriteFile, SetFilePointer and
// FlushFileBuffers, and DeleteFileA, CreateDirectoryA and RemoveDirectoryA, with the
// contract the system's code relies on (TRUE/FALSE or a position, the Win32 error for
// GetLastError); and the reservation of a document's file for its writer. A file handle is closed
// with CloseHandle. Documents in folders others may write: DocumentFolder.h.
//
// Files are read and written synchronously: the overlapped and security arguments must be null.
// Sharing modes and attributes are accepted and ignored (Linux has no mandatory sharing locks).
// CreateFileA also opens serial ports, which ReadFile and WriteFile drive as Comm.h says.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Overlapped.h>
#include <orv/platform/Types.h>

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;   // accepted; serial ports are always overlapped

// Move methods of SetFilePointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// INVALID_HANDLE_VALUE on failure. Files are created with mode 0666 less the umask. A name without
// '/' that names a device in the device folder ($ORV_ROOT/dev/, then /dev/) opens that device, as
// Win32 reserves device names.
ORV_PLATFORM_API HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    void* lpSecurityAttributes, DWORD dwCreationDisposition,
                                    DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) noexcept;

// Reads until the count is reached or the file ends (fewer bytes, still TRUE).
ORV_PLATFORM_API BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead,
                               DWORD* lpNumberOfBytesRead, OVERLAPPED* lpOverlapped) noexcept;

// Writes the whole count or fails; on failure *lpNumberOfBytesWritten holds what was written
// before the error (a full disk gives ERROR_DISK_FULL).
ORV_PLATFORM_API BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
                                DWORD* lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped) noexcept;

// The new position, or INVALID_SET_FILE_POINTER with the error set. Positions are 32-bit: the
// high part must be null and the new position must stay below 4 GiB (else
// ERROR_INVALID_PARAMETER); a position before the start fails with ERROR_NEGATIVE_SEEK.
ORV_PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                                      DWORD dwMoveMethod) noexcept;

// The size of an open file; INVALID_FILE_SIZE with the error set on failure. Positions are 32-bit
// (SetFilePointer): lpFileSizeHigh must be null, and a file of 4 GiB or more gives
// ERROR_FILE_TOO_LARGE.
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
ORV_PLATFORM_API DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh) noexcept;

// What stands for a sharing mode of 0 between the system's programs, which Linux does not enforce:
// an advisory lock (flock) that each of them takes on a file it keeps to itself. TRUE once the
// handle holds it; FALSE with ERROR_SHARING_VIOLATION while another open of the file holds it, in
// this process or another. It goes with the handle. Programs that do not ask are not stopped.
ORV_PLATFORM_API BOOL OrvLockFileExclusive(HANDLE hFile) noexcept;

// Writes what the system still holds of the file's data to the disk, so that it survives a power
// cut. FALSE with the error when the disk did not take it.
ORV_PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile) noexcept;

// Removes a file's name (a folder is refused); a handle still open on it keeps working. Symbolic
// links are removed themselves, never what they point at.
ORV_PLATFORM_API BOOL DeleteFileA(const char* lpFileName) noexcept;

// A document's file is handed to its writer (a formatter plug-in) by its path, in a folder that
// others may be able to write. Our hosts make the file for the document and reserve it, so that
// what the writer opens with OrvCreateDocumentFile is that very file; other hosts of the plug-in
// interface hand a plain path, whose document the writer writes in a working file that gets the
// name only once complete: never through a symbolic link, never in another user's file, and never
// destroying the old file before the new one is complete. A writer killed meanwhile leaves nothing
// at the name, or the user's old file as it was.
//
// Marks an open regular file as reserved, under the name and path it has in its folder, while this
// handle is open. FALSE with ERROR_INVALID_HANDLE for a handle of no file, ERROR_INVALID_PARAMETER
// for no regular file, ERROR_FILE_NOT_FOUND for a file that no longer has a name.
ORV_PLATFORM_API BOOL OrvReserveFile(HANDLE hFile) noexcept;
// Opens the file of a document at the path for reading and writing, emptied. Symbolic links among
// the folders on the way are followed (a user may reach a folder by one), never at the last name.
// - The path a handle of this process reserved a file under: that file, found through the folder it
//   was reserved in, whatever the path leads to now. The same for its name reached by another
//   path. Nothing is created: no file of that name gives ERROR_FILE_NOT_FOUND, and a link or
//   another file in the reserved file's place ERROR_ACCESS_DENIED, and is left as it is.
// - Any other name: a working file beside it (COrvDocumentFolder::CreateWorkingFile: hidden,
//   recorded until it has its name, so that what a killed writer left is removed later), which
//   gets the name only at OrvFinishDocumentFile: where nothing has the name, a new file (mode 0666
//   less the umask); where a regular file of the user's own has it, in its place, with the old
//   file's permissions. Until then, and on any failure, nothing is at the name, or the old file
//   stays as it was. Anything else at the name (a symbolic link, another user's file, a folder, a
//   device, a fifo) gives ERROR_ACCESS_DENIED and is left as it is.
// ERROR_PATH_NOT_FOUND when the folder does not exist.
ORV_PLATFORM_API HANDLE OrvCreateDocumentFile(const char* pszPath) noexcept;
// The document written to hFile (from OrvCreateDocumentFile) is complete: its data reaches the
// disk, and a working file gets the document's name (as COrvDocumentFolder::Publish, never in place
// of what another put at the name meanwhile; or as COrvDocumentFolder::Replace, only while the name
// still is the user's file; the folder flushed). FALSE with the error when the disk did not take it
// or the name is no longer free or the user's file: what is at the name stays as it was, and the
// writer removes what it wrote (OrvDeleteOpenFile).
ORV_PLATFORM_API BOOL OrvFinishDocumentFile(HANDLE hFile) noexcept;
// Removes the name at the path while it names the file open as hFile, as a writer removes what it
// wrote: whatever another put at the name meanwhile (a link, another file) is left as it is,
// ERROR_ACCESS_DENIED; nothing there, ERROR_FILE_NOT_FOUND. A working file goes by its own name,
// and whatever has the document's name stays.
ORV_PLATFORM_API BOOL OrvDeleteOpenFile(HANDLE hFile, const char* pszPath) noexcept;

// The descriptor behind a file handle, for code that hands a file to a library of its own (the
// text recognition writes its document through it); valid while the handle is open, never to be
// closed by the caller. -1 with ERROR_INVALID_HANDLE for a handle of no file.
ORV_PLATFORM_API int OrvFileDescriptor(HANDLE hFile) noexcept;

// What writes a descriptor's data to the disk for the flushes of files and folders: fsync, unless
// a test puts a function of its own in its place, to see what is flushed without waiting for the
// disk, or to make a flush fail (-1 and errno). NULL puts fsync back. Answers the function before.
using OrvFlushFunction = int (*)(int fd);
ORV_PLATFORM_API OrvFlushFunction OrvSetFlushFunction(OrvFlushFunction pfnFlush) noexcept;

// Creates one folder (its parent must exist), mode 0700: what the system creates holds the user's
// documents, which are the user's alone. A name already taken, by a folder, a file or a symbolic
// link, gives ERROR_ALREADY_EXISTS; a missing parent ERROR_PATH_NOT_FOUND.
ORV_PLATFORM_API BOOL CreateDirectoryA(const char* lpPathName, void* lpSecurityAttributes) noexcept;

// Removes an empty folder; one that holds anything gives ERROR_DIR_NOT_EMPTY.
ORV_PLATFORM_API BOOL RemoveDirectoryA(const char* lpPathName) noexcept;
