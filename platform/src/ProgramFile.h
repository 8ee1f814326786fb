// What the layer takes for a program. Internal to platform/.
#pragma once

#include <string>

// A regular file that this user may execute.
bool OrvIsProgramFile(const std::string& strPath) noexcept;
