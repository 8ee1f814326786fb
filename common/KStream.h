// CKStream: the byte stream under every TIFF and PDF routine and the parsers of upload headers.
//
// A stream reads and writes either through an open file handle (file mode) or inside a memory
// block that the caller owns (memory mode: the handle is INVALID_HANDLE_VALUE). It owns neither:
// the creator closes the file and frees the block after destroying the stream.
//
// Memory mode never reaches outside its block: a read near the end is short (a success), a write
// that would pass the end writes nothing and fails, and a move past the end stops at the end.
// Streams never move backwards relative to the current place.
//
// File mode buffers what is written, so that a document costs a few large writes however many
// small pieces make it (network folders are slow per call): the bytes written at and after one
// place are held until a write elsewhere, a full buffer, a read, Flush or the destructor sends
// them to the file in one call. A move costs nothing; the file's own pointer is moved only where
// bytes go out or come in elsewhere than it stands, as for a back-patch. A file stream begins at
// the start of the file, where the pointer of a handle opened for it stands. A failed write
// usually shows at that later call (Flush, at the latest): its bytes are then lost, and a writer
// must treat its output as incomplete.
#pragma once

#include <orv/platform/Types.h>

#include <memory>

class CKStream {
public:
    // Move methods of SetPointer.
    static constexpr DWORD FROM_BEGIN = 1;
    static constexpr DWORD FROM_CURRENT = 2;

    // File mode: a handle and no block; memory mode: INVALID_HANDLE_VALUE, the block and its
    // size. A file stream may be given the file's size, which readers use as the end of the data.
    CKStream(HANDLE in_hFile, BYTE* in_pbyBlock, DWORD in_dwSize) noexcept;
    // Flushes what a file stream still holds; a failure is logged only (call Flush to know).
    virtual ~CKStream();
    CKStream(const CKStream&) = delete;
    CKStream& operator=(const CKStream&) = delete;

    HRESULT Read(void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead) noexcept;
    HRESULT Write(const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten) noexcept;

    // The new position, or -1 on any failure. SetPointer(0, FROM_CURRENT) tells the position.
    LONG SetPointer(LONG lDistanceToMove, DWORD dwMoveMethod) noexcept;

    // Writes out what a file stream holds (S_OK for a memory stream); the mapped failure of the
    // write otherwise, after which the bytes held are gone.
    HRESULT Flush() noexcept;

    // The size given at construction: the block's, or the file's when its creator gave it.
    DWORD GetSize() const noexcept { return m_dwSize; }
    // Memory mode: the block, for a reader that takes a run of its bytes in place rather than a
    // copy (GetSize bytes); null in file mode.
    const BYTE* GetBlock() const noexcept { return IsMemory() ? m_pBlockStart : nullptr; }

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
    // Whether cb bytes at dwPlace join the bytes held (or start them).
    bool JoinsBuffer(DWORD dwPlace, DWORD cb) const;
    void FlushBuffer(const char* pszOperation);
    void WriteAt(DWORD dwPlace, const void* pv, DWORD cb, const char* pszOperation);
    void MoveFilePointer(DWORD dwPlace, const char* pszOperation);

    LONG m_lPosition = 0;      // file mode: after the last read, write or move; memory mode: last move
    DWORD m_dwSize;            // bytes of the block (or of the file, when given)
    HANDLE m_hFile;            // INVALID_HANDLE_VALUE in memory mode
    BYTE* m_pBlockStart;
    BYTE* m_pCurrentPos;       // between m_pBlockStart and m_pEndPos
    BYTE* m_pEndPos;           // one past the block's last byte

    // File mode.
    std::unique_ptr<BYTE[]> m_pbyBuffer;  // WRITE_BUFFER bytes once something was written
    DWORD m_dwBufferPlace = 0;            // file place of m_pbyBuffer[0]
    DWORD m_cbBuffered = 0;               // bytes held from m_dwBufferPlace on
    DWORD m_dwFilePointer = 0;            // where the file's own pointer stands ...
    bool m_bFilePointerKnown = true;      // ... unless a failed write left it unknown
};
