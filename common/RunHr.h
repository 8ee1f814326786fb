// The frame of a function's body in the failure pattern: the body answers the function's result
// or raises CHrError; whatever else it throws is logged and answered with a fixed code.
#pragma once

#include "common/LastHr.h"
#include "common/LogClient.h"

// Runs fnBody and answers its result, the HRESULT of a CHrError it raises, or in_hrUnexpected for
// anything else it throws, which is logged as the line in_pszUnexpected. Every result passes
// LastHrSet.
template <class F>
HRESULT RunHr(const char* in_pszUnexpected, F&& fnBody, HRESULT in_hrUnexpected = E_UNEXPECTED) noexcept
{
    try {
        return LastHrSet(fnBody());
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s", in_pszUnexpected);
        return LastHrSet(in_hrUnexpected);
    }
}
