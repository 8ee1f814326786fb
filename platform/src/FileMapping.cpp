// Named shared memory over CNamedFile: every handle opens the file with a descriptor of its own,
// so handles in one process and in several all count as users of the file; each view holds its
// mapping object, so the file lives until the last handle and the last view are gone.
#include <orv/platform/FileMapping.h>

#include <orv/platform/LastError.h>

#include "KernelObject.h"
#include "NamedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

using namespace orv::platform;

namespace {

class CFileMapping final : public CKernelObject {
public:
    CFileMapping(std::unique_ptr<CNamedFile> pFile, uint64_t cbSize, bool bWritable)
        : m_pFile(std::move(pFile)), m_cbSize(cbSize), m_bWritable(bWritable)
    {
    }
    int Fd() const { return m_pFile->Fd(); }
    uint64_t Size() const { return m_cbSize; }
    bool IsWritable() const { return m_bWritable; }

private:
    const std::unique_ptr<CNamedFile> m_pFile;
    const uint64_t m_cbSize;   // bytes of the mapping, fixed by the process that made it
    const bool m_bWritable;    // PAGE_READWRITE
};

struct CView {
    size_t cbSize;
    std::shared_ptr<CFileMapping> pMapping;   // kept alive while the view exists
};

// The views of this process, by base address.
struct CViewTable {
    std::mutex mutex;
    std::map<uintptr_t, CView> views;   // mutex
};

CViewTable& Views()
{
    static auto* pTable = new CViewTable;   // outlives every static destructor that unmaps a view
    return *pTable;
}

uint64_t Join(DWORD dwHigh, DWORD dwLow)
{
    return (static_cast<uint64_t>(dwHigh) << 32) | dwLow;
}

HANDLE Fail(DWORD dwError)
{
    SetLastError(dwError);
    return nullptr;
}

} // namespace

HANDLE CreateFileMapping(HANDLE hFile, void*, DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                         const char* pszName) noexcept
{
    if (hFile != INVALID_HANDLE_VALUE || pszName == nullptr || *pszName == '\0')
        return Fail(ERROR_NOT_SUPPORTED);
    const uint64_t cbSize = Join(dwMaximumSizeHigh, dwMaximumSizeLow);
    if ((flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY) || cbSize == 0 ||
        cbSize > static_cast<uint64_t>(INT64_MAX))
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        std::unique_ptr<CNamedFile> pFile;
        if (const DWORD dwError = CNamedFile::Open("mapping", pszName, static_cast<off_t>(cbSize), ETakeOwner::No, pFile))
            return Fail(dwError);
        struct stat st{};
        if (fstat(pFile->Fd(), &st) != 0)
            return Fail(OrvWin32FromErrno(errno));
        const bool bExists = !pFile->IsNew();
        const HANDLE hMapping = HandleInsert(std::make_shared<CFileMapping>(
            std::move(pFile), static_cast<uint64_t>(st.st_size), flProtect == PAGE_READWRITE));
        SetLastError(bExists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return hMapping;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

void* MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                    DWORD dwFileOffsetLow, size_t cbToMap) noexcept
{
    auto pMapping = HandleLookupAs<CFileMapping>(hFileMappingObject);
    if (!pMapping)
        return Fail(ERROR_INVALID_HANDLE);
    const bool bWrite = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (!bWrite && (dwDesiredAccess & FILE_MAP_READ) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (bWrite && !pMapping->IsWritable())
        return Fail(ERROR_ACCESS_DENIED);
    const uint64_t uOffset = Join(dwFileOffsetHigh, dwFileOffsetLow);
    const uint64_t cbSize = pMapping->Size();
    if (uOffset % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) != 0 || uOffset >= cbSize ||
        cbToMap > cbSize - uOffset)
        return Fail(ERROR_INVALID_PARAMETER);
    const size_t cbView = cbToMap != 0 ? cbToMap : static_cast<size_t>(cbSize - uOffset);
    try {
        CViewTable& table = Views();
        std::lock_guard lock(table.mutex);
        void* pView = mmap(nullptr, cbView, bWrite ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                           pMapping->Fd(), static_cast<off_t>(uOffset));
        if (pView == MAP_FAILED)
            return Fail(OrvWin32FromErrno(errno));
        try {
            table.views.emplace(reinterpret_cast<uintptr_t>(pView), CView{cbView, std::move(pMapping)});
        } catch (...) {
            munmap(pView, cbView);
            throw;
        }
        return pView;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL UnmapViewOfFile(const void* pBaseAddress) noexcept
{
    std::shared_ptr<CFileMapping> pMapping;   // released outside the table's lock
    CViewTable& table = Views();
    std::lock_guard lock(table.mutex);
    const auto it = table.views.find(reinterpret_cast<uintptr_t>(pBaseAddress));
    if (it == table.views.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    munmap(const_cast<void*>(pBaseAddress), it->second.cbSize);
    pMapping = std::move(it->second.pMapping);
    table.views.erase(it);
    return TRUE;
}
