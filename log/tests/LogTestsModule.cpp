// The module text of the logging library's test program.
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("LOGTESTS");
