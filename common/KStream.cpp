/*
 * CKStream reads and writes either a caller's memory block or a file handle, and IsMemory picks
 * the path for every call. Memory streams move m_pCurrentPos inside the block, never past
 * m_pEndPos. File streams keep a logical position, m_lPosition, apart from a cached file pointer.
 * Their writes gather in one buffer of WRITE_BUFFER bytes, allocated on first use, and any write
 * that cannot join the buffer, and every read, first sends the buffer out. MoveFilePointer seeks
 * only when the cached pointer is unknown or differs. Public methods catch thrown HRESULTs, record
 * them with LastHrSet, and answer them or -1.
 */
#include "common/KStream.h"

#include <orv/platform/File.h>
#include <orv/platform/LastError.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Bytes a file stream holds at most: a page of the appliance fits, an 8-bit grey page takes a
// few writes.
constexpr DWORD WRITE_BUFFER = 256 * 1024;
// SetPointer answers -1 for failure, so every position must fit in LONG's non-negative range.
constexpr DWORD MAX_POSITION = 0x7FFFFFFF;   // positions are signed 32-bit

// The low 32 bits of a pointer, as the pointer check's log line shows them.
unsigned PointerText(const BYTE* p)
{
    // Keeps only the low 32 bits, to fit the log line's %x.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// Without a block m_pEndPos stays null, so CheckMemoryPointers refuses memory operations on such a
// stream.
CKStream::CKStream(HANDLE in_hFile, BYTE* in_pbyBlock, DWORD in_dwSize) noexcept
    : m_dwSize(in_dwSize),
      m_hFile(in_hFile),
      m_pBlockStart(in_pbyBlock),
      m_pCurrentPos(in_pbyBlock),
      m_pEndPos(in_pbyBlock != nullptr ? in_pbyBlock + in_dwSize : nullptr)
{
}

CKStream::~CKStream()
{
    // Sends out any buffered bytes. Flush is noexcept and records its own failure, so nothing
    // escapes the destructor.
    Flush();
}

void CKStream::CheckMemoryPointers(const char* pszOperation) const
{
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
        // A null argument throws, and the public method converts the throw into its recorded
        // result.
        ThrowHr(HR_INVALID_DATA);
    }
}

HRESULT CKStream::Read(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead) noexcept
{
    return RunHr("CKStream::Read - Unexpected Exception - Failed", [&] {
        if (IsMemory())
            return LastHrSet(ReadFromMemory(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead));
        return LastHrSet(ReadFromFile(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead));
    });
}

HRESULT CKStream::ReadFromFile(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead)
{
    CheckArgument(lpBuffer, "Read", "lpBuffer");
    CheckArgument(lpNumberOfBytesRead, "Read", "lpNumberOfBytesRead");
    // Buffered bytes are written before reading, so ReadFile sees them.
    FlushBuffer("Read");
    // The logical position may differ from the file's pointer after SetPointer or buffered writes,
    // so the read seeks to it first.
    MoveFilePointer(static_cast<DWORD>(m_lPosition), "Read");
    if (!ReadFile(m_hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, nullptr)) {
        // After a failed read the file's pointer is unknown, so the next MoveFilePointer seeks
        // again.
        m_bFilePointerKnown = false;
        const DWORD dwError = GetLastError();
        LogErrorApi("CKStream::Read - ReadFile Failed = %lu", UL(dwError));
        ThrowHr(LastHrMapError(dwError, ORVERR1_HR_API_FAILED));
    }
    // Advances by the bytes actually read, so a short read near the end of the file leaves the
    // position at the end.
    m_dwFilePointer += *lpNumberOfBytesRead;
    m_lPosition = static_cast<LONG>(m_dwFilePointer);
    return S_OK;
}

HRESULT CKStream::ReadFromMemory(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead)
{
    CheckMemoryPointers("Read");
    CheckArgument(lpBuffer, "Read", "lpBuffer");
    CheckArgument(lpNumberOfBytesRead, "Read", "lpNumberOfBytesRead");
    const DWORD cbLeft = static_cast<DWORD>(m_pEndPos - m_pCurrentPos);
    // A read past the end is short, not an error. At the end it reads 0 bytes and still answers
    // S_OK.
    const DWORD cbCopy = std::min(nNumberOfBytesToRead, cbLeft);
    if (cbCopy > 0)
        std::memcpy(lpBuffer, m_pCurrentPos, cbCopy);
    m_pCurrentPos += cbCopy;
    *lpNumberOfBytesRead = cbCopy;
    return S_OK;
}

HRESULT CKStream::Write(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten) noexcept
{
    return RunHr("CKStream::Write - Unexpected Exception - Failed", [&] {
        if (IsMemory())
            return LastHrSet(WriteToMemory(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten));
        return LastHrSet(WriteToFile(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten));
    });
}

HRESULT CKStream::WriteToFile(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten)
{
    CheckArgument(lpBuffer, "Write", "lpBuffer");
    CheckArgument(lpNumberOfBytesWritten, "Write", "lpNumberOfBytesWritten");
    *lpNumberOfBytesWritten = 0;
    const DWORD dwPlace = static_cast<DWORD>(m_lPosition);
    // The sum is taken in 64 bits so it cannot wrap. Place 0x7FFFFF00 plus 0x200 bytes exceeds
    // MAX_POSITION and is refused.
    if (ULONGLONG{dwPlace} + nNumberOfBytesToWrite > MAX_POSITION) {
        LogErrorDev("CKStream::Write - nNumberOfBytesToWrite exceeds end-of-file");
        ThrowHr(E_OUTOFMEMORY);
    }
    // A write that cannot join first sends the buffer out. JoinsBuffer lets a write of
    // WRITE_BUFFER bytes or more through only when the buffer holds bytes, so with an empty buffer
    // such a write reaches the direct path below.
    if (!JoinsBuffer(dwPlace, nNumberOfBytesToWrite)) {
        FlushBuffer("Write");
        if (nNumberOfBytesToWrite >= WRITE_BUFFER) {   // too large to hold: out at once
            WriteAt(dwPlace, lpBuffer, nNumberOfBytesToWrite, "Write");
            m_lPosition = static_cast<LONG>(dwPlace + nNumberOfBytesToWrite);
            *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
            return S_OK;
        }
    }
    // An empty buffer starts at this write's place.
    if (m_cbBuffered == 0)
        m_dwBufferPlace = dwPlace;
    if (!m_pbyBuffer) {
        // Not cleared: only bytes written are ever sent, so a document touches only the memory
        // its pages take.
        m_pbyBuffer.reset(new (std::nothrow) BYTE[WRITE_BUFFER]);
        if (!m_pbyBuffer) {
            LogErrorDev("CKStream::Write - Unable to new BYTE array");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
    }
    // JoinsBuffer guarantees the offset is within the bytes already buffered and that offset plus
    // size fits in WRITE_BUFFER.
    const DWORD dwOffset = dwPlace - m_dwBufferPlace;
    if (nNumberOfBytesToWrite > 0)
        std::memcpy(m_pbyBuffer.get() + dwOffset, lpBuffer, nNumberOfBytesToWrite);
    // The max keeps the tail when a write overwrites inside the buffer. With 500 bytes buffered at
    // place 1000, 400 bytes at 1200 give offset 200 and 600 bytes buffered.
    m_cbBuffered = std::max(m_cbBuffered, dwOffset + nNumberOfBytesToWrite);
    m_lPosition = static_cast<LONG>(dwPlace + nNumberOfBytesToWrite);
    *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return S_OK;
}

bool CKStream::JoinsBuffer(DWORD dwPlace, DWORD cb) const
{
    if (m_cbBuffered == 0)
        return cb < WRITE_BUFFER;
    // A write joins when it starts at or after the buffer's start, leaves no gap after its last
    // byte, and ends within WRITE_BUFFER. With 500 bytes buffered at 1000, a write at 1600 would
    // leave a gap and does not join.
    return dwPlace >= m_dwBufferPlace && dwPlace - m_dwBufferPlace <= m_cbBuffered &&
           ULONGLONG{dwPlace - m_dwBufferPlace} + cb <= WRITE_BUFFER;
}

HRESULT CKStream::Flush() noexcept
{
    return RunHr("CKStream::Flush - Unexpected Exception - Failed", [&] {
        if (!IsMemory())
            FlushBuffer("Flush");
        return LastHrSet(S_OK);
    });
}

void CKStream::FlushBuffer(const char* pszOperation)
{
    if (m_cbBuffered == 0)
        return;
    // The count is cleared before writing. A failed write drops these bytes, and later flushes,
    // such as the destructor's, do not repeat it.
    const DWORD cb = std::exchange(m_cbBuffered, 0);   // gone even when the write fails
    WriteAt(m_dwBufferPlace, m_pbyBuffer.get(), cb, pszOperation);
}

void CKStream::WriteAt(DWORD dwPlace, const void* pv, DWORD cb, const char* pszOperation)
{
    MoveFilePointer(dwPlace, pszOperation);
    DWORD cbWritten = 0;
    if (!WriteFile(m_hFile, pv, cb, &cbWritten, nullptr)) {
        m_bFilePointerKnown = false;
        const DWORD dwError = GetLastError();
        LogErrorApi("CKStream::%s - WriteFile Failed = %lu", pszOperation, UL(dwError));
        ThrowHr(LastHrMapError(dwError, ORVERR1_HR_API_FAILED));
    }
    // After a successful write the file's pointer sits just past the bytes, so the next contiguous
    // write needs no seek.
    m_dwFilePointer = dwPlace + cb;
}

void CKStream::MoveFilePointer(DWORD dwPlace, const char* pszOperation)
{
    // Skips the seek when the cached pointer is known and already at the place.
    if (m_bFilePointerKnown && m_dwFilePointer == dwPlace)
        return;
    // Positions never exceed MAX_POSITION, so INVALID_SET_FILE_POINTER here can only mean failure.
    if (SetFilePointer(m_hFile, static_cast<LONG>(dwPlace), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        m_bFilePointerKnown = false;
        const DWORD dwError = GetLastError();
        LogErrorApi("CKStream::%s - SetFilePointer Failed = %lu", pszOperation, UL(dwError));
        ThrowHr(LastHrMapError(dwError, ORVERR1_HR_API_FAILED));
    }
    m_dwFilePointer = dwPlace;
    m_bFilePointerKnown = true;
}

HRESULT CKStream::WriteToMemory(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten)
{
    CheckMemoryPointers("Write");
    CheckArgument(lpBuffer, "Write", "lpBuffer");
    CheckArgument(lpNumberOfBytesWritten, "Write", "lpNumberOfBytesWritten");
    const DWORD cbLeft = static_cast<DWORD>(m_pEndPos - m_pCurrentPos);
    // A memory write that does not fit is refused whole, with 0 written, not cut short.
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
        // Only moves from the beginning or forward from the current place are allowed. Negative
        // distances are refused.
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

// Only the position moves; the file's pointer follows when bytes go out or come in.
LONG CKStream::MoveInFile(LONG lDistanceToMove, DWORD dwMoveMethod)
{
    // The sum is taken in 64 bits, so a large distance from a large position cannot wrap before
    // the check below.
    const ULONGLONG uPosition = (dwMoveMethod == FROM_BEGIN ? 0 : ULONGLONG(m_lPosition)) + ULONGLONG(lDistanceToMove);
    if (uPosition > MAX_POSITION) {   // a position the signed result cannot tell from a failure
        LogErrorDev("CKStream::SetPointer - Invalid lDistanceToMove parameter");
        ThrowHr(E_INVALIDARG);
    }
    m_lPosition = static_cast<LONG>(uPosition);
    return m_lPosition;
}

LONG CKStream::MoveInMemory(LONG lDistanceToMove, DWORD dwMoveMethod)
{
    // Counted in bytes left, so that no pointer past the block is ever formed.
    if (dwMoveMethod == FROM_BEGIN)
        m_pCurrentPos = m_pBlockStart;
    // Clamped to the bytes left. In a 100-byte block at 90, a move of 20 from the current place
    // stops at 100 and answers 100.
    const DWORD cbLeft = static_cast<DWORD>(m_pEndPos - m_pCurrentPos);
    m_pCurrentPos += std::min(static_cast<DWORD>(lDistanceToMove), cbLeft);
    m_lPosition = static_cast<LONG>(m_pCurrentPos - m_pBlockStart);
    return m_lPosition;
}
