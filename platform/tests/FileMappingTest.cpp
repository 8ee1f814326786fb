/*
 * Tests that named mappings made with CreateFileMapping over no file are shared by name between
 * handles and with a child process, are gone once the last handle and view are gone (even when a
 * holder is killed), keep the size they were first made with, and refuse what they cannot do with
 * the last error set. Create wraps each call so its reported error is the one CreateFileMapping
 * itself left, and CView maps a whole mapping as 32-bit words and unmaps it when the scope ends.
 * Each test creates a mapping, maps it, writes a word, and then checks that word through another
 * handle, view or process.
 */
#include <orv/platform/FileMapping.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include <orv/testing/OrvTest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace {

class FileMapping : public COrvTest {
protected:
    // True when the run folder under the test root holds no entries; the tests use it to show that
    // a mapping whose handles and views are all gone leaves nothing there.
    bool RuntimeFolderIsEmpty() const { return std::filesystem::is_empty(Root() + "run"); }
};

// A mapping handle and the last error that CreateFileMapping left.
struct CCreated {
    CUniqueHandle h;
    DWORD dwError;
};

CCreated Create(const char* pszName, DWORD cbSize = 4, DWORD flProtect = PAGE_READWRITE)
{
    // Seeding a failure code means a successful call that never sets the last error shows up as
    // ERROR_GEN_FAILURE rather than a stale ERROR_SUCCESS.
    SetLastError(ERROR_GEN_FAILURE);
    CUniqueHandle h(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, flProtect, 0, cbSize, pszName));
    return {std::move(h), GetLastError()};
}

// Maps a whole mapping for reading and writing and unmaps it at the end of the scope.
class CView {
public:
    // A size of 0 maps the whole mapping; a failed map leaves m_p null, which the tests check and
    // the destructor skips.
    explicit CView(HANDLE hMapping) : m_p(static_cast<uint32_t*>(MapViewOfFile(hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))) {}
    ~CView()
    {
        if (m_p)
            UnmapViewOfFile(m_p);
    }
    // Copies are refused so that only one object ever unmaps a given view.
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;
    uint32_t* Get() const { return m_p; }

private:
    uint32_t* m_p;
};

} // namespace

TEST_F(FileMapping, IsSharedByNameAcrossHandlesAndProcesses)
{
    const CCreated first = Create("CUNIQID1_FILE");
    ASSERT_TRUE(first.h);
    EXPECT_EQ(first.dwError, ERROR_SUCCESS);
    const CView view(first.h.Get());
    ASSERT_NE(view.Get(), nullptr);
    // A mapping made anew starts zeroed, so a first read of 0 shows nothing older was reused.
    EXPECT_EQ(*view.Get(), 0u);
    *view.Get() = 7;

    const CCreated second = Create("CUNIQID1_FILE");
    EXPECT_EQ(second.dwError, ERROR_ALREADY_EXISTS);
    // The temporary view maps the second handle and is unmapped at the end of this statement.
    EXPECT_EQ(*CView(second.h.Get()).Get(), 7u);

    // The child opens the same name, exits with 1 unless it sees the existing mapping holding 7,
    // and writes 8, which the parent then reads through its own view.
    const pid_t pid = OrvRunChild([] {
        const CCreated theirs = Create("CUNIQID1_FILE");
        const CView view(theirs.h.Get());
        if (theirs.dwError != ERROR_ALREADY_EXISTS || view.Get() == nullptr || *view.Get() != 7)
            return 1;
        *view.Get() = 8;
        return 0;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    EXPECT_EQ(*view.Get(), 8u);
}

TEST_F(FileMapping, StartsAtZeroAgainOnceTheLastHandleAndViewAreGone)
{
    {
        const CCreated mapping = Create("CUNIQID1_FILE");
        CView view(mapping.h.Get());
        *view.Get() = 5;
    }
    // With both the handle and the view gone at the end of the block, nothing of the mapping is
    // left.
    EXPECT_TRUE(RuntimeFolderIsEmpty());

    CCreated mapping = Create("CUNIQID1_FILE");
    EXPECT_EQ(mapping.dwError, ERROR_SUCCESS);
    const CView view(mapping.h.Get());
    EXPECT_EQ(*view.Get(), 0u);
    *view.Get() = 6;

    // Closing the only handle while the view is still mapped keeps the mapping alive, so the next
    // Create finds it with the 6 written above.
    mapping.h.Reset();
    const CCreated again = Create("CUNIQID1_FILE");
    EXPECT_EQ(again.dwError, ERROR_ALREADY_EXISTS) << "the view kept it alive";
    EXPECT_EQ(*CView(again.h.Get()).Get(), 6u);
}

TEST_F(FileMapping, AHolderThatDiedLeavesNothingBehind)
{
    const pid_t pid = OrvRunChild([] {
        // The child uses a raw handle and view and never closes either; SIGKILL ends it before any
        // cleanup could run, and its exit is reported as 128 plus the signal.
        const HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "CUNIQID1_FILE");
        auto* pu = static_cast<uint32_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 4));
        if (pu == nullptr)
            return 1;
        *pu = 9;
        raise(SIGKILL);
        return 2;
    });
    EXPECT_EQ(OrvWaitChild(pid), 128 + SIGKILL);
    const CCreated mapping = Create("CUNIQID1_FILE");
    EXPECT_EQ(mapping.dwError, ERROR_SUCCESS);
    EXPECT_EQ(*CView(mapping.h.Get()).Get(), 0u);
}

TEST_F(FileMapping, AnExistingMappingKeepsItsSize)
{
    const CCreated small = Create("SIZED", 4);
    // Asking again with 8192 bytes opens the existing 4-byte mapping, so a view of 8 bytes fails
    // with ERROR_INVALID_PARAMETER while a view of 4 succeeds.
    const CCreated large = Create("SIZED", 8192);
    EXPECT_EQ(large.dwError, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(MapViewOfFile(large.h.Get(), FILE_MAP_READ, 0, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    void* pView = MapViewOfFile(large.h.Get(), FILE_MAP_READ, 0, 0, 4);
    EXPECT_NE(pView, nullptr);
    EXPECT_TRUE(UnmapViewOfFile(pView));
}

TEST_F(FileMapping, RefusesWhatItCannotDo)
{
    struct Case { const char* pszName; HANDLE hFile; const char* pszMapping; DWORD flProtect, cbSize, dwError; };
    // A file handle (value 8), an unnamed or empty-named mapping are not supported; a zero size
    // and executable-page protection are invalid parameters.
    const Case aCases[] = {
        {"a file's mapping", reinterpret_cast<HANDLE>(uintptr_t{8}), "NAME", PAGE_READWRITE, 4, ERROR_NOT_SUPPORTED},
        {"no name", INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 4, ERROR_NOT_SUPPORTED},
        {"empty name", INVALID_HANDLE_VALUE, "", PAGE_READWRITE, 4, ERROR_NOT_SUPPORTED},
        {"no size", INVALID_HANDLE_VALUE, "NAME", PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
        {"executable pages", INVALID_HANDLE_VALUE, "NAME", 0x40, 4, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from ERROR_SUCCESS, so a failure must set its own error for the check
        // to pass.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFileMapping(c.hFile, nullptr, c.flProtect, 0, c.cbSize, c.pszMapping), nullptr);
        EXPECT_EQ(GetLastError(), c.dwError);
    }
}

TEST_F(FileMapping, RefusesViewsItCannotGive)
{
    const CCreated readWrite = Create("RW", 4);
    const CCreated readOnly = Create("RO", 4, PAGE_READONLY);
    struct Case { const char* pszName; HANDLE h; DWORD dwAccess, dwOffset; size_t cb; DWORD dwError; };
    // A handle value no mapping has, zero access, 5 bytes of a 4-byte mapping, an offset of 1 that
    // is not on a page, an offset of 4096 past the end, and a write view of a read-only mapping.
    const Case aCases[] = {
        {"no mapping", reinterpret_cast<HANDLE>(uintptr_t{0x7FFFFFF0}), FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
        {"no access", readWrite.h.Get(), 0, 0, 0, ERROR_INVALID_PARAMETER},
        {"past the end", readWrite.h.Get(), FILE_MAP_READ, 0, 5, ERROR_INVALID_PARAMETER},
        {"offset not on a page", readWrite.h.Get(), FILE_MAP_READ, 1, 1, ERROR_INVALID_PARAMETER},
        {"offset past the end", readWrite.h.Get(), FILE_MAP_READ, 4096, 0, ERROR_INVALID_PARAMETER},
        {"writing a read-only mapping", readOnly.h.Get(), FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MapViewOfFile(c.h, c.dwAccess, 0, c.dwOffset, c.cb), nullptr);
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    const void* pView = MapViewOfFile(readOnly.h.Get(), FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(pView, nullptr);
    // Unmapping must be given the view's start: one byte in fails with ERROR_INVALID_ADDRESS and
    // leaves the view mapped, so the next unmap succeeds and the one after fails.
    EXPECT_FALSE(UnmapViewOfFile(static_cast<const char*>(pView) + 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(UnmapViewOfFile(pView));
    EXPECT_FALSE(UnmapViewOfFile(pView)) << "unmapped once only";
}
