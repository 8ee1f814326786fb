// libtiff as the judge of the TIFF writer's documents, in the fuzz build only. Apart from the
// writer's sources: libtiff's names of the TIFF field types are ours too.
#pragma once

// Whether libtiff reads the TIFF file without an error: every IFD, and every strip's bytes where
// its IFD says they are. Warnings (of a private tag, say) do not count.
bool LibtiffReadsEveryStrip(const char* pszPath);
