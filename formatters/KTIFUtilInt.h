// What the sources of CKTIFUtil (reading, writing, transfers) share.
#pragma once

#include <orv/platform/Types.h>

class CKStream;

// Bytes copied at a time from a page into an output.
constexpr DWORD PIECE = 2048;

// Moves the stream to dwPlace from its start, or fails with 0x80041001 and the log line
// "CKTIFUtil::<pszFunction> - <pszStream>->SetPointer failed".
void MoveTo(CKStream& stream, DWORD dwPlace, const char* pszFunction, const char* pszStream);
