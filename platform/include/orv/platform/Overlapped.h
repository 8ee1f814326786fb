// The record of an overlapped (asynchronous) read, write or wait: the still-image interfaces and the
// serial port pass it through. The layer completes an operation by writing the count, then the
// status, then signalling the record's event; GetOverlappedResult and HasOverlappedIoCompleted read
// the status atomically, so another thread may look at a record while the layer completes it.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <atomic>
#include <cstddef>

// Offsets on x86-64; the two internal words and the event are pointer-sized, so the record is
// 32 bytes here (20 on the 32-bit system it comes from).
struct OVERLAPPED {
    DWORD_PTR Internal;       // 0: STATUS_PENDING, then the Win32 error of the operation (0: done)
    DWORD_PTR InternalHigh;   // 8: bytes transferred
    DWORD Offset;             // 16: file position, low 32 bits
    DWORD OffsetHigh;         // 20: file position, high 32 bits
    HANDLE hEvent;            // 24: reset when the operation starts, signalled when it ends, or NULL
};
static_assert(offsetof(OVERLAPPED, Internal) == 0 && offsetof(OVERLAPPED, InternalHigh) == 8 &&
              offsetof(OVERLAPPED, Offset) == 16 && offsetof(OVERLAPPED, OffsetHigh) == 20 &&
              offsetof(OVERLAPPED, hEvent) == 24);
static_assert(sizeof(OVERLAPPED) == 32);

constexpr DWORD_PTR STATUS_PENDING = 0x103;

inline bool HasOverlappedIoCompleted(OVERLAPPED* pov) noexcept
{
    return std::atomic_ref<DWORD_PTR>(pov->Internal).load(std::memory_order_acquire) != STATUS_PENDING;
}

// The outcome of an operation: TRUE and the bytes transferred, or FALSE with its error. While it
// is pending: ERROR_IO_INCOMPLETE, or with bWait the wait for the record's event (which must be
// set). hFile is not used: the record alone tells the outcome, even after the handle is closed.
ORV_PLATFORM_API BOOL GetOverlappedResult(HANDLE hFile, OVERLAPPED* pov, DWORD* pcbTransferred,
                                          BOOL bWait) noexcept;
