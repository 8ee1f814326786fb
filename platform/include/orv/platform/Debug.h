// The debugger output of the layer: there is no debugger channel on Linux, so the text goes to
// the process's standard error, written at once and unbuffered.
#pragma once

#include <orv/platform/Api.h>

// Writes the text as it stands (no newline is added); NULL writes nothing.
ORV_PLATFORM_API void OutputDebugString(const char* pszText) noexcept;
