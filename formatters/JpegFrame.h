// The frame of a JPEG stream as libjpeg reads it from the stream's header. Used by the strip
// check (StripDecode) for the old-style JPEG strips the appliance sends, each a complete JPEG
// stream of its rows: libtiff's reader of such images takes a frame taller than its strip without
// a word, where the strip shown alone (a PDF image) has rows its image does not declare.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// Why the cb bytes at pby are not the header of a JPEG stream of dwWidth x dwRows pixels in one
// grey component of 8 bits, for the log; empty when they are. libjpeg's warnings (extraneous
// bytes before a marker, say) count as faults too.
std::string JpegFrameFault(const BYTE* pby, DWORD cb, DWORD dwWidth, DWORD dwRows);
