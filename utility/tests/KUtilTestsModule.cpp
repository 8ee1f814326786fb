// What the utility's test programs carry as the utility does: a module text and a version record.
// The utility's strings come from its own table (KUtilStrings.cpp).
#include <orv/platform/Version.h>

#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("KUTILTESTS");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);
