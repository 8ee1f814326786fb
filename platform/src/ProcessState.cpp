#include "ProcessState.h"

#include <dlfcn.h>

extern "C" orv::platform::CProcessState* OrvProcessState() noexcept
{
    // Never destroyed: modules may still use it while the program's statics are torn down.
    static auto* const pState = new orv::platform::CProcessState;
    return pState;
}

namespace orv::platform {

CProcessState& ProcessState()
{
    static CProcessState* const pState = [] {
        using PFN = CProcessState* (*)() noexcept;
        // The program's export comes first in the global scope; a module's own copy is local.
        if (const auto pfn = reinterpret_cast<PFN>(dlsym(RTLD_DEFAULT, "OrvProcessState")))
            return pfn();
        return OrvProcessState();
    }();
    return *pState;
}

} // namespace orv::platform
