/*
 * Carries out CKStream's reads, writes and moves; each public call picks file or memory mode by
 * whether the handle is INVALID_HANDLE_VALUE. The public methods are noexcept. The private helpers
 * throw CHrError through ThrowHr, and the public wrapper turns that into an HRESULT (or -1 for
 * SetPointer) recorded with LastHrSet. File mode hands each call to the Win32 file functions and
 * updates m_lPosition after every read, write or move. Memory mode moves m_pCurrentPos within the
 * block, and only a move updates m_lPosition there.
 */
#include "formatters/KStream.h"

#include <orv/platform/File.h>
#include <orv/platform/LastError.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The code CheckArgument throws for a null buffer or null count pointer, so such calls report bad
// data.
constexpr HRESULT HR_INVALID_DATA = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// The low 32 bits of a pointer, as the pointer check's log line shows them.
unsigned PointerText(const BYTE* p)
{
    // Truncated on 64-bit builds; the value only fills the %x fields of the log line.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// In memory mode with a null block both pointers stay null, so every memory read, write and move
// then fails CheckMemoryPointers with ORVERR1_HR_NOT_INITIALIZED before any byte is touched.
CKStream::CKStream(HANDLE in_hFile, BYTE* in_pbyBlock, DWORD in_dwSize) noexcept
    : m_dwSize(in_dwSize),
      m_hFile(in_hFile),
      m_pBlockStart(in_pbyBlock),
      m_pCurrentPos(in_pbyBlock),
      m_pEndPos(in_pbyBlock != nullptr ? in_pbyBlock + in_dwSize : nullptr)
{
}

void CKStream::CheckMemoryPointers(const char* pszOperation) const
{
    // A current pointer past the end is refused too, since the bytes-left subtraction in the
    // callers would otherwise wrap to a huge DWORD.
    if (m_pCurrentPos == nullptr || m_pEndPos == nullptr || m_pCurrentPos > m_pEndPos) {
        LogErrorDev("CKStream::%s - Invalid internal member initialization, m_pCurrentPos = %x, m_pEndPos = %x",
                    pszOperation, PointerText(m_pCurrentPos), PointerText(m_pEndPos));
        ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
    }
}

void CKStream::CheckArgument(const void* pArgument, const char* pszOperation, const char* pszName)
{
    if (pArgument == nullptr) {
        LogErrorDev("CKStream::%s - Invalid %s parameter", pszOperation, pszName);
        ThrowHr(HR_INVALID_DATA);
    }
}

HRESULT CKStream::Read(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead) noexcept
{
    try {
        if (IsMemory())
            return LastHrSet(ReadFromMemory(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead));
        return LastHrSet(ReadFromFile(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead));
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CKStream::Read - Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT CKStream::ReadFromFile(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead)
{
    CheckArgument(lpBuffer, "Read", "lpBuffer");
    CheckArgument(lpNumberOfBytesRead, "Read", "lpNumberOfBytesRead");
    if (!ReadFile(m_hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, nullptr)) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CKStream::Read - ReadFile Failed = %lu", static_cast<unsigned long>(dwError));
        ThrowHr(LastHrMapError(dwError, ORVERR1_HR_API_FAILED));
    }
    // Advances by the bytes actually read, which ReadFile can make fewer than asked near the end
    // of the file.
    m_lPosition = static_cast<LONG>(static_cast<DWORD>(m_lPosition) + *lpNumberOfBytesRead);
    return S_OK;
}

HRESULT CKStream::ReadFromMemory(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead)
{
    CheckMemoryPointers("Read");
    CheckArgument(lpBuffer, "Read", "lpBuffer");
    CheckArgument(lpNumberOfBytesRead, "Read", "lpNumberOfBytesRead");
    // Not negative: CheckMemoryPointers has already refused a current pointer beyond the end.
    const DWORD cbLeft = static_cast<DWORD>(m_pEndPos - m_pCurrentPos);
    // A read near the end is short, not a failure: with 10 bytes left and 16 asked, 10 are copied
    // and reported; at the very end the call succeeds with 0.
    const DWORD cbCopy = std::min(nNumberOfBytesToRead, cbLeft);
    if (cbCopy > 0)
        std::memcpy(lpBuffer, m_pCurrentPos, cbCopy);
    // m_lPosition is left as it was: in memory mode only a move sets it.
    m_pCurrentPos += cbCopy;
    *lpNumberOfBytesRead = cbCopy;
    return S_OK;
}

HRESULT CKStream::Write(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten) noexcept
{
    try {
        if (IsMemory())
            return LastHrSet(WriteToMemory(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten));
        return LastHrSet(WriteToFile(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten));
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CKStream::Write - Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT CKStream::WriteToFile(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten)
{
    CheckArgument(lpBuffer, "Write", "lpBuffer");
    CheckArgument(lpNumberOfBytesWritten, "Write", "lpNumberOfBytesWritten");
    if (!WriteFile(m_hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, nullptr)) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CKStream::Write - WriteFile Failed = %lu", static_cast<unsigned long>(dwError));
        ThrowHr(LastHrMapError(dwError, ORVERR1_HR_API_FAILED));
    }
    m_lPosition = static_cast<LONG>(static_cast<DWORD>(m_lPosition) + *lpNumberOfBytesWritten);
    return S_OK;
}

HRESULT CKStream::WriteToMemory(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten)
{
    CheckMemoryPointers("Write");
    CheckArgument(lpBuffer, "Write", "lpBuffer");
    CheckArgument(lpNumberOfBytesWritten, "Write", "lpNumberOfBytesWritten");
    const DWORD cbLeft = static_cast<DWORD>(m_pEndPos - m_pCurrentPos);
    // All or nothing, unlike a read: a write that does not fit copies no byte, reports 0 written
    // and fails with E_OUTOFMEMORY through Write.
    if (nNumberOfBytesToWrite > cbLeft) {
        *lpNumberOfBytesWritten = 0;
        LogErrorDev("CKStream::Write - nNumberOfBytesToWrite exceeds end-of-file");
        LogErrorDev("CKStream::Write - nNumberOfBytesToWrite = %d", static_cast<int>(nNumberOfBytesToWrite));
        LogErrorDev("CKStream::Write - Bytes available = %d", static_cast<int>(cbLeft));
        ThrowHr(E_OUTOFMEMORY);
    }
    if (nNumberOfBytesToWrite > 0)
        std::memcpy(m_pCurrentPos, lpBuffer, nNumberOfBytesToWrite);
    m_pCurrentPos += nNumberOfBytesToWrite;
    *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return S_OK;
}

LONG CKStream::SetPointer(LONG lDistanceToMove, DWORD dwMoveMethod) noexcept
{
    try {
        if (IsMemory())
            CheckMemoryPointers("SetPointer");
        // Only forward moves exist: a negative distance is refused in both modes before anything
        // moves.
        if (lDistanceToMove < 0) {
            LogErrorDev("CKStream::SetPointer - Invalid lDistanceToMove parameter");
            ThrowHr(E_INVALIDARG);
        }
        if (dwMoveMethod != FROM_BEGIN && dwMoveMethod != FROM_CURRENT) {
            LogErrorDev("CKStream::SetPointer - Invalid dwMoveMethod parameter");
            ThrowHr(E_INVALIDARG);
        }
        return IsMemory() ? MoveInMemory(lDistanceToMove, dwMoveMethod) : MoveInFile(lDistanceToMove, dwMoveMethod);
    } catch (const CHrError& e) {
        LastHrSet(e.hr);
        return -1;
    } catch (...) {
        LogErrorDev("CKStream::SetPointer - Unexpected Exception - Failed");
        LastHrSet(E_UNEXPECTED);
        return -1;
    }
}

LONG CKStream::MoveInFile(LONG lDistanceToMove, DWORD dwMoveMethod)
{
    const DWORD dwPosition =
        SetFilePointer(m_hFile, lDistanceToMove, nullptr, dwMoveMethod == FROM_BEGIN ? FILE_BEGIN : FILE_CURRENT);
    // With no high-part pointer passed, this value alone signals that SetFilePointer failed.
    if (dwPosition == INVALID_SET_FILE_POINTER) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CKStream::SetPointer - SetFilePointer Failed = %lu", static_cast<unsigned long>(dwError));
        ThrowHr(LastHrMapError(dwError, ORVERR1_HR_API_FAILED));
    }
    if (dwPosition > 0x7FFFFFFF) {   // a position the signed result cannot tell from a failure
        LogErrorDev("CKStream::SetPointer - Invalid lDistanceToMove parameter");
        ThrowHr(E_INVALIDARG);
    }
    m_lPosition = static_cast<LONG>(dwPosition);
    return m_lPosition;
}

LONG CKStream::MoveInMemory(LONG lDistanceToMove, DWORD dwMoveMethod)
{
    // Counted in bytes left, so that no pointer past the block is ever formed.
    if (dwMoveMethod == FROM_BEGIN)
        m_pCurrentPos = m_pBlockStart;
    const DWORD cbLeft = static_cast<DWORD>(m_pEndPos - m_pCurrentPos);
    // A move past the end stops there: with 5 bytes left, a move of 8 from the current place
    // leaves the pointer at the end and returns the block's size.
    m_pCurrentPos += std::min(static_cast<DWORD>(lDistanceToMove), cbLeft);
    // Measured from the block's start even for FROM_CURRENT, so the result is the offset, as in
    // file mode.
    m_lPosition = static_cast<LONG>(m_pCurrentPos - m_pBlockStart);
    return m_lPosition;
}
