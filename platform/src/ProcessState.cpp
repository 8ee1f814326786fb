#include "ProcessState.h"

namespace orv::platform {

CProcessState& ProcessState()
{
    // Never destroyed: modules may still use it while the program's statics are torn down.
    static auto* const pState = new CProcessState;
    return *pState;
}

} // namespace orv::platform
