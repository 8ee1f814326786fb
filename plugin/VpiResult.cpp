/*
 * Maps a writer's result to a plug-in code; access and full-disk failures log as API errors,
 * others as developer errors.
 */
#include "plugin/VpiResult.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "plugin/VpiSdk.h"

HRESULT VpiResultOf(HRESULT hr, const char* pszFunction)
{
    if (SUCCEEDED(hr))
        return hr;
    if (hr == E_ACCESSDENIED) {
        LogErrorApi("VpiCustom--%s - Failed - AccessDenied", pszFunction);
        return VPI_E_ACCESS_DENIED;
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL)) {
        LogErrorApi("VpiCustom--%s - Failed - Media Full", pszFunction);
        return VPI_E_MEDIA_FULL;
    }
    LogErrorDev("VpiCustom--%s - Failed = %lXh", pszFunction, UL(hr));
    // Only invalid data passes through unchanged, so hosts can show it as it came.
    return hr == HR_INVALID_DATA ? hr : VPI_E_FAILED;
}
