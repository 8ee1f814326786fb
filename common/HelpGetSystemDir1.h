// A file's full name in the system folder (on this system: the folder of the deliverables).
#pragma once

#include <orv/platform/Types.h>

// The system folder, a separator and in_pszFile (none for NULL) into out_pPathAndFile. A size of 0
// receives the length needed (without terminator) and NULL is returned; a buffer too small for the
// text and its terminator is refused. On success the size holds the length and the buffer is
// returned; on failure NULL.
char* HelpGetSystemDir(char* out_pPathAndFile, int* inout_piPathAndFile, const char* in_pszFile) noexcept;
