// CKStream: the byte stream under every TIFF and PDF routine and the parsers of upload headers.
//
// A stream reads and writes either through an open file handle (file mode) or inside a memory
// block that the caller owns (memory mode: the handle is INVALID_HANDLE_VALUE). It owns neither:
// the creator closes the file and frees the block after destroying the stream.
//
// Memory mode never reaches outside its block: a read near the end is short (a success), a write
// that would pass the end writes nothing and fails, and a move past the end stops at the end.
// Streams never move backwards relative to the current place.
#pragma once

#include <orv/platform/Types.h>

class CKStream {
public:
    // Move methods of SetPointer.
    static constexpr DWORD FROM_BEGIN = 1;
    static constexpr DWORD FROM_CURRENT = 2;

    // File mode: a handle and no block; memory mode: INVALID_HANDLE_VALUE, the block and its
    // size. A file stream may be given the file's size, which readers use as the end of the data.
    CKStream(HANDLE in_hFile, BYTE* in_pbyBlock, DWORD in_dwSize) noexcept;
    virtual ~CKStream() = default;
    CKStream(const CKStream&) = delete;
    CKStream& operator=(const CKStream&) = delete;

    HRESULT Read(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead) noexcept;
    HRESULT Write(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten) noexcept;

    // The new position, or -1 on any failure. SetPointer(0, FROM_CURRENT) tells the position.
    LONG SetPointer(LONG lDistanceToMove, DWORD dwMoveMethod) noexcept;

    // The size given at construction: the block's, or the file's when its creator gave it.
    DWORD GetSize() const noexcept { return m_dwSize; }

private:
    bool IsMemory() const noexcept { return m_hFile == INVALID_HANDLE_VALUE; }
    void CheckMemoryPointers(const char* pszOperation) const;
    static void CheckArgument(const void* pArgument, const char* pszOperation, const char* pszName);

    HRESULT ReadFromFile(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead);
    HRESULT ReadFromMemory(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead);
    HRESULT WriteToFile(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten);
    HRESULT WriteToMemory(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten);
    LONG MoveInFile(LONG lDistanceToMove, DWORD dwMoveMethod);
    LONG MoveInMemory(LONG lDistanceToMove, DWORD dwMoveMethod);

    LONG m_lPosition = 0;      // file mode: after the last read, write or move; memory mode: last move
    DWORD m_dwSize;            // bytes of the block (or of the file, when given)
    HANDLE m_hFile;            // INVALID_HANDLE_VALUE in memory mode
    BYTE* m_pBlockStart;
    BYTE* m_pCurrentPos;       // between m_pBlockStart and m_pEndPos
    BYTE* m_pEndPos;           // one past the block's last byte
};
