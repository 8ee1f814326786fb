// The load-time set-up of the logging library. The library is linked by every deliverable, so it
// is set up from a constructor before any of them runs: the process's lines go to the common file
// "OrvLog.log" in the temporary folder until its first _LogInit. Where no temporary folder can be
// had, the process runs without a log file: a log is never a reason for a program not to run.
#include "log/OrvLog1.h"

#include "common/LogClient.h"
#include "log/LogState.h"

ORV_LOG_MODULE_TEXT("ORVLOG1.DLL");

namespace {

__attribute__((constructor)) void LogLibraryAttach()
{
    if (FAILED(_LogInitFromDllMain()))
        LogGoOnWithoutFile();
}

} // namespace
