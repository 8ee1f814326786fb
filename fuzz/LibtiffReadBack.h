// libtiff as the judge of the TIFF writer's documents. Apart from the writer's sources: libtiff's
// names of the TIFF field types are ours too.
#pragma once

// Whether libtiff reads the TIFF file without an error: every IFD, every strip lying inside the file
// where its IFD says it is and decoding to its rows, whatever its coding. Warnings count only while
// strips are decoded (not those of a private tag, say).
bool LibtiffReadsEveryStrip(const char* pszPath);
