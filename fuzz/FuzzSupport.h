// What the fuzz targets share.
#pragma once

#include "log/OrvLog1.h"

// Sends the log to /dev/null: a fuzz run logs millions of refusals.
inline void FuzzQuietLog()
{
    _LogInit("/dev/null", 0, nullptr, nullptr);
}
