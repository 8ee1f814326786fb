// The process-wide state of the logging library, shared by its parts. Every operation of the
// library holds the critical section while it reads or changes the state.
#pragma once

#include <orv/platform/Sync.h>

#include "log/CrtFile.h"
#include "log/LogLine.h"
#include "log/OrvLog1.h"

struct CLogState {
    CRITICAL_SECTION cs;                   // serialises every operation of the library
    CCrtFile file{TRUE};                   // the process's log file; quiet, so it never logs; cs
    DWORD dwBusy = 0;                      // 1 while the file is set up, removed or trimmed; cs
    DWORD dwSetUp = 0;                     // 1 once _LogInit has succeeded in this process; cs
    DWORD dwMessageMask = LOG_MASK_ALL;    // the fields of a line; cs
    BOOL bOutputDebugString = FALSE;       // also send every line to the debugger; cs
    BOOL bOutputCallbackEnable = FALSE;    // also pass every written line to pfnLogProc; cs
    LogProc pfnLogProc = nullptr;          // given to _LogInit; cs
};

// Made on first use, which is at the latest the library's load-time set-up; destroyed (the file
// closed) when the library is unloaded.
CLogState& LogState();

// Marks the library busy for one scope and then restores the mark: a message arriving meanwhile
// (a nested one, from the same thread) is not written into the file being changed.
class CLogBusy {
public:
    explicit CLogBusy(CLogState& state) : m_state(state), m_dwBefore(state.dwBusy) { state.dwBusy = 1; }
    ~CLogBusy() { m_state.dwBusy = m_dwBefore; }
    CLogBusy(const CLogBusy&) = delete;
    CLogBusy& operator=(const CLogBusy&) = delete;

private:
    CLogState& m_state;
    const DWORD m_dwBefore;
};
