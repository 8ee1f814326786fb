/*
 * Keeps a Win32-style last-error code for each thread and turns POSIX errno values into the
 * nearest Win32 error. Each thread starts at ERROR_SUCCESS and only ever sees its own value. After
 * a failing POSIX call, OrvSetLastErrorFromErrno translates errno and stores the result in one
 * step.
 */
#include <orv/platform/LastError.h>

#include <cerrno>

namespace {
// thread_local gives each thread its own slot, so one thread's failure never overwrites another's
// code.
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
}

DWORD GetLastError() noexcept
{
    return t_dwLastError;
}

void SetLastError(DWORD dwError) noexcept
{
    t_dwLastError = dwError;
}

DWORD OrvWin32FromErrno(int iErrno) noexcept
{
    // Several errno values share one Win32 code; for example, EDQUOT and EFBIG both become
    // ERROR_DISK_FULL.
    switch (iErrno) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EBUSY:
    case ETXTBSY: return ERROR_BUSY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EPIPE:
    case ECONNRESET: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECANCELED:
    case EINTR: return ERROR_OPERATION_ABORTED;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case EFAULT: return ERROR_NOACCESS;
    // An unlisted errno still yields a failure code, so only 0 maps to ERROR_SUCCESS.
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD OrvSetLastErrorFromErrno() noexcept
{
    // errno is read first, before any other call can change it.
    const DWORD dwError = OrvWin32FromErrno(errno);
    SetLastError(dwError);
    return dwError;
}
