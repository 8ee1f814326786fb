// The exports that read and change the logging library's settings. The settings start at their
// defaults when the library is loaded; each module's debug settings set them from the registry.
#include "log/OrvLog1.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "log/LogState.h"

#include <cstdint>

namespace {

// Reads one setting under the library's critical section.
template <typename T>
T Get(T CLogState::*pMember)
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    // The member pointer picks the field, and the value is copied into the result before the
    // lock's destructor releases the section, so a concurrent setter cannot tear the read.
    return state.*pMember;
}

bool IsBool(BOOL b)
{
    // Only exactly FALSE or TRUE passes: a nonzero value such as 2, which tests as true elsewhere,
    // is refused by the setters that use this.
    return b == FALSE || b == TRUE;
}

} // namespace

DWORD LogGetMessageMask() noexcept
{
    return Get(&CLogState::dwMessageMask);
}

BOOL LogGetOutputDebugString() noexcept
{
    return Get(&CLogState::bOutputDebugString);
}

BOOL LogGetOutputCallbackEnable() noexcept
{
    return Get(&CLogState::bOutputCallbackEnable);
}

LONG LogGetTrimSize() noexcept
{
    return Get(&CLogState::lTrimSize);
}

LONG LogGetTrimEvalSize() noexcept
{
    return Get(&CLogState::lTrimEvalSize);
}

LONG LogGetTrimEvalTime() noexcept
{
    return Get(&CLogState::lTrimEvalTime);
}

char* LogGetPathAndFile(char* out_pPathAndFile, UINT* inout_puPathAndFile) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    // The lock keeps LogSetPathAndFile from re-initialising the path while it is being copied; the
    // size protocol itself is CCrtFile::GetPathAndFile's.
    return state.file.GetPathAndFile(out_pPathAndFile, inout_puPathAndFile);
}

HRESULT LogSetMessageMask(DWORD in_uMessageMask) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    // Any value from 0 to 63 is taken, since higher bits name no field; a mask of 0 writes the
    // bare text with no separator and no newline.
    if (in_uMessageMask > LOG_MASK_ALL) {
        LogStatusDev("Log     --LogSetMessageMask - Invalid in_uMessageMask");
        return LastHrSet(E_INVALIDARG);
    }
    state.dwMessageMask = in_uMessageMask;
    return LastHrSet(S_OK);
}

HRESULT LogSetOutputDebugString(BOOL in_bOutputDebugString) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    if (!IsBool(in_bOutputDebugString)) {
        LogErrorDev("Log     --LogSetOutputDebugString - Invalid in_bOutputDebugString");
        return LastHrSet(E_INVALIDARG);
    }
    state.bOutputDebugString = in_bOutputDebugString;
    return LastHrSet(S_OK);
}

HRESULT LogSetOutputCallbackEnable(BOOL in_bOutputCallbackEnable) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    if (!IsBool(in_bOutputCallbackEnable)) {
        LogErrorDev("Log     --LogSetOutputCallbackEnable - Invalid in_bOutputCallbackEnable");
        return LastHrSet(E_INVALIDARG);
    }
    state.bOutputCallbackEnable = in_bOutputCallbackEnable;
    return LastHrSet(S_OK);
}

HRESULT LogSetPathAndFile(const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    // Only a file already set up can be moved: before any Init this fails and reports nothing.
    if (!state.file.GetInitFlag())
        return LastHrSet(ORVERR1_HR_FAILED);
    BOOL bMoved = FALSE;
    {
        // While the flag is set, WriteMessage returns busy instead of appending, so nothing is
        // written while Init closes and re-points the file; the scope ends before the reports
        // below, so they are not blocked by it.
        const CLogFlagScope busy(state.dwBusy);
        bMoved = state.file.Init(in_pszFile, in_ucDirFlag, in_pszDir);
    }
    if (!bMoved) {
        LogErrorDev("Log     --LogSetPathAndFile - Failed");
        return LastHrSet(ORVERR1_HR_FAILED);
    }
    LogStatusDebug("Log     --LogSetPathAndFile - Succeeded");
    return LastHrSet(S_OK);
}

HRESULT LogSetTrimSize(LONG in_lTrimSize) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    // A trim size at or above the evaluation size doubles the latter: with an evaluation size of
    // 1000, a trim size of 1500 makes it 3000, and 1000 makes it 2000.
    const bool bAdjust = in_lTrimSize >= state.lTrimEvalSize;
    // A doubled size beyond the range would turn negative, and every trim would then write its
    // marker over the start of the log and fail.
    if (in_lTrimSize < 0 || (bAdjust && in_lTrimSize > INT32_MAX / 2)) {
        LogErrorDev("Log     --LogSetTrimSize - Invalid in_lTrimSize");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lEvalBefore = state.lTrimEvalSize;
    if (bAdjust)
        state.lTrimEvalSize = in_lTrimSize * 2;
    state.lTrimSize = in_lTrimSize;
    if (bAdjust)
        LogWarningDev("Log     --LogSetTrimSize - TrimEvalSize Auto Adjusted From %li To %li",
                      static_cast<long>(lEvalBefore), static_cast<long>(state.lTrimEvalSize));
    return LastHrSet(S_OK);
}

HRESULT LogSetTrimEvalSize(LONG in_lTrimEvalSize) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    if (in_lTrimEvalSize < 0) {
        LogErrorDev("Log     --LogSetTrimEvalSize - Invalid in_lTrimEvalSize");
        return LastHrSet(E_INVALIDARG);
    }
    // The reverse rule: an evaluation size at or below the trim size halves into it, so with a
    // trim size of 1000 an evaluation size of 800 gives 400; halving cannot overflow, so no upper
    // bound is checked.
    const bool bAdjust = in_lTrimEvalSize <= state.lTrimSize;
    const LONG lTrimBefore = state.lTrimSize;
    if (bAdjust)
        state.lTrimSize = in_lTrimEvalSize / 2;
    state.lTrimEvalSize = in_lTrimEvalSize;
    if (bAdjust)
        LogWarningDev("Log     --LogSetTrimEvalSize - TrimSize Auto Adjusted From %li To %li",
                      static_cast<long>(lTrimBefore), static_cast<long>(state.lTrimSize));
    return LastHrSet(S_OK);
}

HRESULT LogSetTrimEvalTime(LONG in_lTrimEvalTime) noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    if (in_lTrimEvalTime < 0) {
        LogErrorDev("Log     --LogSetTrimEvalTime - Invalid in_lTrimEvalTime");
        return LastHrSet(E_INVALIDARG);
    }
    // Any non-negative value, 0 included, is stored as it stands.
    state.lTrimEvalTime = in_lTrimEvalTime;
    return LastHrSet(S_OK);
}
