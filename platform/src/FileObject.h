// The file behind a file handle, and the file helpers File.cpp and DocumentFolder.cpp share.
// Internal to platform/.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "KernelObject.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

namespace orv::platform {

// Which file a descriptor leads to.
struct FileId {
    dev_t dev;
    ino_t ino;
    auto operator<=>(const FileId&) const = default;
};

inline FileId FileIdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// A file reserved for its writer (OrvReserveFile), and the name in a folder it was reserved under:
// a writer given that path opens that file and nothing else.
struct Reservation {
    FileId folder;
    std::string strName;
    FileId file;
    bool operator==(const Reservation&) const = default;
};

class CFile final : public CKernelObject {
public:
    explicit CFile(CUniqueFd fd) : m_fd(std::move(fd)) {}
    ~CFile() override;
    int Fd() const { return m_fd.Get(); }

    // Marks the file as reserved under its name in the folder fdFolder while this object lives
    // (OrvReserveFile); a second reservation keeps the first. 0 or the errno.
    int Reserve(int fdFolder, std::string strName);

private:
    CUniqueFd m_fd;
    std::optional<Reservation> m_reserved;
};

// The descriptor behind a file handle, or -1 with ERROR_INVALID_HANDLE.
int FileFd(HANDLE hFile);

// A new handle of the file; INVALID_HANDLE_VALUE with the last error when it cannot be made.
HANDLE FileHandleInsert(CUniqueFd fd);
// The same, the handle reserving the file under strName in the folder fdFolder, which names it.
HANDLE FileHandleInsertReserved(CUniqueFd fd, int fdFolder, const std::string& strName);

// Writes what the system holds of the descriptor's file to the disk (the flush function that a
// test may replace). 0 or the errno.
int FlushFd(int fd);

// Whether a process other than this one has the file open.
bool IsOpenElsewhere(const struct stat& stFile);

// Copies the rest of fdFrom to fdTo. 0 or the errno.
int CopyAll(int fdFrom, int fdTo);

} // namespace orv::platform
