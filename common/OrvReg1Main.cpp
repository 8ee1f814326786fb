// The run-time library OrvReg1.so: the registry helpers (UtilReg.h, HelpReg.h) for the modules
// that load them by name rather than carry them.
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("ORVREG1.DLL");
