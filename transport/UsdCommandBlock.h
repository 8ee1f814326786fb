// The command block through which the OBEX server drives a transport server: written with the
// still-image device's raw command write, executed by the transport and answered in place, and
// the command codes it carries. Everything that is not plain data transfer travels this way.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>

// Exactly 8 bytes, little-endian, no padding:
//   offset 0  u32  dwCode   a UsdCommand value
//   offset 4  u32  dwValue  argument on the way in; the transport writes its answer here
struct UsdCommandBlock {
    DWORD dwCode;
    DWORD dwValue;
};
static_assert(sizeof(UsdCommandBlock) == 8);
static_assert(offsetof(UsdCommandBlock, dwCode) == 0);
static_assert(offsetof(UsdCommandBlock, dwValue) == 4);

// The code field. Answers are written into the value field of the caller's block.
enum UsdCommand : DWORD {
    UsdCmdGetEvent = 1,       // answer: the next UsdEvent1, UsdEvent1None when none is queued
    UsdCmdGetMaxOutBuf = 2,   // answer: the largest block one raw data write may carry
    UsdCmdGetState = 3,       // not implemented by the transports
    UsdCmdGetCommRate = 4,    // answer: the highest line rate offered, bits per second
    UsdCmdSetCommRate = 5,    // value: 9600, 19200, 38400, 57600 or 115200
    UsdCmdEnable = 10,        // starts the transport; the overlapped record carries the event to signal
    UsdCmdDisable = 13,       // stops the transport
};

// UsdCmdTest: the test codes, which the transports refuse as not implemented.
constexpr bool UsdCmdIsTest(DWORD in_dwCode) noexcept
{
    return in_dwCode == 20 || in_dwCode == 21 || in_dwCode == 23 || (in_dwCode >= 100 && in_dwCode <= 105);
}
