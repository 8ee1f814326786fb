// libtiff as the judge of the TIFF writer's documents, in the fuzz build only. Apart from the
// writer's sources: libtiff's names of the TIFF field types are ours too.
#pragma once

// Whether libtiff reads the TIFF file without an error: every IFD, and every strip lying inside the
// file where its IFD says it is. Warnings (of a private tag, say) do not count.
bool LibtiffReadsEveryStrip(const char* pszPath);
