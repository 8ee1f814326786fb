/*
 * Ties the plug-in's one application object to the module's attach and detach hooks, which call
 * its InitInstance and ExitInstance and turn any escaping exception into a logged failure, so that
 * none crosses the library boundary.
 */
#include "plugin/VpiSample1App.h"

#include <orv/platform/Module.h>
#include <orv/platform/Version.h>

#include "common/LogClient.h"
#include "plugin/VpiCustom.h"

// Every plug-in of this build is the English one.
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);

namespace {
// Module data: one object per loaded plug-in, reached only through the two hooks below.
CVpiSample1App g_theApp;
} // namespace

BOOL CVpiSample1App::InitInstance()
{
    LogStatusDebug("CVpiSample1App::InitInstance");
    if (!VpiCustomInitInstance(OrvThisModule())) {
        LogErrorDev("CVpiSample1App::InitInstance - VpiCustomInitInstance Failed");
        return FALSE;
    }
    return TRUE;
}

int CVpiSample1App::ExitInstance()
{
    LogStatusDebug("CVpiSample1App::ExitInstance");
    if (!VpiCustomExitInstance())
        LogErrorDev("CVpiSample1App::ExitInstance - VpiCustomExitInstance Failed");
    return 0;   // a library has no message loop, so no exit code of its own
}

extern "C" int OrvModuleAttach(void) noexcept
{
    try {
        // BOOL widens to int here: nonzero accepts the load, and FALSE (0) refuses it.
        return g_theApp.InitInstance();
    } catch (...) {
        LogErrorDev("CVpiSample1App::InitInstance - Unexpected Exception");
        return FALSE;
    }
}

extern "C" void OrvModuleDetach(void) noexcept
{
    try {
        g_theApp.ExitInstance();
    } catch (...) {
        LogErrorDev("CVpiSample1App::ExitInstance - Unexpected Exception");
    }
}
