// The formatter plug-ins' German language libraries: string tables only, one source for the three,
// compiled once for each (ORV_FORMATTER_<plug-in>).
#include <orv/platform/StringTable.h>

#include "formatters/VpiFormatter.h"

#if defined(ORV_FORMATTER_OrvK2PDF)
ORV_STRING_TABLE({
    {IDS_FORMATTER_DESCRIPTION, "Adobe Acrobat (*.PDF)"},
});
#elif defined(ORV_FORMATTER_OrvK2MTF)
ORV_STRING_TABLE({
    {IDS_FORMATTER_DESCRIPTION, "Mehrseitiges TIFF (*.TIF)"},
});
#elif defined(ORV_FORMATTER_OrvK2TIF)
ORV_STRING_TABLE({
    {IDS_FORMATTER_DESCRIPTION, "Einseitiges TIFF (*.TIF)"},
});
#endif
