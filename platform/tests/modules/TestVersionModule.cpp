// A module for the version reader's tests: it carries a US English record, and its attach hook
// leaves a mark, so that a test sees that reading the record never ran the module.
#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Version.h>

#include <fstream>

ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);

extern "C" int OrvModuleAttach() noexcept
{
    std::ofstream(OrvRootFolder() + "/hooks.log", std::ios::app) << "attach OrvTestVersion.so\n";
    return 1;
}
