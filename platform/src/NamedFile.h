// The file behind a named object that all processes of the user share (named mutexes, named
// shared memory). Internal to platform/.
//
// The file lives in the runtime folder while any process has the object open, and its contents
// start at zero whenever the object is new. Byte-range locks of open file descriptions (released
// when the descriptor closes, also when its process dies) on bytes of the file keep opening and
// closing race-free:
//
//   byte  lock       held
//   0     guard      exclusive, only while a process opens or closes the object
//   1     presence   shared, for as long as the process has the object open
//   2     owner      free for the object's own use (the named mutex's ownership)
//
// Opening, under the guard: when the presence byte can be locked exclusively, nobody else has the
// object open: it is new and its contents are reset (a process that died may have left them).
// Closing, under the guard: when the presence byte can be locked exclusively, this was the last
// user and the file is removed. An opener that got the guard of a file removed meanwhile opens
// the path again.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <sys/types.h>

#include <memory>
#include <string>

namespace orv::platform {

constexpr off_t NAMED_FILE_OWNER_BYTE = 2;

// Locks (F_RDLCK, F_WRLCK) or unlocks (F_UNLCK) one byte of the file for its open file
// description: 0 or the errno (EAGAIN or EACCES when another description holds it).
[[nodiscard]] int LockByte(int fd, off_t iByte, short sType, bool bWait) noexcept;

// Whether an opener that finds the object new locks its owner byte before any other process can
// open it (a mutex created owned).
enum class ETakeOwner { No, IfNew };

class CNamedFile {
public:
    // Opens, or creates with cbSize zero bytes, the file "<pszKind>-<name>" of the named object:
    // 0 or a Win32 error. The name is kept case and all, its unsafe bytes written as %XX.
    [[nodiscard]] static DWORD Open(const char* pszKind, const char* pszName, off_t cbSize, ETakeOwner eTakeOwner,
                                    std::unique_ptr<CNamedFile>& out_pFile) noexcept;
    ~CNamedFile();   // the last user removes the file
    CNamedFile(const CNamedFile&) = delete;
    CNamedFile& operator=(const CNamedFile&) = delete;

    int Fd() const { return m_fd.Get(); }
    bool IsNew() const { return m_bNew; }   // no other user had it open

private:
    CNamedFile(CUniqueFd fd, std::string strPath, bool bNew);

    CUniqueFd m_fd;
    const std::string m_strPath;
    const bool m_bNew;
};

} // namespace orv::platform
