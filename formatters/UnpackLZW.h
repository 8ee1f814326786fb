// The TIFF LZW decoder: codes most significant bit first, 9 to 12 bits wide with the early change
// of TIFF, Clear 256, EOI 257.
//
// A strip is read only within its byte count: a strip that ends before its rows are filled
// without an EOI code, one that does not begin with Clear, a code beyond the next table entry and
// a table that would overflow are all refused with 0x8007000D. Rows left unfilled by an early EOI
// keep what the buffer held (the caller clears it). FillOrder 2 strips are bit-reversed before
// decoding, as TIFF readers do.
#pragma once

#include <orv/platform/Types.h>

class CKStream;
struct TifInfo;

// Decodes the strip at dwStripOffset (dwStripByteCount bytes) of pStreamIn into dwRows rows of
// (ImageWidth x BitsPerSample + 7) / 8 bytes in pbyStrip, back to back as the strip holds them:
// dwRowStride must be that row length. BitsPerSample must be 1, 4 or 8 (else E_INVALIDARG).
HRESULT UnpackLZW(const TifInfo* pTifInfo, BYTE* pbyStrip, DWORD dwStripOffset, DWORD dwStripByteCount,
                  CKStream* pStreamIn, DWORD dwRows, DWORD dwRowStride) noexcept;

// Bytes of one decoded row: the whole pixels and the partial byte at the end.
ULONGLONG LzwRowBytes(const TifInfo& info);
