// Trimming of the log file: a file that has grown beyond TrimEvalSize is cut down in place to a
// marker line and its newest whole lines, at most TrimSize bytes, so that it never grows without
// bound. The whole trim holds the library's critical section and the file's lock, so no line of
// any process is appended while the file is rewritten.
#include "log/OrvLog1.h"

#include <orv/platform/Debug.h>
#include <orv/platform/Time.h>

#include "common/LastHr.h"
#include "log/LogState.h"

#include <cstring>

namespace {

// Lines end in a bare line feed on Linux, and so do the markers.
constexpr char TRIM_MARKER[] = "********** LogTrim **********\n";
constexpr char OVERLAP_MARKER[] = "********** LogTrim - Read/Write Offset Overlap Corrected **********\n";
constexpr UINT CHUNK_SIZE = 5000;   // the copy needs no buffer larger than one chunk

// Copies the tail of the file, from the first whole line that starts at or after
// in_llSize - in_lTrimSize, over its start after the marker line, and cuts the file after it.
BOOL CopyTail(CCrtFile& file, LONGLONG in_llSize, LONG in_lTrimSize)
{
    // The search for the first line break starts one byte early, so that a line that starts
    // exactly at the cut is kept.
    LONGLONG llRead = in_llSize - in_lTrimSize - 1;
    LONGLONG llWrite = sizeof TRIM_MARKER - 1;
    LONGLONG llOffset = 0;
    if (!file.Seek(0, SEEK_SET, &llOffset) || !file.Write(TRIM_MARKER, sizeof TRIM_MARKER - 1))
        return FALSE;
    if (llWrite > llRead) {   // the marker overwrote where the search starts: go on after a second one
        if (!file.Write(OVERLAP_MARKER, sizeof OVERLAP_MARKER - 1))
            return FALSE;
        llWrite += sizeof OVERLAP_MARKER - 1;
        llRead = llWrite;
    }
    // The write position never passes the read position: each chunk writes at most what it read.
    char achChunk[CHUNK_SIZE];
    bool bFoundLineStart = false;
    LONG lCount = CHUNK_SIZE;
    while (lCount == static_cast<LONG>(CHUNK_SIZE)) {
        lCount = -1;
        if (!file.Seek(llRead, SEEK_SET, &llOffset))
            return FALSE;
        if (!file.Read(CHUNK_SIZE, achChunk, &lCount)) {
            if (lCount != 0)
                return FALSE;
            break;   // end of file
        }
        llRead += CHUNK_SIZE;
        const char* pcFrom = achChunk;
        if (!bFoundLineStart) {
            const void* pLineFeed = std::memchr(achChunk, '\n', static_cast<size_t>(lCount));
            if (pLineFeed == nullptr)
                continue;   // the rest of a cut line: dropped
            pcFrom = static_cast<const char*>(pLineFeed) + 1;
            bFoundLineStart = true;
        }
        const UINT cb = static_cast<UINT>(achChunk + lCount - pcFrom);
        if (cb > 0 && (!file.Seek(llWrite, SEEK_SET, &llOffset) || !file.Write(pcFrom, cb)))
            return FALSE;
        llWrite += cb;
    }
    return file.Chsize(llWrite);
}

} // namespace

HRESULT LogTrimLockedFile(CLogState& state)
{
    if (state.dwTrimRunning)
        return ORVERR1_HR_BUSY;
    const CLogFlagScope running(state.dwTrimRunning);
    const CLogFlagScope busy(state.dwBusy);
    LONGLONG llSize = 0;
    if (!state.file.Seek(0, SEEK_END, &llSize))
        return ORVERR1_HR_FAILED;
    if (llSize <= state.lTrimEvalSize)
        return S_OK;
    const HRESULT hr = CopyTail(state.file, llSize, state.lTrimSize) ? S_OK : ORVERR1_HR_FAILED;
    if (state.bOutputDebugString)
        OutputDebugString(SUCCEEDED(hr) ? "********** LogTrim - Success **********\n"
                                        : "********** LogTrim - Failed **********\n");
    return hr;
}

HRESULT LogTrimFile(CLogState& state)
{
    if (state.dwTrimRunning)
        return ORVERR1_HR_BUSY;
    if (!state.file.OpenBinary())
        return ORVERR1_HR_FAILED;
    const HRESULT hr = state.file.LockOrRetry(FALSE) ? LogTrimLockedFile(state) : ORVERR1_HR_FAILED;
    state.file.Close();   // unlocks first
    return hr;
}

bool LogTrimDue(CLogState& state)
{
    if (state.lTrimEvalTime == 0)
        return false;
    const ULONGLONG ullNow = GetTickCount64();
    if (state.oullLastTrim && ullNow - *state.oullLastTrim <= ULONGLONG(state.lTrimEvalTime) * 1000)
        return false;
    state.oullLastTrim = ullNow;   // a failed trim is tried again after the interval
    return true;
}

HRESULT LogTrim() noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    return LastHrSet(LogTrimFile(state));
}
