// The file behind a file handle, and the file helpers File.cpp and DocumentFolder.cpp share.
// Internal to platform/.
#pragma once

#include <orv/platform/DocumentFolder.h>
#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "KernelObject.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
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
// a writer given that path opens that file and nothing else. The path is the one the host hands
// over; the folder is found again through the reserving handle's descriptor, never by the path.
struct Reservation {
    FileId folder;
    std::string strName;
    FileId file;
    std::string strPath;
    int fdFolder;   // the reserving CFile's own
    bool operator==(const Reservation&) const = default;
};

// A document's working file, which takes the document's name once the document is complete
// (OrvFinishDocumentFile): where nothing has the name, or in place of the user's file of that name.
struct Publication {
    CUniqueFd fdFolder;
    std::string strWorking;
    std::string strFinal;
    CUniqueFd fdReplaced;   // the user's file, held (O_PATH); none where the name was free
};

class CFile final : public CKernelObject {
public:
    // What the writer's finish does for a document's file (OrvFinishDocumentFile): flush it, leave it
    // to the host that reserved it (which flushes and names it), or publish it (Publication).
    enum class EFinish { Flush, ByHost };

    explicit CFile(CUniqueFd fd, EFinish eFinish = EFinish::Flush) : m_fd(std::move(fd)), m_eFinish(eFinish) {}
    CFile(CUniqueFd fd, Publication publication) : m_fd(std::move(fd)), m_publication(std::move(publication)) {}
    ~CFile() override;
    int Fd() const { return m_fd.Get(); }

    // Marks the file as reserved under its name in the folder fdFolder, reached by strPath, while
    // this object lives (OrvReserveFile); a second reservation keeps the first. 0 or the errno.
    int Reserve(int fdFolder, std::string strName, std::string strPath);

    // The document written is complete (OrvFinishDocumentFile): it is flushed, and a working file
    // gets the document's name. 0 or the Win32 error.
    DWORD Finish();
    // Removes the file written, while its name still is this file (OrvDeleteOpenFile); a working
    // file by its working name. 0 or the Win32 error.
    DWORD RemoveName(const char* pszPath);

private:
    CUniqueFd m_fd;
    EFinish m_eFinish = EFinish::Flush;
    std::optional<Reservation> m_reserved;
    CUniqueFd m_fdReservedFolder;
    std::optional<Publication> m_publication;
};

// The descriptor behind a file handle, or -1 with ERROR_INVALID_HANDLE.
int FileFd(HANDLE hFile);

// A new handle of the file; INVALID_HANDLE_VALUE with the last error when it cannot be made.
HANDLE FileHandleInsert(CUniqueFd fd);
// The same, the handle reserving the file under strName in the folder fdFolder, which names it and
// is reached by strPath.
HANDLE FileHandleInsertReserved(CUniqueFd fd, int fdFolder, const std::string& strName, const std::string& strPath);

// Writes what the system holds of the descriptor's file to the disk (the flush function that a
// test may replace). 0 or the errno.
int FlushFd(int fd);

// The names in a folder of documents, reached by its descriptor (DocumentFolder.cpp). Each gives 0
// or the Win32 error, as the COrvDocumentFolder call of that name says.
DWORD CreateWorkingFileIn(int fdFolder, std::string_view svFinal, CUniqueFd& out_fd, std::string& out_strWorking);
DWORD PublishIn(int fdFolder, int fd, const std::string& strWorking, const std::string& strFinal);
DWORD ReplaceIn(int fdFolder, int fd, const std::string& strWorking, const std::string& strFinal, int fdReplaced,
                EOrvReplaceGone eGone);
DWORD RemoveWorkingFileIn(int fdFolder, int fd, const std::string& strName);

// Copies the rest of fdFrom to fdTo. 0 or the errno.
int CopyAll(int fdFrom, int fdTo);

} // namespace orv::platform
