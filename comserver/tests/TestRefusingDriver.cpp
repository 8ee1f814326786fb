// A still-image driver module of the tests that refuses to be loaded: its attach answers 0, as a
// library whose DllMain fails.
#include <orv/platform/Module.h>

extern "C" int OrvModuleAttach(void) noexcept
{
    return 0;
}
