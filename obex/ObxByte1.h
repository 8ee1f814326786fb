// The byte helpers through which the OBEX server reads and writes every multi-byte field of an
// OBEX packet (big-endian) and moves header texts between packets and wide-text buffers. Also
// compiled into the firmware updater, which reads the big-endian version fields of an image.
//
// Every count is a count of bytes, wide (UTF-16) texts included. No function writes a
// terminating zero. Each returns S_OK, or E_INVALIDARG after a failed check, which copies
// nothing and leaves the count as it was.
#pragma once

#include <orv/platform/Types.h>

// Bounded copies: source, source bytes, destination, capacity in / bytes written out.
// Unchanged bytes.
HRESULT ObxByte1MbToMb(const BYTE* in_pbyMb, int in_iMb, BYTE* out_pbyMb, int* inout_piMb) noexcept;
// Each byte b widened to the UTF-16 unit (b, 0).
HRESULT ObxByte1MbToWc(const BYTE* in_pbyMb, int in_iMb, BYTE* out_pbyWc, int* inout_piWc) noexcept;
// The low byte of each UTF-16 unit (source offsets 0, 2, 4 ...).
HRESULT ObxByte1WcToMb(const BYTE* in_pbyWc, int in_iWc, BYTE* out_pbyMb, int* inout_piMb) noexcept;
// Unchanged bytes, no byte-order change.
HRESULT ObxByte1WcToWc(const BYTE* in_pbyWc, int in_iWc, BYTE* out_pbyWc, int* inout_piWc) noexcept;

// Big-endian fields.
HRESULT ObxByte1Read8(const BYTE* in_pby, BYTE* out_pby) noexcept;
HRESULT ObxByte1Read16(const BYTE* in_pby, UINT* out_pu) noexcept;
HRESULT ObxByte1Read32(const BYTE* in_pby, ULONG* out_pul) noexcept;
HRESULT ObxByte1Write8(BYTE in_by, BYTE* out_pby) noexcept;
HRESULT ObxByte1Write16(int in_i, BYTE* out_pby) noexcept;   // the low 16 bits
HRESULT ObxByte1Write32(LONG in_l, BYTE* out_pby) noexcept;
