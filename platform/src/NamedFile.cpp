#include "NamedFile.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orv::platform {
namespace {

constexpr off_t GUARD_BYTE = 0;
constexpr off_t PRESENCE_BYTE = 1;

bool IsSafeFileByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// "<kind>-<name>" with every other byte as %XX: two names never share a file, and no name can
// reach out of the folder or be "." or "..".
DWORD FileNameOf(const char* pszKind, const char* pszName, std::string& out_strFile)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string strFile = std::string(pszKind) + '-';
    for (const char* p = pszName; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (IsSafeFileByte(c)) {
            strFile += static_cast<char>(c);
        } else {
            strFile += '%';
            strFile += HEX[c >> 4];
            strFile += HEX[c & 0xF];
        }
    }
    if (strFile.size() > NAME_MAX)
        return ERROR_FILENAME_EXCED_RANGE;
    out_strFile = std::move(strFile);
    return ERROR_SUCCESS;
}

// Empties the file and gives it cbSize zero bytes.
DWORD Reset(int fd, off_t cbSize)
{
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, cbSize) != 0)
        return OrvWin32FromErrno(errno);
    return ERROR_SUCCESS;
}

} // namespace

int LockByte(int fd, off_t iByte, short sType, bool bWait) noexcept
{
    struct flock lock{};
    lock.l_type = sType;
    lock.l_whence = SEEK_SET;
    lock.l_start = iByte;
    lock.l_len = 1;
    while (fcntl(fd, bWait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

DWORD CNamedFile::Open(const char* pszKind, const char* pszName, off_t cbSize, ETakeOwner eTakeOwner,
                       std::unique_ptr<CNamedFile>& out_pFile) noexcept
{
    try {
        std::string strFolder, strFile;
        if (const DWORD dwError = OrvRuntimeFolder(strFolder))
            return dwError;
        if (const DWORD dwError = FileNameOf(pszKind, pszName, strFile))
            return dwError;
        const std::string strPath = strFolder + strFile;
        for (;;) {
            CUniqueFd fd(open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!fd)
                return OrvWin32FromErrno(errno);
            if (const int iError = LockByte(fd.Get(), GUARD_BYTE, F_WRLCK, true))
                return OrvWin32FromErrno(iError);
            struct stat st{};
            if (fstat(fd.Get(), &st) != 0)
                return OrvWin32FromErrno(errno);
            if (st.st_nlink == 0)
                continue;   // its last user removed it while we waited for the guard
            const bool bNew = LockByte(fd.Get(), PRESENCE_BYTE, F_WRLCK, false) == 0;
            if (bNew) {
                if (const DWORD dwError = Reset(fd.Get(), cbSize))
                    return dwError;
                if (eTakeOwner == ETakeOwner::IfNew) {
                    if (const int iError = LockByte(fd.Get(), NAMED_FILE_OWNER_BYTE, F_WRLCK, false))
                        return OrvWin32FromErrno(iError);
                }
            }
            // Shared from now on (a new object's exclusive lock turns shared): only a holder of
            // the guard ever locks it exclusively, so this does not wait.
            if (const int iError = LockByte(fd.Get(), PRESENCE_BYTE, F_RDLCK, true))
                return OrvWin32FromErrno(iError);
            if (const int iError = LockByte(fd.Get(), GUARD_BYTE, F_UNLCK, false))
                return OrvWin32FromErrno(iError);
            out_pFile.reset(new CNamedFile(std::move(fd), strPath, bNew));
            return ERROR_SUCCESS;
        }
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

CNamedFile::CNamedFile(CUniqueFd fd, std::string strPath, bool bNew)
    : m_fd(std::move(fd)), m_strPath(std::move(strPath)), m_bNew(bNew)
{
}

CNamedFile::~CNamedFile()
{
    // Closing the descriptor below drops every lock it holds, the guard included.
    if (LockByte(Fd(), GUARD_BYTE, F_WRLCK, true) == 0 && LockByte(Fd(), PRESENCE_BYTE, F_WRLCK, false) == 0)
        unlink(m_strPath.c_str());
}

} // namespace orv::platform
