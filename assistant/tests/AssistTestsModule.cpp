// What the assistant's test programs carry as the assistant does: its module text and a version
// record, whose product version the about box shows. The assistant's strings come from its own
// table (AssistStrings.cpp).
#include <orv/platform/Version.h>

#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("ASSISTTESTS");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);
