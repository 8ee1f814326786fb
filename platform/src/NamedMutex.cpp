// Named mutexes: one lock file per name in the runtime folder (CNamedFile), shared by all
// processes of the user.
//
// Across processes, the owner is the process whose descriptor holds the exclusive lock of the
// file's owner byte; within the process, a thread token and a recursion count say which thread
// owns it. All handles of one process share one CNamedMutex, so the owning thread may take it
// again through any of them, as with Win32.
//
// Abandonment: while a thread owns the mutex, the file starts with an owner record; a release
// clears it before dropping the lock. A process that dies drops the lock without clearing it, and
// so does the end of an owning thread, so the next owner finds the record still there and is told
// WAIT_ABANDONED.
#include "NamedMutex.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Thread.h>

#include "KernelObject.h"
#include "NamedFile.h"
#include "OutOfMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orv::platform {
namespace {

// The lock of another process cannot be polled: waits retry the mutex this often.
constexpr int RETRY_INTERVAL_MS = 5;

// At offset 0 of the file: the owner while one exists, zeros while the mutex is free.
struct COwnerRecord {
    uint32_t uPid;
    uint32_t uThreadId;
};

class CNamedMutex final : public CMutexBase {
public:
    explicit CNamedMutex(std::unique_ptr<CNamedFile> pFile) : m_pFile(std::move(pFile)) {}

    pid_t Pid() const { return m_pid; }
    bool IsNew() const { return m_pFile->IsNew(); }
    int WaitFd() const override { return -1; }
    int RetryIntervalMs() const override { return RETRY_INTERVAL_MS; }

    EAcquire TryAcquire() override
    {
        std::lock_guard lock(m_mutex);
        const uint64_t uSelf = CurrentThreadToken();
        if (m_uOwner == uSelf) {
            ++m_nCount;
            return EAcquire::Yes;
        }
        if (m_uOwner != 0 || LockByte(Fd(), NAMED_FILE_OWNER_BYTE, F_WRLCK, false) != 0)
            return EAcquire::No;
        COwnerRecord record{};
        const bool bAbandoned = pread(Fd(), &record, sizeof record, 0) == sizeof record && record.uPid != 0;
        record = {static_cast<uint32_t>(m_pid), GetCurrentThreadId()};
        // The file already has the record's size, so this cannot run out of room; the mutex is
        // taken whatever it answers.
        [[maybe_unused]] const ssize_t cb = pwrite(Fd(), &record, sizeof record, 0);
        m_uOwner = uSelf;
        m_nCount = 1;
        TakenByCaller();
        return bAbandoned ? EAcquire::Abandoned : EAcquire::Yes;
    }

    bool Release() override
    {
        std::lock_guard lock(m_mutex);
        if (m_uOwner != CurrentThreadToken())
            return false;
        if (--m_nCount == 0) {
            const COwnerRecord record{};
            [[maybe_unused]] const ssize_t cb = pwrite(Fd(), &record, sizeof record, 0);
            [[maybe_unused]] const int iError = LockByte(Fd(), NAMED_FILE_OWNER_BYTE, F_UNLCK, false);
            m_uOwner = 0;
            ReleasedByCaller();
        }
        return true;
    }

    // The record stays, as when a process dies.
    void Abandon(uint64_t uOwner) noexcept override
    {
        std::lock_guard lock(m_mutex);
        if (m_uOwner != uOwner)
            return;
        [[maybe_unused]] const int iError = LockByte(Fd(), NAMED_FILE_OWNER_BYTE, F_UNLCK, false);
        m_uOwner = 0;
        m_nCount = 0;
    }

private:
    int Fd() const { return m_pFile->Fd(); }

    const std::unique_ptr<CNamedFile> m_pFile;
    const pid_t m_pid = getpid();
    std::mutex m_mutex;
    uint64_t m_uOwner = 0;   // owning thread's token, 0 when this process does not own it; m_mutex
    unsigned m_nCount = 0;   // recursion count of the owner; m_mutex
};

// The named mutexes this process has open, by name.
struct CNamedMutexTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<CNamedMutex>> mutexes;   // mutex
};

CNamedMutexTable& Table()
{
    static auto* pTable = new CNamedMutexTable;   // outlives every static destructor that closes a handle
    return *pTable;
}

} // namespace

HANDLE CreateNamedMutex(bool bInitialOwner, const char* pszName) noexcept
{
    return RunOrOutOfMemory(nullptr, [&]() -> HANDLE {
        CNamedMutexTable& table = Table();
        std::lock_guard lock(table.mutex);
        std::weak_ptr<CNamedMutex>& pEntry = table.mutexes[pszName];
        std::shared_ptr<CNamedMutex> pMutex = pEntry.lock();
        bool bExists = true;
        if (!pMutex || pMutex->Pid() != getpid()) {   // none yet, or one that fork() copied
            std::unique_ptr<CNamedFile> pFile;
            const ETakeOwner eTakeOwner = bInitialOwner ? ETakeOwner::IfNew : ETakeOwner::No;
            if (const DWORD dwError = CNamedFile::Open("mutex", pszName, sizeof(COwnerRecord), eTakeOwner, pFile)) {
                SetLastError(dwError);
                return nullptr;
            }
            pMutex = std::make_shared<CNamedMutex>(std::move(pFile));
            pEntry = pMutex;
            bExists = !pMutex->IsNew();
        }
        if (bInitialOwner && !bExists) {
            // Open locked the owner byte for this descriptor already, before anyone else could.
            [[maybe_unused]] const EAcquire eAcquired = pMutex->TryAcquire();
            assert(eAcquired == EAcquire::Yes);
        }
        const HANDLE hMutex = HandleInsert(std::move(pMutex));
        SetLastError(bExists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return hMutex;
    });
}

} // namespace orv::platform
