// What the port checker's parts share besides the port list: whether its status lines are written,
// and the frame of its functions' bodies.
#pragma once

#include <orv/platform/Types.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

// Set by OrvIoSetReleaseLogging; the status-level lines of the whole checker are written only while
// it is on, its failures always.
bool OrvIoReleaseLogging() noexcept;

// Runs a function's body, which answers its result or raises its failure; anything else thrown is
// logged with pszUnexpected and answered E_UNEXPECTED. Every result passes the last-failure store.
template <class F>
HRESULT OrvIoRun(const char* pszUnexpected, F&& fnBody) noexcept
{
    try {
        return LastHrSet(fnBody());
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s", pszUnexpected);
        return LastHrSet(E_UNEXPECTED);
    }
}
