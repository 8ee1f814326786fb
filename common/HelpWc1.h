// Conversion between the narrow text of the system (UTF-8) and its wide text (UTF-16), for the
// modules that hand text to wide interfaces (plug-in records, OBEX names) and back.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>

// in_iLength: bytes of in_pszText, or -1 for the text up to its terminator, which is converted
// too. *inout_piSize: the buffer's size in UTF-16 units (0: only ask the size needed); on return
// the units written (or needed). Answers out_pwszText, or NULL with the size set to 0.
WCHAR* HelpMbToWc(const char* in_pszText, int in_iLength, WCHAR* out_pwszText, int* inout_piSize) noexcept;

// The reverse; sizes in bytes.
char* HelpWcToMb(const WCHAR* in_pwszText, int in_iLength, char* out_pszText, int* inout_piSize) noexcept;

// The whole zero-ended text into out_pwszTarget of in_nCount units with its terminator; answers the
// characters written without the terminator, or with no target the count needed. -1 for text
// that cannot be converted or a target without room for the text and its terminator.
int HelpMbsToWcs(WCHAR* out_pwszTarget, const char* in_pszText, size_t in_nCount) noexcept;

// The reverse, counted in bytes; a target without room for the terminator is refused as well.
int HelpWcsToMbs(char* out_pszTarget, const WCHAR* in_pwszText, size_t in_nCount) noexcept;
