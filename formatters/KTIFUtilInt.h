// What the sources of CKTIFUtil (reading, writing, transfers) share.
#pragma once

#include <orv/platform/Types.h>

#include <vector>

class CKStream;
struct TifInfo;

// Bytes copied at a time from a page into an output.
constexpr DWORD PIECE = 2048;

// Moves the stream to dwPlace from its start, or fails with 0x80041001 and the log line
// "CKTIFUtil::<pszFunction> - <pszStream>->SetPointer failed".
void MoveTo(CKStream& stream, DWORD dwPlace, const char* pszFunction, const char* pszStream);

// The cb bytes at dwPlace, where the caller has moved the stream: in place in a memory stream's
// block, else read into out_abyCopy, where bReverseBits also turns FillOrder 2 bytes round.
// S_OK and *out_ppby; 0x8007000D when the stream holds fewer bytes there; a failed read's code.
HRESULT BytesAt(CKStream& stream, DWORD dwPlace, DWORD cb, bool bReverseBits, std::vector<BYTE>& out_abyCopy,
                const BYTE** out_ppby);

// Whether the writers turn the bits of every strip byte round as they copy it: FillOrder 2 of a
// coding of bits (JPEG data are bytes, compression 6 and 7).
bool ReversesBits(const TifInfo& info);
