// What the IrLAP tests share: frames as byte vectors, written out by hand, and the appliance's
// device address they use.
#pragma once

#include <orv/platform/Types.h>

#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

inline Bytes Cat(std::initializer_list<Bytes> aParts)
{
    Bytes result;
    for (const Bytes& part : aParts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

inline Bytes Text(const std::string& str) { return Bytes(str.begin(), str.end()); }

inline const Bytes APPLIANCE = {0x12, 0x34, 0x56, 0x78};
inline const Bytes BROADCAST = {0xFF, 0xFF, 0xFF, 0xFF};
