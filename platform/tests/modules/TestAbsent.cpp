// A library the loader's tests leave out of the modules' folder, so that the module that needs it
// (TestNeedsAbsent.cpp) cannot be loaded.
#include <orv/platform/Module.h>

extern "C" ORV_EXPORT int TestAbsentValue() noexcept
{
    return 1;
}
