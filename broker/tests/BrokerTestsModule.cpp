// What the broker's test programs carry as the broker does: its module text and a version record,
// whose language the upload session hands to the plug-in. The broker's strings come from its own
// table (BrokerStrings.cpp).
#include <orv/platform/Version.h>

#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("BROKERTESTS");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);
