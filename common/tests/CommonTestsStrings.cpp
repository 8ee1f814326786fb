// The string table of the common helpers' test program: the launcher's texts, the codes' meanings
// and the texts the message-box tests show.
#include <orv/platform/StringTable.h>

#include "common/HelpCodeMeaning.h"
#include "common/HelpShellExecute.h"

ORV_STRING_TABLE({
    {1, "Error Caption"},
    {2, "Status Caption"},
    {10, "Something went wrong."},
    {11, "Failed with code 0x%08lX."},
    {12, "Could not open %s."},
    {13, "Code %u, 100%% sure."},
    {14, "Two %s and %s."},
    {15, "Counted %n"},
    {16, "No conversion at all, 100%%"},
    {17, "Save the file?"},
    {18, "Wide %ls"},
    {161, "Unable to complete operation"},
    {162, "Out of memory/resources"},
    {163, "File not found:"},
    {164, "Unable to open executable"},
    {165, "Access/Sharing Violation"},
    {166, "DDE transaction failed"},
    HELP_SHELLEXEC_NO_OPENER_STRING,
    HELP_CODE_MEANING_STRINGS,
});
