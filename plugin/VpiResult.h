// How a plug-in that writes documents (the formatters, the store action) reports a writer's or a
// file's failure to its host, so that the host can tell the user the reason (VpiHostResult): one
// mapping for all of them.
#pragma once

#include <orv/platform/Types.h>

// A writer's or a file's result as the plug-in's: success as it is; access denied and a full disk
// as VPI_E_ACCESS_DENIED and VPI_E_MEDIA_FULL; a page that cannot be read (the system's invalid
// data code, 0x8007000D) unchanged; any other failure VPI_E_FAILED. A failure is logged under
// "VpiCustom--" and pszFunction.
HRESULT VpiResultOf(HRESULT hr, const char* pszFunction);
