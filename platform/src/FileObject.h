// The file behind a file handle, and the file helpers File.cpp and DocumentFolder.cpp share.
// Internal to platform/.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "KernelObject.h"

#include <sys/stat.h>

#include <optional>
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

class CFile final : public CKernelObject {
public:
    explicit CFile(CUniqueFd fd) : m_fd(std::move(fd)) {}
    ~CFile() override;
    int Fd() const { return m_fd.Get(); }

    // Marks the file as reserved while this object lives (OrvReserveFile). 0 or the errno.
    int Reserve();

private:
    CUniqueFd m_fd;
    std::optional<FileId> m_reserved;
};

// The descriptor behind a file handle, or -1 with ERROR_INVALID_HANDLE.
int FileFd(HANDLE hFile);

// A new handle of the file; INVALID_HANDLE_VALUE with the last error when it cannot be made.
HANDLE FileHandleInsert(CUniqueFd fd, bool bReserve);

// Writes what the system holds of the descriptor's file to the disk (the flush function that a
// test may replace). 0 or the errno.
int FlushFd(int fd);

// Whether a process other than this one has the file open.
bool IsOpenElsewhere(const struct stat& stFile);

// Copies the rest of fdFrom to fdTo. 0 or the errno.
int CopyAll(int fdFrom, int fdTo);

} // namespace orv::platform
