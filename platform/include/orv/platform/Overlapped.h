// The record of an overlapped (asynchronous) read or write: the still-image interfaces and the
// serial transport pass it through; the callers use its event.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>

// Offsets on x86-64; the two internal words and the event are pointer-sized, so the record is
// 32 bytes here (20 on the 32-bit system it comes from).
struct OVERLAPPED {
    DWORD_PTR Internal;       // 0: status of the operation, for the layer
    DWORD_PTR InternalHigh;   // 8: bytes transferred, for the layer
    DWORD Offset;             // 16: file position, low 32 bits
    DWORD OffsetHigh;         // 20: file position, high 32 bits
    HANDLE hEvent;            // 24: signalled when the operation completes, or NULL
};
static_assert(offsetof(OVERLAPPED, Internal) == 0 && offsetof(OVERLAPPED, InternalHigh) == 8 &&
              offsetof(OVERLAPPED, Offset) == 16 && offsetof(OVERLAPPED, OffsetHigh) == 20 &&
              offsetof(OVERLAPPED, hEvent) == 24);
static_assert(sizeof(OVERLAPPED) == 32);
