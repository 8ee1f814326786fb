// The German language library of the panel test plug-in: string tables only.
#include <orv/platform/StringTable.h>

#include "plugin/tests/VpiPanelPlugIn.h"

ORV_STRING_TABLE({
    {VPI_PANEL_IDS_RETAIN, "&Mehrseitige Gruppierungen beibehalten"},
});
