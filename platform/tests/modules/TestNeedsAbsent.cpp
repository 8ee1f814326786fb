// A module that needs a library which is not beside it (TestAbsent.cpp).
#include <orv/platform/Module.h>

extern "C" int TestAbsentValue() noexcept;

extern "C" ORV_EXPORT int TestNeedsAbsent() noexcept
{
    return TestAbsentValue();
}
