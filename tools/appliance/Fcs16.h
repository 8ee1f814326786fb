// The 16-bit frame check sequence of IrLAP over SIR (CRC-16/X-25: reflected polynomial 0x8408,
// initial value 0xFFFF, the one's complement sent low byte first). Computed bit by bit, apart from
// any table-driven implementation it is meant to check.
#pragma once

#include "Bytes.h"

namespace appliance {

constexpr WORD FCS16_INITIAL = 0xFFFF;
// The running value over a frame and its own check sequence when nothing was damaged.
constexpr WORD FCS16_GOOD = 0xF0B8;

WORD Fcs16Update(WORD wFcs, std::span<const BYTE> aby);

// The check sequence of a frame as it is sent: the complement of the running value.
WORD Fcs16(std::span<const BYTE> aby);

} // namespace appliance
