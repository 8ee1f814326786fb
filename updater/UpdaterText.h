// The updater's texts from its string table: the resource module's (the program's own, or its
// language library's).
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The string of that number; empty when the table has none.
std::string UpdaterString(UINT uId);

// How to start the updater (string 35) with each "%s" in it the program's path strProgram, quoted
// where a shell would read it otherwise: the install puts the program where no PATH looks, so
// only its path gives a command that runs as written.
std::string UpdaterUsage(const std::string& strProgram);
