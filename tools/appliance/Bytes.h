// The appliance's own byte building and reading: big-endian fields, as every format it speaks
// uses. Kept apart from the system's byte helpers on purpose, so that a fault in those cannot hide
// on both sides of a test.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace appliance {

using Bytes = std::vector<BYTE>;

inline void Append16(Bytes& aby, WORD w)
{
    aby.push_back(static_cast<BYTE>(w >> 8));
    aby.push_back(static_cast<BYTE>(w));
}

inline void Append32(Bytes& aby, DWORD dw)
{
    Append16(aby, static_cast<WORD>(dw >> 16));
    Append16(aby, static_cast<WORD>(dw));
}

inline void AppendBytes(Bytes& aby, std::span<const BYTE> abyMore)
{
    aby.insert(aby.end(), abyMore.begin(), abyMore.end());
}

// The caller has checked that the field lies inside the span.
inline WORD Read16(std::span<const BYTE> aby, size_t iOffset)
{
    return static_cast<WORD>(aby[iOffset] << 8 | aby[iOffset + 1]);
}

inline DWORD Read32(std::span<const BYTE> aby, size_t iOffset)
{
    return static_cast<DWORD>(Read16(aby, iOffset)) << 16 | Read16(aby, iOffset + 2);
}

inline Bytes BytesOf(std::string_view sv)
{
    return Bytes(sv.begin(), sv.end());
}

// "A0 00 03": the bytes in hexadecimal, cut after cbMax bytes with the total count added.
std::string Hex(std::span<const BYTE> aby, size_t cbMax = 48);

inline std::string Hex(BYTE by)
{
    return Hex(std::span<const BYTE>(&by, 1));
}

} // namespace appliance
