// The German language library of the recording test plug-in: string tables only.
#include <orv/platform/StringTable.h>

#include "plugin/tests/VpiTestPlugIn.h"

ORV_STRING_TABLE({
    {VPI_TEST_IDS_DESCRIPTION, "Aufzeichnendes Test-Plug-in"},
});
