// Bit reversal of the bytes of FillOrder 2 data (lowest pixel in the low bit), through a table
// built at compile time.
#pragma once

#include <orv/platform/Types.h>

#include <array>

namespace detail {
constexpr std::array<BYTE, 256> MakeBitReversalTable()
{
    std::array<BYTE, 256> aby{};
    for (unsigned u = 0; u < 256; ++u) {
        unsigned uReversed = 0;
        for (unsigned uBit = 0; uBit < 8; ++uBit)
            uReversed |= ((u >> uBit) & 1u) << (7 - uBit);
        aby[u] = static_cast<BYTE>(uReversed);
    }
    return aby;
}
} // namespace detail

inline constexpr std::array<BYTE, 256> g_abyBitReversal = detail::MakeBitReversalTable();

inline void ReverseBits(BYTE* pby, DWORD cb)
{
    for (DWORD i = 0; i < cb; ++i)
        pby[i] = g_abyBitReversal[pby[i]];
}
