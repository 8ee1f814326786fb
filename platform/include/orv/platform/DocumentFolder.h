// Folders that received documents are written into: the save folder, the assistant's queue, the
// Pagis inbox. The user chooses them and others may be able to write in them (a shared folder),
// so such a folder is held by a descriptor from the moment it is opened, and checked: every file
// made, renamed or removed through it is in that folder, whatever is done to its path meanwhile,
// and no name in it is followed when it is a symbolic link.
//
// A document is written under a working name, in a file the writer created itself
// (CreateWorkingFile), and gets its own name only once complete (Publish): a file under a
// document's name is whole and on the disk, and it is the file that was written, never a link or a
// file another put in its place. Working names are hidden (they begin with '.'): nothing unfinished
// shows in a user's folder. Working files are recorded until they have their name, so that what a
// killed writer left is removed later, and nothing else: a file of the user's own that has a
// working file's name is never taken for one.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <string>
#include <string_view>
#include <vector>

// What Replace does when nothing has the replaced file's name any more.
enum class EOrvReplaceGone {
    Publish,   // the name is given as Publish gives it: the user asked for a file of that name
    Refuse,    // nothing is given (ERROR_FILE_NOT_FOUND): the user removed or renamed the file
};

class ORV_PLATFORM_API COrvDocumentFolder {
public:
    COrvDocumentFolder() = default;

    // Opens the folder at the path. Symbolic links on the way are followed: a user may reach a
    // folder by one. 0, or the Win32 error (ERROR_FILE_NOT_FOUND when there is none,
    // ERROR_PATH_NOT_FOUND when the path is not a folder's).
    [[nodiscard]] static DWORD Open(const std::string& strPath, COrvDocumentFolder& out_folder);

    bool IsOpen() const { return static_cast<bool>(m_fd); }
    const std::string& Path() const { return m_strPath; }
    // The path of a name in the folder.
    std::string PathOf(std::string_view svName) const;

    // Makes the folder the user's alone, as OrvKeepUserFolderPrivate does with a path.
    [[nodiscard]] DWORD KeepPrivate() const;

    // Creates a folder in it (mode 0700); ERROR_ALREADY_EXISTS when anything has the name.
    [[nodiscard]] DWORD CreateFolder(std::string_view svName) const;
    // Opens a folder in it; a symbolic link is refused (ERROR_ACCESS_DENIED).
    [[nodiscard]] DWORD OpenFolder(std::string_view svName, COrvDocumentFolder& out_folder) const;
    // Removes an empty folder in it (ERROR_DIR_NOT_EMPTY otherwise).
    [[nodiscard]] DWORD RemoveFolder(std::string_view svName) const;

    // Creates a new empty working file in it (mode 0666 less the umask), open for reading and
    // writing, where nothing has the name (ERROR_FILE_EXISTS otherwise, a symbolic link included).
    // The handle reserves the file (OrvReserveFile), so that a writer given only its path opens this
    // very file (OrvCreateDocumentFile). The file is recorded as a working file of the system's own
    // until Publish or Replace gives it a name or RemoveWorkingFile removes it: a writer killed
    // meanwhile leaves it to RemoveLeftoverWorkingFiles.
    [[nodiscard]] DWORD CreateFile(std::string_view svName, CUniqueHandle& out_hFile) const;
    // Creates the working file of the document svFinal, as CreateFile does, under the first of its
    // working names that nothing has: "." svFinal ".part", else "." svFinal ".1.part" ... ".9.part"
    // (a file of another's making may have a working file's name). A name near NAME_MAX keeps only
    // as many of its first characters as leave room for the rest. ERROR_FILE_EXISTS when every one
    // is taken.
    [[nodiscard]] DWORD CreateWorkingFile(std::string_view svFinal, CUniqueHandle& out_hFile,
                                          std::string& out_strWorking) const;
    // The most bytes a working name adds to its document's name: "." before, ".9.part" after.
    static constexpr size_t WORKING_NAME_EXTRA_CCH = 8;
    // Whether anything, a symbolic link included, has the name.
    bool Has(std::string_view svName) const;
    // The names in the folder, "." and ".." left out.
    [[nodiscard]] DWORD Names(std::vector<std::string>& out_astrNames) const;
    // Removes the working file hFile, which svName names in this folder, while the name is still
    // that file's: a link or another file put at the name meanwhile stays (ERROR_ACCESS_DENIED);
    // nothing there, ERROR_FILE_NOT_FOUND. Either way the file is no longer recorded.
    [[nodiscard]] DWORD RemoveWorkingFile(HANDLE hFile, std::string_view svName) const;
    // Removes the working files that writers which ended unfinished (killed, the machine stopped)
    // left, in whatever folder: only files recorded as the system's own working files that are
    // still those files under their names, and that no process has open. A file of anyone else's
    // making is never removed, whatever its name. The paths of the files removed.
    static std::vector<std::string> RemoveLeftoverWorkingFiles();

    // Gives the file hFile, which svWorking names in this folder, the name svFinal, never in place
    // of anything (ERROR_ALREADY_EXISTS), and only while svWorking still names that file: a link or
    // another file in its place is refused (ERROR_ACCESS_DENIED) and stays as it is. The file's
    // data reaches the disk before it has its name and the folder after, so that after a power cut
    // svFinal holds the whole file or does not exist. When the folder cannot be flushed, svFinal
    // is taken away again and the flush's error returned: the file was not kept.
    [[nodiscard]] DWORD Publish(HANDLE hFile, std::string_view svWorking, std::string_view svFinal) const;

    // Holds the regular file of the user's own that has the name now, so that Replace can tell
    // whether the name still is that file: while it is held, no other file gets its identity. A
    // symbolic link, a folder, anything else but a file, and another user's file are refused
    // (ERROR_ACCESS_DENIED); no such name, ERROR_FILE_NOT_FOUND.
    [[nodiscard]] DWORD HoldFile(std::string_view svName, CUniqueFd& out_fdFile) const;

    // Gives the file hFile, which svWorking names in this folder, the name svFinal in place of the
    // held file fdReplaced, and only while svWorking still names hFile's file and svFinal the held
    // one: a link or another file at either name is refused (ERROR_ACCESS_DENIED) and stays as it
    // is. When nothing has svFinal any more, eGone says what happens, whenever the name went: the
    // names are exchanged in one step, which fails when either is gone. The file's data reaches the
    // disk before it has the name and the folder after; only then does the replaced file go. When
    // the folder cannot be flushed, the replaced file has svFinal again, hFile's file keeps
    // svWorking, and the flush's error is returned.
    [[nodiscard]] DWORD Replace(HANDLE hFile, std::string_view svWorking, std::string_view svFinal,
                                const CUniqueFd& fdReplaced, EOrvReplaceGone eGone) const;

    // Moves the file at strSource, in a folder of the user's alone, into this folder as svFinal,
    // as Publish gives a name: never in place of anything, on the disk when it returns, or not
    // moved at all (the source then stays). To another file system it moves as a copy, written
    // under a working name and published, after which the source goes.
    [[nodiscard]] DWORD MoveIn(const std::string& strSource, std::string_view svFinal) const;

    // Whether the folder's path still leads to this folder: false once it was renamed and another
    // put in its place, a link put there, or a disk mounted there again.
    bool IsAtPath() const;

    // The names created, changed or removed in the folder reach the disk.
    [[nodiscard]] DWORD Flush() const;

private:
    COrvDocumentFolder(CUniqueFd fd, std::string strPath) : m_fd(std::move(fd)), m_strPath(std::move(strPath)) {}

    // A handle of the new file fd, reserving it under strName.
    DWORD Reserve(CUniqueFd fd, const std::string& strName, CUniqueHandle& out_hFile) const;

    CUniqueFd m_fd;          // O_DIRECTORY
    std::string m_strPath;   // as it was opened, for the paths handed to writers and the logs
};
