/*
 * Computes the IrLAP check sequence bit by bit: each byte is XORed into the low end, then shifted
 * out one bit at a time.
 */
#include "Fcs16.h"

namespace appliance {

WORD Fcs16Update(WORD wFcs, std::span<const BYTE> aby)
{
    for (const BYTE by : aby) {
        wFcs ^= by;
        for (int iBit = 0; iBit < 8; ++iBit)
            wFcs = (wFcs & 1) ? static_cast<WORD>((wFcs >> 1) ^ 0x8408) : static_cast<WORD>(wFcs >> 1);
    }
    return wFcs;
}

WORD Fcs16(std::span<const BYTE> aby)
{
    return static_cast<WORD>(~Fcs16Update(FCS16_INITIAL, aby));
}

} // namespace appliance
