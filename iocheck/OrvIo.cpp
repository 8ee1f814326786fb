// The port checker's calls: the system-wide call mutex, the enumeration over the port list, the
// summary status, and the discovery sequence of each Windows family that index 0 runs.
//
// One call at a time runs in the system: each call takes "ORVIO_MUTEXNAME" without waiting. Within
// the process a recursive lock stands before it, held by the thread inside a call; it guards the
// state below and the port list. OrvIoGetStatus's own enumeration re-enters it on the same thread.
#include "iocheck/OrvIo1.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/OsVersion.h>
#include <orv/platform/Sync.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIo.h"
#include "iocheck/OrvIoHw.h"
#include "iocheck/OrvIoSti.h"
#include "iocheck/PortList.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Returned when the family is Nt3, the one family Discover refuses.
constexpr HRESULT HR_UNSUPPORTED_OS = HRESULT_FROM_WIN32(1150);   // ERROR_OLD_WIN_VERSION

std::recursive_mutex g_mtxCall;            // held by the thread inside a call
HANDLE g_hMutex = nullptr;                 // the call mutex while a call holds it; g_mtxCall
unsigned g_nNested = 0;                    // calls of that thread inside its outer call; g_mtxCall
DWORD g_dwNextIndex = 0;                   // the index OrvIoEnumPorts accepts next; g_mtxCall
std::atomic<bool> g_bReleaseLogging{false};   // written under g_mtxCall, read by every line

// Each family selects a discovery sequence in Discover; Nt3 selects none.
enum class EFamily { Win9x, Nt3, Nt4, Nt5 };

// Both levels fail at once instead of blocking: try_lock refuses when another thread of the
// process is inside a call, and the named mutex is tried with no wait. On success the recursive
// lock stays held until OrvIoMutexRelease.
HRESULT OrvIoMutexAcquire() noexcept
{
    if (!g_mtxCall.try_lock()) {
        LogErrorDev("OrvIo   --OrvIoMutexAcquire - Already Initialized - Failed");
        return ORVIO_HR_ALREADY_INITIALIZED;
    }
    // The same thread is already inside a call, as in OrvIoGetStatus calling EnumPorts. Its outer
    // call already owns the named mutex, so only the count rises, and the recursive lock holds one
    // more level for the matching release.
    if (g_hMutex != nullptr) {
        ++g_nNested;
        return S_OK;
    }
    // Each failure path below unlocks the recursive lock itself, because CCallLock releases only
    // after a successful acquire.
    CUniqueHandle hMutex(CreateMutex(nullptr, FALSE, ORVIO_MUTEXNAME));
    if (!hMutex) {
        LogErrorApi("OrvIo  --OrvIoMutexAcquire - CreateMutex Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
        g_mtxCall.unlock();
        return ORVERR1_HR_API_FAILED;
    }
    // Another process holding the mutex gives WAIT_TIMEOUT, which falls through to ORVIO_HR_LOCKED
    // at the end.
    const DWORD dwWait = WaitForSingleObject(hMutex.Get(), 0);
    // An owner that died leaves the mutex to the next one, who owns it like any other.
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
        // Detach keeps the handle open past hMutex's scope; OrvIoMutexRelease closes it.
        g_hMutex = hMutex.Detach();
        return S_OK;
    }
    if (dwWait == WAIT_FAILED) {
        LogErrorApi("OrvIo   --OrvIoMutexAcquire - WaitForSingleObject Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
        g_mtxCall.unlock();
        return ORVERR1_HR_API_FAILED;
    }
    LogErrorApi("OrvIo   --OrvIoMutexAcquire - Failed");
    g_mtxCall.unlock();
    return ORVIO_HR_LOCKED;
}

// Ends a successful OrvIoMutexAcquire of the same thread.
void OrvIoMutexRelease() noexcept
{
    // An inner release leaves the named mutex to the outer call. Example: GetStatus acquires with
    // the count at 0, each EnumPorts inside raises it to 1 and its release lowers it back to 0.
    if (g_nNested > 0) {
        --g_nNested;
        g_mtxCall.unlock();
        return;
    }
    // Failures are only logged, since the function is noexcept; the state is reset either way, so
    // the next outer acquire creates a new handle.
    if (!ReleaseMutex(g_hMutex)) {
        LogErrorApi("OrvIoHw--OrvIoMutexRelease - ReleaseMutex Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    }
    if (!CloseHandle(g_hMutex)) {
        LogErrorApi("OrvIo   --OrvIoMutexRelease - CloseHandle Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    }
    // Cleared before the unlock, so the next acquire is treated as an outer one.
    g_hMutex = nullptr;
    g_mtxCall.unlock();
}

// Holds the call mutex for one call; Result() is the acquire's.
class CCallLock {
public:
    // The acquire runs in the initializer, so the lock is taken at the declaration; callers check
    // Result() before touching the port list.
    CCallLock() : m_hr(OrvIoMutexAcquire()) {}
    ~CCallLock()
    {
        // A failed acquire has already dropped the recursive lock, so only a successful one is
        // released here.
        if (SUCCEEDED(m_hr))
            OrvIoMutexRelease();
    }
    CCallLock(const CCallLock&) = delete;
    CCallLock& operator=(const CCallLock&) = delete;

    HRESULT Result() const { return m_hr; }

private:
    const HRESULT m_hr;
};

// A failed query or an unknown platform throws, and the caller's RunHr turns the exception into
// its HRESULT.
EFamily OrvIoGetOsVersion()
{
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionEx(&version)) {
        LogErrorApi("OrvIo   --OrvIoGetOsVersion - Failed = %lu", static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    char szText[MAX_PATH];
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        std::snprintf(szText, sizeof szText, "Windows 9X - %lu.%lu.%u  %s",
                      static_cast<unsigned long>(version.dwMajorVersion),
                      static_cast<unsigned long>(version.dwMinorVersion),
                      static_cast<unsigned>(version.dwBuildNumber & 0xFFFF), version.szCSDVersion);
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        std::snprintf(szText, sizeof szText, "Windows NT - %lu.%lu.%lu  %s",
                      static_cast<unsigned long>(version.dwMajorVersion),
                      static_cast<unsigned long>(version.dwMinorVersion),
                      static_cast<unsigned long>(version.dwBuildNumber), version.szCSDVersion);
    } else {
        LogErrorDev("OrvIo   -OrvIoGetOsVersion - Invalid dwPlatformId = %lu - Failed",
                    static_cast<unsigned long>(version.dwPlatformId));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    if (OrvIoReleaseLogging())
        LogStatusDev("OrvIo   --OrvIoGetOsVersion - %s", szText);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return EFamily::Win9x;
    // Any major version above 4 takes the Nt5 sequence: major 6 gives Nt5, 4 gives Nt4 and 3 gives
    // Nt3.
    return version.dwMajorVersion > 4 ? EFamily::Nt5 : version.dwMajorVersion == 4 ? EFamily::Nt4 : EFamily::Nt3;
}

// The still-image step; where missing support is tolerated, the enumeration goes on without it.
enum class EStiSupport { Tolerated, Required };
void StiStep(EStiSupport eSupport)
{
    const HRESULT hr = OrvIoStiInit98();
    // Only ORVERR1_HR_NOT_INITIALIZED is forgiven, and only under Tolerated; under Required, as on
    // Nt5, it throws like any other failure.
    if (hr == ORVERR1_HR_NOT_INITIALIZED && eSupport == EStiSupport::Tolerated)
        return;
    ThrowIfFailed(hr);
}

// A serial scan that finds no key reports S_FALSE, and the sequence goes on.
void Discover(EFamily eFamily)
{
    // The first failing step throws, later steps do not run, and OrvIoInitialize discards whatever
    // the earlier steps listed.
    switch (eFamily) {
    case EFamily::Win9x:
        ThrowIfFailed(OrvIoHwGetRegSerialCommList());
        ThrowIfFailed(OrvIoHwGetReg9xPnp0500());
        ThrowIfFailed(OrvIoHwGetReg9xPnp0501());
        ThrowIfFailed(OrvIoHwInitIr95());
        StiStep(EStiSupport::Tolerated);
        break;
    case EFamily::Nt4:
        ThrowIfFailed(OrvIoHwGetRegSerialCommList());
        ThrowIfFailed(OrvIoHwGetRegNtSerParamList());
        StiStep(EStiSupport::Tolerated);
        break;
    case EFamily::Nt5:
        ThrowIfFailed(OrvIoHwGetRegSerialCommList());
        ThrowIfFailed(OrvIoHwGetRegNtSerParamList());
        ThrowIfFailed(OrvIoHwInitIrNt5());
        StiStep(EStiSupport::Required);
        break;
    // Throws before any scan, so the port list stays empty.
    case EFamily::Nt3:
        LogErrorDev("OrvIo   --OrvIoInitialize - Unsupported OS Version - Failed");
        ThrowHr(HR_UNSUPPORTED_OS);
    }
}

// Builds the port list anew; a failure leaves none.
HRESULT OrvIoInitialize() noexcept
{
    // The list is freed and the index reset first, so an index-0 call restarts the enumeration
    // even if the previous one was left unfinished.
    PortListFreeAll();
    g_dwNextIndex = 0;
    const HRESULT hr = RunHr("OrvIo   --OrvIoInitialize - Unexpected Exception - Failed", [] {
        Discover(OrvIoGetOsVersion());
        return S_OK;
    });
    // A failed discovery frees the ports added by earlier steps, so EnumPorts never hands out a
    // partial list.
    if (FAILED(hr))
        PortListFreeAll();
    return hr;
}

// Index 0 rebuilds the list, and any other index must equal g_dwNextIndex, so ports are read
// strictly as 0, 1, 2 and a skipped or repeated index fails with E_INVALIDARG. Reaching the end
// frees the list and resets the index.
HRESULT EnumPorts(DWORD in_dwIndex, OrvIoPort* out_pPort) noexcept
{
    return RunHr("OrvIo   --OrvIoEnumPorts - Unexpected Exception - Failed", [&] {
        if (out_pPort == nullptr) {
            LogErrorDev("OrvIo   --OrvIoEnumPorts - Invalid out_pPort");
            ThrowHr(E_INVALIDARG);
        }
        if (OrvIoReleaseLogging())
            LogStatusDev("OrvIo   --OrvIoEnumPorts - in_dwIndex = %lu", static_cast<unsigned long>(in_dwIndex));
        // Taken after the argument check, so a null out_pPort fails without touching either lock.
        const CCallLock lock;
        ThrowIfFailed(lock.Result());
        if (in_dwIndex == 0) {
            ThrowIfFailed(OrvIoInitialize());
        } else if (in_dwIndex != g_dwNextIndex) {
            LogErrorDev("OrvIo   --OrvIoEnumPorts - Invalid in_dwIndex = %lu", static_cast<unsigned long>(in_dwIndex));
            ThrowHr(E_INVALIDARG);
        }
        // g_dwNextIndex advances only after a successful read, so after a failed read the same
        // index can be asked again.
        const HRESULT hr = PortListEnum(in_dwIndex, out_pPort);
        if (hr == ORVIO_HR_NO_MORE_ITEMS) {
            if (OrvIoReleaseLogging())
                LogStatusDev("OrvIo   --OrvIoEnumPorts - Out Of Items");
            PortListFreeAll();
            g_dwNextIndex = 0;
            return hr;
        }
        ThrowIfFailed(hr);
        ++g_dwNextIndex;
        return S_OK;
    });
}

// Used only to name the summary code in the release log; a code missing from the table is not
// logged.
struct SStatusName {
    OrvIoGetStatusCode eCode;
    const char* pszName;
};
constexpr SStatusName STATUS_NAMES[] = {
    {OrvIoYesHwYesStiPort, "Yes-Hw/Yes-StiPort"}, {OrvIoYesHwNoStiPort, "Yes-Hw/No-StiPort"},
    {OrvIoYesHwNoSti, "Yes-Hw/No-Sti"},           {OrvIoNoHwYesStiPort, "No-Hw/Yes-StiPort"},
    {OrvIoNoHwNoStiPort, "No-Hw/No-StiPort"},     {OrvIoNoHwNoSti, "No-Hw/No-Sti"},
};

// Counts serial ports that are free or held, and infrared ports with a COM port even when it is
// disabled or has no socket. Unlike IoPortIsUsable, the still-image status plays no part.
bool IsUsable(DWORD dwHwStatus)
{
    switch (dwHwStatus) {
    case OrvIoHwSerAvailable:
    case OrvIoHwSerOpenByUs:
    case OrvIoHwSerOpenByOther:
    case OrvIoHwIrYesComYesSock:
    case OrvIoHwIrYesComDisabled:
    case OrvIoHwIrYesComNoSock: return true;
    default: return false;
    }
}

} // namespace

bool OrvIoReleaseLogging() noexcept
{
    return g_bReleaseLogging.load(std::memory_order_relaxed);
}

HRESULT OrvIoEnumPorts(DWORD in_dwIndex, OrvIoPort* out_pPort) noexcept
{
    return EnumPorts(in_dwIndex, out_pPort);
}

HRESULT OrvIoGetStatus(OrvIoGetStatusCode* out_eGetStatus) noexcept
{
    return RunHr("OrvIo   --OrvIoGetStatus - Unexpected Exception - Failed", [&] {
        if (out_eGetStatus == nullptr) {
            LogErrorDev("OrvIo   --OrvIoGetStatus - Invalid out_eGetStatus");
            ThrowHr(E_INVALIDARG);
        }
        if (OrvIoReleaseLogging())
            LogStatusDev("OrvIo   --OrvIoGetStatus");
        // Holding the lock here makes each EnumPorts below a nested call, so the whole scan runs
        // under one ownership of the named mutex.
        const CCallLock lock;
        ThrowIfFailed(lock.Result());
        *out_eGetStatus = static_cast<OrvIoGetStatusCode>(0);
        bool bUsable = false;
        bool bDevice = false;
        bool bSupport = false;
        // Index 0 rebuilds the list, and the loop ends on ORVIO_HR_NO_MORE_ITEMS, which also frees
        // it again.
        for (DWORD dwIndex = 0;; ++dwIndex) {
            OrvIoPort port{};
            port.dwSize = sizeof port;
            const HRESULT hr = EnumPorts(dwIndex, &port);
            if (hr == ORVIO_HR_NO_MORE_ITEMS)
                break;
            ThrowIfFailed(hr);
            bUsable = bUsable || IsUsable(port.HwStatus);
            bDevice = bDevice || port.StiStatus == OrvIoStiYesStiPort;
            bSupport = bSupport || port.StiStatus == OrvIoStiYesStiPort || port.StiStatus == OrvIoStiNoStiPort;
        }
        // Adds 0x100 for any usable hardware, else 0x200, plus 1 for a still-image port, 2 for
        // support without one, 3 for neither. A usable serial port with support but no device
        // gives 0x102.
        const DWORD dwCode = (bUsable ? 0x100 : 0x200) + (bDevice ? 1 : bSupport ? 2 : 3);
        const auto eCode = static_cast<OrvIoGetStatusCode>(dwCode);
        *out_eGetStatus = eCode;
        if (OrvIoReleaseLogging()) {
            for (const SStatusName& name : STATUS_NAMES) {
                if (name.eCode == eCode)
                    LogStatusDev("OrvIo   --OrvIoGetStatus - Status = %s", name.pszName);
            }
        }
        return S_OK;
    });
}

HRESULT OrvIoSetReleaseLogging(BOOL in_bReleaseLogging) noexcept
{
    return RunHr("OrvIo   --OrvIoSetReleaseLogging - Unexpected Exception - Failed", [&] {
        // Only exactly FALSE or TRUE is accepted; 2, say, fails with E_INVALIDARG.
        if (in_bReleaseLogging != FALSE && in_bReleaseLogging != TRUE) {
            LogErrorDev("OrvIo   --OrvIoSetReleaseLogging - Invalid in_bReleaseLogging");
            ThrowHr(E_INVALIDARG);
        }
        const CCallLock lock;
        ThrowIfFailed(lock.Result());
        // Written under the call lock but read relaxed without it, so a call already running on
        // another thread may log under either setting.
        g_bReleaseLogging.store(in_bReleaseLogging == TRUE, std::memory_order_relaxed);
        return S_OK;
    });
}

// The still-image registry deletion runs under the call lock, so it cannot overlap an enumeration
// that holds the call mutex, in this process or another.
HRESULT OrvIoDeleteCustomStiReg() noexcept
{
    return RunHr("OrvIo   --OrvIoDeleteCustomStiReg - Unexpected Exception - Failed", [] {
        if (OrvIoReleaseLogging())
            LogStatusDev("OrvIo   --OrvIoDeleteCustomStiReg");
        const CCallLock lock;
        ThrowIfFailed(lock.Result());
        return OrvIoStiDeleteCustomReg();
    });
}
