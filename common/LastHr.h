// The system's result codes, the module's last-failure store and the failure pattern.
//
// Every function of the system returns an HRESULT and passes it through LastHrSet on the way
// out. Each module (program or shared library) links its own copy of this file, so LastHr is the
// module's own: a library's last failure is not the program's. Inside a function a failure is
// raised as CHrError (ThrowHr, ThrowIfFailed) and caught at the end of the same function; no
// exception crosses a module boundary.
#pragma once

#include <orv/platform/Types.h>

// The system's own codes (facility 4).
constexpr HRESULT ORVERR1_HR_API_FAILED = static_cast<HRESULT>(0x80041000);     // a system or runtime call failed
constexpr HRESULT ORVERR1_HR_FAILED = static_cast<HRESULT>(0x80041001);         // unexpected value or content
constexpr HRESULT ORVERR1_HR_BUSY = static_cast<HRESULT>(0x80041002);           // nested or busy call
constexpr HRESULT ORVERR1_HR_INVALID_STATE = static_cast<HRESULT>(0x80041003);  // not valid in the current state
constexpr HRESULT ORVERR1_HR_OUT_OF_MEMORY = static_cast<HRESULT>(0x80041004);  // an allocation failed
constexpr HRESULT ORVERR1_HR_TIMEOUT = static_cast<HRESULT>(0x80041005);        // no answer in time
constexpr HRESULT ORVERR1_HR_INCOMPATIBLE = static_cast<HRESULT>(0x80041006);   // peer or platform of another version

// Used before initialisation (a standard code with the system's own name).
constexpr HRESULT ORVERR1_HR_NOT_INITIALIZED = static_cast<HRESULT>(0x80070015);

// Outside input that breaks its format (0x8007000D).
constexpr HRESULT HR_INVALID_DATA = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// Stores a negative in_hr as the module's last failure; returns in_hr unchanged. Zero and
// positive values (S_OK, S_FALSE, counts) leave the store as it is. Safe from any thread: the
// store keeps whichever failure was stored last.
HRESULT LastHrSet(HRESULT in_hr) noexcept;

// The module's last failure, 0 while none has happened.
HRESULT LastHrGet() noexcept;

// Tells access denied and a full disk apart from other failures of a file read or write:
// E_ACCESSDENIED or 0x80070070 for the Win32 errors (and HRESULTs) that mean them, else
// in_hrFallback.
HRESULT LastHrMapError(DWORD in_dwError, HRESULT in_hrFallback) noexcept;

// A failure raised inside a function and caught at its end; it carries only the HRESULT.
class CHrError {
public:
    explicit CHrError(HRESULT in_hr) : hr(in_hr) {}
    const HRESULT hr;
};

[[noreturn]] inline void ThrowHr(HRESULT in_hr)
{
    throw CHrError(in_hr);
}

// Raises a callee's failure, which the callee has logged.
inline void ThrowIfFailed(HRESULT in_hr)
{
    if (FAILED(in_hr))
        ThrowHr(in_hr);
}
