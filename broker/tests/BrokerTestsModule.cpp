// What the broker's test program carries as the broker does: its module text, the broker's strings
// and a version record, whose language the upload session hands to the plug-in.
#include <orv/platform/StringTable.h>
#include <orv/platform/Version.h>

#include "broker/BrokerResource.h"
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("BROKERTESTS");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);
ORV_STRING_TABLE({
    {IDS_CONNECTING, "Connecting ..."},
    {IDS_RECEIVING, "Receiving ..."},
    {IDS_DOCUMENT_PAGE, "Document %d of %d; Page %d of %d"},
    {IDS_TO, "To: "},
    {IDS_BROKER_TITLE, "OV Vellora I/O Broker"},
});
