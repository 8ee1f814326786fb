/*
 * Tests the mapping of errno values to Win32 error numbers and checks that the last error is kept
 * separately for each thread. At compile time it checks how HRESULT_FROM_WIN32 and HRESULT_CODE
 * build and take apart HRESULTs.
 */
#include <orv/platform/LastError.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(LastError, MapsErrnoToWin32Numbers)
{
    struct Case { int iErrno; DWORD dwError; };
    // Several errno values may share one Win32 number, as EACCES and EPERM do; errno 0 maps to
    // ERROR_SUCCESS.
    const Case aCases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EAGAIN, ERROR_LOCK_VIOLATION},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EPIPE, ERROR_BROKEN_PIPE},
        {ENOEXEC, ERROR_BAD_FORMAT},
        {EDOM, ERROR_GEN_FAILURE},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iErrno);
        EXPECT_EQ(OrvWin32FromErrno(c.iErrno), c.dwError);
    }
}

TEST(LastError, IsKeptPerThread)
{
    SetLastError(ERROR_DISK_FULL);
    std::thread([] {
        // A new thread starts with ERROR_SUCCESS whatever its creator set.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        errno = ENOENT;
        // Returns the mapped number. The check after join shows that the creator's last error was
        // not touched.
        EXPECT_EQ(OrvSetLastErrorFromErrno(), ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

// The HRESULTs the system's texts name, built from their Win32 numbers.
static_assert(HRESULT_FROM_WIN32(ERROR_NOT_READY) == static_cast<HRESULT>(0x80070015));
// ERROR_ALREADY_INITIALIZED is 0x4DF; adding facility 7 and the failure bit gives 0x800704DF.
static_assert(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED) == static_cast<HRESULT>(0x800704DF));
static_assert(HRESULT_FROM_WIN32(ERROR_SUCCESS) == S_OK);
// A value that is already a failing HRESULT passes through unchanged, and zero stays S_OK.
static_assert(HRESULT_FROM_WIN32(static_cast<DWORD>(E_FAIL)) == E_FAIL);
static_assert(HRESULT_CODE(E_INVALIDARG) == ERROR_INVALID_PARAMETER);
