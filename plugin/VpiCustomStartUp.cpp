/*
 * Shared start-up of a plug-in: sets up the log, then tries to load its language library, and logs
 * whether texts come from that library or from the plug-in's internal English resources.
 */
#include "plugin/VpiCustom.h"

#include <orv/platform/StringTable.h>

#include "common/HelpResDll.h"
#include "common/LogClient.h"

BOOL VpiCustomStartUp(HINSTANCE in_hInstance)
{
    // Only a log failure refuses the load; a missing language library is not an error.
    if (FAILED(LogInit(nullptr, 3, nullptr, nullptr)))
        return FALSE;
    if (SUCCEEDED(HelpResDllAfxLoad(eLangLocRegistry, in_hInstance, ".vpi"))) {
        char szLibrary[MAX_PATH] = {};
        GetModuleFileName(AfxGetResourceHandle(), szLibrary, sizeof szLibrary);
        LogStatusDev("VpiCustom--VpiCustomInitInstance - Using Resource DLL = %s", szLibrary);
    } else {
        LogStatusDev("VpiCustom--VpiCustomInitInstance - Using Internal English Resource");
    }
    return TRUE;
}
