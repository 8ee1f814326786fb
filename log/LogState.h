// The process-wide state of the logging library, shared by its parts (core, trimming, settings).
// Every operation of the library holds the critical section while it reads or changes the state.
#pragma once

#include <orv/platform/Sync.h>

#include "log/CrtFile.h"
#include "log/LogLine.h"
#include "log/OrvLog1.h"

#include <optional>

struct CLogState {
    CRITICAL_SECTION cs;                   // serialises every operation of the library
    CCrtFile file{TRUE};                   // the process's log file; quiet, so it never logs; cs
    DWORD dwBusy = 0;                      // 1 while the file is set up, removed or trimmed; cs
    DWORD dwSetUp = 0;                     // 1 once _LogInit has succeeded in this process; cs
    BOOL bWithoutFile = FALSE;             // no temporary folder could be had: lines are lost; cs
    DWORD dwMessageMask = LOG_MASK_ALL;    // the fields of a line; cs
    BOOL bOutputDebugString = FALSE;       // also send every line to the debugger; cs
    BOOL bOutputCallbackEnable = FALSE;    // also pass every written line to pfnLogProc; cs
    LogProc pfnLogProc = nullptr;          // given to _LogInit; cs
    LONG lTrimSize = 50000;                // bytes to keep at most when trimming; cs
    LONG lTrimEvalSize = 100000;           // a longer file is trimmed; cs
    LONG lTrimEvalTime = 60;               // seconds between automatic trims, 0 for none; cs
    std::optional<ULONGLONG> oullLastTrim; // monotonic ms of the last automatic trim, none yet; cs
    DWORD dwTrimRunning = 0;               // 1 while a trim runs; cs
};

// Made on first use, which is at the latest the library's load-time set-up; destroyed (the file
// closed) when the library is unloaded.
CLogState& LogState();

// No temporary folder can be had for the load-time set-up: the process goes on without a log
// file (_LogInit succeeds, lines are lost), and says so once on its error output, with the
// folders tried and why each was refused.
void LogGoOnWithoutFile();

// Trims the file now: a file longer than lTrimEvalSize is cut to its newest whole lines, at most
// lTrimSize bytes, after a marker line. ORVERR1_HR_BUSY while a trim runs. Holds cs.
HRESULT LogTrimFile(CLogState& state);

// The same on the file that the caller has open and locked. Holds cs.
HRESULT LogTrimLockedFile(CLogState& state);

// Whether the message path's trim is due: at the first line of the process, then at most once per
// lTrimEvalTime; a trim due is counted as done. Holds cs.
bool LogTrimDue(CLogState& state);

// Sets a flag of the state (busy, trim running) for one scope and then restores it. Marked busy,
// the library writes no message that arrives meanwhile (a nested one, from the same thread) into
// the file it is changing.
class CLogFlagScope {
public:
    explicit CLogFlagScope(DWORD& dwFlag) : m_dwFlag(dwFlag), m_dwBefore(dwFlag) { dwFlag = 1; }
    ~CLogFlagScope() { m_dwFlag = m_dwBefore; }
    CLogFlagScope(const CLogFlagScope&) = delete;
    CLogFlagScope& operator=(const CLogFlagScope&) = delete;

private:
    DWORD& m_dwFlag;
    const DWORD m_dwBefore;
};
