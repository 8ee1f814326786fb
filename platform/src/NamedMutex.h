// The named branch of CreateMutex. Internal to platform/.
#pragma once

#include <orv/platform/Types.h>

namespace orv::platform {

// A handle of the named mutex, or NULL; the last error is 0, ERROR_ALREADY_EXISTS or the failure.
HANDLE CreateNamedMutex(bool bInitialOwner, const char* pszName) noexcept;

} // namespace orv::platform
