// What the port checker's parts share besides the port list: whether its status lines are written,
// and the frame of its functions' bodies (RunHr).
#pragma once

#include <orv/platform/Types.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

// Set by OrvIoSetReleaseLogging; the status-level lines of the whole checker are written only while
// it is on, its failures always.
bool OrvIoReleaseLogging() noexcept;

