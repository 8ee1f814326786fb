// What the two halves of CIOManager (IOManager.cpp, the state machine; IOManagerDispatch.cpp, the
// events and requests) share: the failure pattern of its operations, the registry helpers' library
// held for one operation, and the image entries the still-image driver reads.
#pragma once

#include <orv/platform/Types.h>

#include "common/DynOrvReg1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <new>

// "OnlineState" of an image entry: the still-image online-state flags.
constexpr DWORD STI_ONLINESTATE_OPERATIONAL = 1;
constexpr DWORD STI_ONLINESTATE_PENDING = 2;
constexpr DWORD STI_ONLINESTATE_OFFLINE = 0x40;
constexpr DWORD IMAGE_ENTRY_VERSION = 2;

// An HRESULT as "%lX" prints it: its 32 bits.
inline unsigned long IOManagerLogged(HRESULT hr)
{
    return static_cast<DWORD>(hr);
}

// Runs the body of a public operation, which answers its result or raises its failure.
template <class F>
HRESULT IOManagerRun(const char* pszOperation, F&& fnBody) noexcept
{
    try {
        return LastHrSet(fnBody());
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (const std::bad_alloc&) {
        LogErrorDev("%s - Out Of Memory - Failed", pszOperation);
        return LastHrSet(ORVERR1_HR_OUT_OF_MEMORY);
    } catch (...) {
        LogErrorDev("%s - Unexpected Exception - Failed", pszOperation);
        return LastHrSet(E_UNEXPECTED);
    }
}

// The out argument of a public operation; pszInvalid is its log line.
inline void IOManagerCheckOut(const void* pvOut, const char* pszInvalid)
{
    if (pvOut == nullptr) {
        LogErrorDev("%s", pszInvalid);
        ThrowHr(E_INVALIDARG);
    }
}

// The registry helpers' library, loaded for one operation.
class CRegHelpers {
public:
    explicit CRegHelpers(const char* pszOperation)
    {
        const HRESULT hr = DynOrvReg1Load(&pfnGetDword, &pfnGetSz, &pfnSet, &pfnRecursiveDelete, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (FAILED(hr)) {
            LogErrorDev("%s - DynOrvReg1Load Failed = %lXh", pszOperation, IOManagerLogged(hr));
            ThrowHr(hr);
        }
    }
    ~CRegHelpers() { DynOrvReg1Unload(); }
    CRegHelpers(const CRegHelpers&) = delete;
    CRegHelpers& operator=(const CRegHelpers&) = delete;

    PFNHELPREGGETDWORD pfnGetDword = nullptr;
    PFNHELPREGGETSZ pfnGetSz = nullptr;
    PFNHELPREGSET pfnSet = nullptr;
    PFNHELPREGRECURSIVEDELETE pfnRecursiveDelete = nullptr;
};

// The image entries, each through the registry helpers' library loaded for the call. Their
// failures are logged.
HRESULT IOManagerCreateImageEntry(int iDeviceIndex, DWORD dwOnlineState) noexcept;
HRESULT IOManagerSetImageOnlineState(int iDeviceIndex, DWORD dwOnlineState) noexcept;
HRESULT IOManagerRemoveImageEntry(int iDeviceIndex) noexcept;
