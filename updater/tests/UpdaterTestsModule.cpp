// The module text of the updater's test program; its strings are the updater's own
// (UpdaterStrings.cpp, compiled in).
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("UPDATERTESTS");
