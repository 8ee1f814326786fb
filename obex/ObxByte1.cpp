/*
 * Implements the byte helpers with one pattern: each function first checks its arguments through
 * CheckCopy or CheckRead (writers test only the output pointer), logs the text of the first bad
 * argument and returns E_INVALIDARG through LastHrSet; otherwise it copies or shifts bytes in a
 * fixed order and records S_OK the same way. Before touching the destination, the copy functions
 * compare the source byte count with the caller's capacity, doubled on whichever side is wide, and
 * then report the bytes written back through the capacity pointer.
 */
#include "obex/ObxByte1.h"

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstdint>
#include <cstring>

namespace {

// The texts of a copy's argument checks, in the order the checks run.
struct CopyTexts {
    // One message per argument, so each call logs at most one text.
    const char* pszSource;
    const char* pszDest;
    const char* pszCount;
    const char* pszSourceCount;
};

// A negative source count is refused outright: compared as it stands it would pass the capacity
// rule and become an enormous copy.
bool CheckCopy(const void* pvSource, const void* pvDest, const int* piCount, int iSource,
               const CopyTexts& texts) noexcept
{
    // The order of the chain decides which text is logged when several arguments are bad: a null
    // source is reported before a null destination. The count pointer is tested before any caller
    // reads through it.
    const char* pszInvalid = pvSource == nullptr ? texts.pszSource
                             : pvDest == nullptr ? texts.pszDest
                             : piCount == nullptr ? texts.pszCount
                             : iSource < 0       ? texts.pszSourceCount
                                                 : nullptr;
    if (pszInvalid != nullptr) {
        LogErrorDev("%s", pszInvalid);
        return false;
    }
    return true;
}

// A reader's texts: the source, then the destination.
bool CheckRead(const void* pvSource, const void* pvDest, const char* pszSource, const char* pszDest) noexcept
{
    // Only the first null pointer is reported, the source before the destination.
    if (pvSource == nullptr || pvDest == nullptr) {
        LogErrorDev("%s", pvSource == nullptr ? pszSource : pszDest);
        return false;
    }
    return true;
}

} // namespace

HRESULT ObxByte1MbToMb(const BYTE* in_pbyMb, int in_iMb, BYTE* out_pbyMb, int* inout_piMb) noexcept
{
    if (!CheckCopy(in_pbyMb, out_pbyMb, inout_piMb, in_iMb,
                   {"ObxByte1--ObxByte1MbToMb - Invalid in_pbyMb",
                    "ObxByte1--ObxByte1MbToMb - Invalid out_pbyMb",
                    "ObxByte1--ObxByte1MbToMb - Invalid inout_piMb",
                    "ObxByte1--ObxByte1MbToMb - Invalid in_iMb"}))
        return LastHrSet(E_INVALIDARG);
    // This runs only after CheckCopy has ruled out a null count pointer and a negative source
    // count. Copying 10 bytes into a capacity of 8 fails and leaves the 8 in place.
    if (in_iMb > *inout_piMb) {
        LogErrorDev("ObxByte1--ObxByte1MbToMb - in_iMb = %i > *inout_piMb = %i - Failed", in_iMb, *inout_piMb);
        return LastHrSet(E_INVALIDARG);
    }
    std::memcpy(out_pbyMb, in_pbyMb, static_cast<size_t>(in_iMb));
    *inout_piMb = in_iMb;
    return LastHrSet(S_OK);
}

HRESULT ObxByte1MbToWc(const BYTE* in_pbyMb, int in_iMb, BYTE* out_pbyWc, int* inout_piWc) noexcept
{
    if (!CheckCopy(in_pbyMb, out_pbyWc, inout_piWc, in_iMb,
                   {"ObxByte1--ObxByte1MbToWc - Invalid in_pbyMb",
                    "ObxByte1--ObxByte1MbToWc - Invalid out_pbyWc",
                    "ObxByte1--ObxByte1MbToWc - Invalid inout_piWc",
                    "ObxByte1--ObxByte1MbToWc - Invalid in_iMb"}))
        return LastHrSet(E_INVALIDARG);
    // Each source byte needs two destination bytes, so 5 bytes need a capacity of at least 10. The
    // doubling is done in 64 bits so that a large in_iMb cannot wrap around int and slip past the
    // comparison.
    if (2 * int64_t{in_iMb} > *inout_piWc) {
        LogErrorDev("ObxByte1--ObxByte1MbToWc - in_iMb = %i > *inout_piWc = %i - Failed", in_iMb, *inout_piWc);
        return LastHrSet(E_INVALIDARG);
    }
    // A byte 0x41 becomes the pair 0x41, 0x00, low byte first.
    for (int i = 0; i < in_iMb; ++i) {
        out_pbyWc[2 * i] = in_pbyMb[i];
        out_pbyWc[2 * i + 1] = 0;
    }
    *inout_piWc = 2 * in_iMb;
    return LastHrSet(S_OK);
}

HRESULT ObxByte1WcToMb(const BYTE* in_pbyWc, int in_iWc, BYTE* out_pbyMb, int* inout_piMb) noexcept
{
    if (!CheckCopy(in_pbyWc, out_pbyMb, inout_piMb, in_iWc,
                   {"ObxByte1--ObxByte1WcToMb - Invalid in_pbyWc",
                    "ObxByte1--ObxByte1WcToMb - Invalid out_pbyMb",
                    "ObxByte1--ObxByte1WcToMb - Invalid inout_piMb",
                    "ObxByte1--ObxByte1WcToMb - Invalid in_iWc"}))
        return LastHrSet(E_INVALIDARG);
    // The capacity is doubled in 64 bits for the same reason: the source is counted in wide bytes
    // and the destination in narrow ones.
    if (in_iWc > 2 * int64_t{*inout_piMb}) {
        LogErrorDev("ObxByte1--ObxByte1WcToMb - in_iWc = %i > *inout_piMb = %i - Failed", in_iWc, *inout_piMb);
        return LastHrSet(E_INVALIDARG);
    }
    // Rounding up also takes the byte of a trailing half unit. For example, 5 wide bytes give 3
    // narrow bytes from offsets 0, 2 and 4, which the check allows because 5 ≤ 2 × 3.
    const int iTaken = (in_iWc + 1) / 2;
    for (int i = 0; i < iTaken; ++i)
        out_pbyMb[i] = in_pbyWc[2 * i];
    *inout_piMb = iTaken;
    return LastHrSet(S_OK);
}

HRESULT ObxByte1WcToWc(const BYTE* in_pbyWc, int in_iWc, BYTE* out_pbyWc, int* inout_piWc) noexcept
{
    if (!CheckCopy(in_pbyWc, out_pbyWc, inout_piWc, in_iWc,
                   {"ObxByte1--ObxByte1WcToWc - Invalid in_pbyWc",
                    "ObxByte1--ObxByte1WcToWc - Invalid out_pbyWc",
                    "ObxByte1--ObxByte1WcToWc - Invalid inout_piWc",
                    "ObxByte1--ObxByte1WcToWc - Invalid in_iWc"}))
        return LastHrSet(E_INVALIDARG);
    if (in_iWc > *inout_piWc) {
        LogErrorDev("ObxByte1--ObxByte1WcToWc - in_iWc = %i > *inout_piWc = %i - Failed", in_iWc, *inout_piWc);
        return LastHrSet(E_INVALIDARG);
    }
    std::memcpy(out_pbyWc, in_pbyWc, static_cast<size_t>(in_iWc));
    *inout_piWc = in_iWc;
    return LastHrSet(S_OK);
}

HRESULT ObxByte1Read8(const BYTE* in_pby, BYTE* out_pby) noexcept
{
    if (!CheckRead(in_pby, out_pby, "ObxByte1--ObxByte1Read8 - Invalid in_pby",
                   "ObxByte1--ObxByte1Read8 - Invalid out_pby"))
        return LastHrSet(E_INVALIDARG);
    *out_pby = in_pby[0];
    return LastHrSet(S_OK);
}

// The first byte is the high one: the bytes 0x01, 0x02 give 0x0102, that is 258.
HRESULT ObxByte1Read16(const BYTE* in_pby, UINT* out_pu) noexcept
{
    if (!CheckRead(in_pby, out_pu, "ObxByte1--ObxByte1Read16 - Invalid in_pby",
                   "ObxByte1--ObxByte1Read16 - Invalid out_pu"))
        return LastHrSet(E_INVALIDARG);
    *out_pu = UINT{in_pby[0]} << 8 | in_pby[1];
    return LastHrSet(S_OK);
}

// The bytes 0x00, 0x00, 0x01, 0x00 give 256.
HRESULT ObxByte1Read32(const BYTE* in_pby, ULONG* out_pul) noexcept
{
    if (!CheckRead(in_pby, out_pul, "ObxByte1--ObxByte1Read32 - Invalid in_pby",
                   "ObxByte1--ObxByte1Read32 - Invalid out_pul"))
        return LastHrSet(E_INVALIDARG);
    *out_pul = ULONG{in_pby[0]} << 24 | ULONG{in_pby[1]} << 16 | ULONG{in_pby[2]} << 8 | in_pby[3];
    return LastHrSet(S_OK);
}

HRESULT ObxByte1Write8(BYTE in_by, BYTE* out_pby) noexcept
{
    if (out_pby == nullptr) {
        LogErrorDev("ObxByte1--ObxByte1Write8 - Invalid out_pby");
        return LastHrSet(E_INVALIDARG);
    }
    out_pby[0] = in_by;
    return LastHrSet(S_OK);
}

HRESULT ObxByte1Write16(int in_i, BYTE* out_pby) noexcept
{
    if (out_pby == nullptr) {
        LogErrorDev("ObxByte1--ObxByte1Write16 - Invalid out_pby");
        return LastHrSet(E_INVALIDARG);
    }
    // Converting to UINT first keeps the shifts defined for negative input. Only the low 16 bits
    // are written: -1 gives 0xFF, 0xFF and 0x12345 gives 0x23, 0x45.
    const UINT u = static_cast<UINT>(in_i);
    out_pby[0] = static_cast<BYTE>(u >> 8);
    out_pby[1] = static_cast<BYTE>(u);
    return LastHrSet(S_OK);
}

HRESULT ObxByte1Write32(LONG in_l, BYTE* out_pby) noexcept
{
    if (out_pby == nullptr) {
        LogErrorDev("ObxByte1--ObxByte1Write32 - Invalid out_pby");
        return LastHrSet(E_INVALIDARG);
    }
    // The loop shifts by 24, 16, 8 and 0, so the high byte comes first: 0x01020304 is written as
    // 01 02 03 04.
    const ULONG ul = static_cast<ULONG>(in_l);
    for (int i = 0; i < 4; ++i)
        out_pby[i] = static_cast<BYTE>(ul >> (24 - 8 * i));
    return LastHrSet(S_OK);
}
