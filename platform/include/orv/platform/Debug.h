// The debugger output of the layer: there is no debugger channel on Linux, so the text goes to
// the process's standard error, written at once and unbuffered.
#pragma once

// Writes the text as it stands (no newline is added); NULL writes nothing.
void OutputDebugString(const char* pszText) noexcept;
