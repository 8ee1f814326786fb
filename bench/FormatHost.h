// A formatter plug-in host for the benchmark, as small as a host can be: one document written
// from pages in memory through the plug-in's entry points, in the order the save action uses
// them. Shared by the command-line host (OrvFormatHost) and the benchmark's in-process runs, so
// that both measure the same code.
#pragma once

#include <orv/platform/Types.h>

#include <span>
#include <string>
#include <vector>

// Loads the plug-in (an absolute path to a ".vpi"), writes the pages as one document at
// strDocument, and frees the plug-in; S_OK, or the failure as the system's code (VpiHostResult).
HRESULT FormatHostWrite(const std::string& strPlugIn, const std::string& strDocument,
                        const std::vector<std::span<const BYTE>>& aPages);
