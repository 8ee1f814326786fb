// The German language library of the language test module: string tables only.
#include <orv/platform/StringTable.h>

ORV_STRING_TABLE({
    {1, "Dokumente empfangen"},
});
