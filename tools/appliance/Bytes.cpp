/*
 * Formats bytes as space-separated, two-digit uppercase hex, showing at most cbMax bytes.
 */
#include "Bytes.h"

#include <cstdio>

namespace appliance {

std::string Hex(std::span<const BYTE> aby, size_t cbMax)
{
    std::string str;
    const size_t cbShown = aby.size() < cbMax ? aby.size() : cbMax;
    for (size_t i = 0; i < cbShown; ++i) {
        char sz[4];
        std::snprintf(sz, sizeof sz, "%02X", aby[i]);
        if (i)
            str += ' ';
        str += sz;
    }
    // A truncated result ends with the full length, for example "01 02 ... (10 bytes)".
    if (cbShown < aby.size())
        str += " ... (" + std::to_string(aby.size()) + " bytes)";
    return str;
}

} // namespace appliance
