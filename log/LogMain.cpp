// The load-time set-up of the logging library. The library is linked by every deliverable, so it
// is set up from a constructor before any of them runs: the process's lines go to the common file
// "OrvLog.log" in the temporary folder until its first _LogInit.
#include "log/OrvLog1.h"

#include <orv/platform/Debug.h>

#include "common/LogClient.h"

#include <unistd.h>

ORV_LOG_MODULE_TEXT("ORVLOG1.DLL");

namespace {

// A library whose set-up fails refuses to load, and with it every program that links it: the
// process ends as the dynamic loader ends one whose library cannot be loaded.
__attribute__((constructor)) void LogLibraryAttach()
{
    if (FAILED(_LogInitFromDllMain())) {
        OutputDebugString("OrvLog1.so: the log file could not be set up in the temporary folder\n");
        _exit(127);
    }
}

} // namespace
