// JPEG streams as libjpeg reads them, for the page checks (StripDecode) and the PDF writer. A JPEG
// strip that a reader decodes alone (an old-style strip, compression 6, as the appliance sends
// it; a new-style strip, compression 7) must be a stream of its rows: libtiff's reader of
// old-style images takes a frame taller than its strip without a word, where the strip shown
// alone (a PDF image) has rows its image does not declare. A PDF image holds one whole stream:
// a new-style strip whose tables lie in JPEGTables is joined to them (JpegStripStream).
#pragma once

#include <orv/platform/Types.h>

#include <string>

// Why the cb bytes at pby are not the header of a JPEG stream of dwWidth x dwRows pixels in one
// grey component of 8 bits, for the log; empty when they are. libjpeg's warnings (extraneous
// bytes before a marker, say) count as faults too.
std::string JpegFrameFault(const BYTE* pby, DWORD cb, DWORD dwWidth, DWORD dwRows);

// A JPEG strip as one stream of its own, every byte as received: the strip itself; or, after
// JPEGTables, the tables without their closing marker (EOI) followed by the strip without its
// opening marker (SOI). Its bytes: the first cbTables of the tables, then the strip from byte
// dwStripFrom on.
struct JpegStripStream {
    DWORD cbTables;      // 0 without JPEGTables
    DWORD dwStripFrom;   // 2 after tables (the strip's SOI left out), else 0
};

// How the strip (cbStrip bytes at pbyStrip) forms one stream after the tables (cbTables bytes at
// pbyTables; 0: none): empty, with out_stream; else why the two cannot be joined without changing a
// byte (tables that do not begin with SOI and end with EOI, a strip that does not begin with SOI).
std::string JpegStripStreamOf(const BYTE* pbyTables, DWORD cbTables, const BYTE* pbyStrip, DWORD cbStrip,
                              JpegStripStream& out_stream);

// Why the stream of cbFirst bytes at pbyFirst followed by cbThen bytes at pbyThen (a strip's
// stream in its two pieces) is not a JPEG stream of dwWidth x dwRows pixels in one grey component
// of 8 bits whose every row libjpeg decodes without a word, for the log; empty when it is.
// out_bInRows: whether the fault came once the header was read, in the rows.
std::string JpegStreamFault(const BYTE* pbyFirst, DWORD cbFirst, const BYTE* pbyThen, DWORD cbThen, DWORD dwWidth,
                            DWORD dwRows, bool& out_bInRows);
