// The run-time library OrvDeb1.so: the debug settings (Debug.h), which the modules load for
// DebugInit at start.
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("ORVDEB1.DLL");
