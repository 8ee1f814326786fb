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

// The compression a TIFF document holds the image in: an old-style JPEG image of several strips
// (a complete stream in each, which libtiff's reader of old-style JPEG cannot take) as new-style
// JPEG, whose strips may each be a complete stream, the strips as they are; any other as it is.
DWORD TiffCompressionOf(const TifInfo& info);

// Whether each strip of the image, shown alone, is joined to the image's JPEGTables
// (JpegStripStream): a new-style JPEG image that has them.
bool JoinsJpegTables(const TifInfo& info);
