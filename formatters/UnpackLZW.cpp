#include "formatters/UnpackLZW.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/KTIFUtil.h"
#include "formatters/KTIFUtilInt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr DWORD CODE_CLEAR = 256;
constexpr DWORD CODE_EOI = 257;
constexpr DWORD CODE_FIRST_FREE = 258;
constexpr DWORD CODE_MAX = 4095;           // 12 bits
constexpr ULONGLONG MAX_OUTPUT = 0xFFFFFFFF;   // places in the output are 32-bit

void Fail(const char* pszText, HRESULT hr = HR_INVALID_DATA)
{
    LogErrorDev("UnpackLZW: %s", pszText);
    ThrowHr(hr);
}

// A string of the table is a copy of output written before: every entry is the previous code's
// string and the first byte of the next, which the output holds side by side. So the table keeps
// where each string lies in the output, and a code is decoded by one copy, never by walking a
// chain of prefixes byte by byte.
struct CEntry {
    DWORD dwPlace;   // of the string in the output
    DWORD cb;
};

// Copies cb bytes to pbyTo from earlier output. The source may run into the destination (the code
// about to be added repeats the previous string and its first byte): then byte by byte, so that
// each byte is copied after it was written.
inline void CopyString(BYTE* pbyTo, const BYTE* pbyFrom, size_t cb)
{
    if (cb > 8 && pbyFrom + cb <= pbyTo) {
        std::memcpy(pbyTo, pbyFrom, cb);
        return;
    }
    for (size_t i = 0; i < cb; ++i)
        pbyTo[i] = pbyFrom[i];
}

// Fills cbOut bytes at pbyOut with the strip's codes (cbCodes bytes); fewer when EOI ends the
// strip first. All that changes is held in locals, so that the compiler keeps it in registers:
// the bytes written could alias anything in memory.
void Decode(const BYTE* pbyCodes, DWORD cbCodes, BYTE* pbyOut, size_t cbOut)
{
    // The codes, most significant bit first: the next bits stand at the top of ullWindow, which
    // is refilled 8 bytes at a time, zeros past the strip's end; a code that takes bits from
    // there is refused, as the codes ran out before EOI.
    size_t iNext = 0;   // the next byte to go into the window
    ULONGLONG ullWindow = 0;
    DWORD cBits = 0;    // valid bits at the window's top
    const auto fnTake = [&](DWORD dwWidth) {
        if (cBits < dwWidth) {
            ULONGLONG ull = 0;   // the next 8 bytes in the order they lie
            if (iNext + sizeof ull <= cbCodes)
                std::memcpy(&ull, pbyCodes + iNext, sizeof ull);
            else if (iNext < cbCodes)
                std::memcpy(&ull, pbyCodes + iNext, cbCodes - iNext);
            ullWindow |= __builtin_bswap64(ull) >> cBits;
            iNext += (63 - cBits) >> 3;
            cBits |= 56;
        }
        const DWORD dwCode = static_cast<DWORD>(ullWindow >> (64 - dwWidth));
        ullWindow <<= dwWidth;
        cBits -= dwWidth;
        if (iNext > cbCodes && ULONGLONG{iNext} * 8 - cBits > ULONGLONG{cbCodes} * 8)
            Fail("strip ends before EOI");
        return dwCode;
    };

    std::unique_ptr<CEntry[]> aEntries(new CEntry[CODE_MAX + 1]);
    DWORD dwCode = fnTake(9);
    if (dwCode == CODE_EOI)
        return;
    if (dwCode != CODE_CLEAR)
        Fail("strip does not begin with Clear");
    size_t iOut = 0;
    DWORD dwNextCode = CODE_FIRST_FREE;
    DWORD dwWidth = 9;
    size_t iPrevious = 0;    // where the previous code's string lies ...
    DWORD cbPrevious = 0;    // ... and its length
    while (iOut < cbOut) {
        if (dwCode == CODE_CLEAR) {
            dwNextCode = CODE_FIRST_FREE;
            dwWidth = 9;
            do {
                dwCode = fnTake(dwWidth);
            } while (dwCode == CODE_CLEAR);
            if (dwCode == CODE_EOI)
                return;
            if (dwCode > 255)
                Fail("code beyond the table after Clear");
            pbyOut[iOut] = static_cast<BYTE>(dwCode);
            iPrevious = iOut++;
            cbPrevious = 1;
        } else {
            if (dwCode == CODE_EOI)
                return;
            if (dwCode > dwNextCode)
                Fail("code beyond the next table entry");
            if (dwNextCode > CODE_MAX)
                Fail("code table overflow");
            aEntries[dwNextCode] = {static_cast<DWORD>(iPrevious), cbPrevious + 1};
            // 9 bits while the next code to be assigned is at most 510, then 10, 11 and 12 (the
            // early change of TIFF).
            ++dwNextCode;
            if (dwNextCode == 511 || dwNextCode == 1023 || dwNextCode == 2047)
                ++dwWidth;
            iPrevious = iOut;
            if (dwCode < CODE_CLEAR) {
                pbyOut[iOut++] = static_cast<BYTE>(dwCode);
                cbPrevious = 1;
            } else {
                const CEntry entry = aEntries[dwCode];
                const size_t cb = std::min<size_t>(entry.cb, cbOut - iOut);   // the rows end within it
                CopyString(pbyOut + iOut, pbyOut + entry.dwPlace, cb);
                iOut += cb;
                cbPrevious = entry.cb;
            }
        }
        if (iOut < cbOut)
            dwCode = fnTake(dwWidth);
    }
}

} // namespace

ULONGLONG LzwRowBytes(const TifInfo& info)
{
    return (ULONGLONG{info.dwImageWidth} * info.dwBitsPerSample + 7) / 8;
}

HRESULT UnpackLZW(const TifInfo* pTifInfo, BYTE* pbyStrip, DWORD dwStripOffset, DWORD dwStripByteCount,
                  CKStream* pStreamIn, DWORD dwRows, DWORD dwRowStride) noexcept
{
    try {
        if (pTifInfo == nullptr || pbyStrip == nullptr || pStreamIn == nullptr)
            Fail("Invalid argument", E_INVALIDARG);
        const DWORD dwBits = pTifInfo->dwBitsPerSample;
        if (dwBits != 1 && dwBits != 4 && dwBits != 8)
            Fail("Invalid BitsPerSample", E_INVALIDARG);
        const ULONGLONG cbRow = LzwRowBytes(*pTifInfo);
        if (cbRow != dwRowStride || cbRow * dwRows > MAX_OUTPUT)
            Fail("Invalid row stride", E_INVALIDARG);
        if (pStreamIn->SetPointer(static_cast<LONG>(dwStripOffset), CKStream::FROM_BEGIN) !=
            static_cast<LONG>(dwStripOffset))
            Fail("Could not SetPointer() to beginning", ORVERR1_HR_FAILED);
        std::vector<BYTE> abyCopy;
        const BYTE* pbyCodes = nullptr;
        const HRESULT hr =
            BytesAt(*pStreamIn, dwStripOffset, dwStripByteCount, pTifInfo->dwFillOrder == 2, abyCopy, &pbyCodes);
        if (FAILED(hr)) {
            LogErrorDev("UnpackLZW: ReadCode: Could not Read() at beginning");
            ThrowHr(hr);
        }
        Decode(pbyCodes, dwStripByteCount, pbyStrip, static_cast<size_t>(cbRow * dwRows));
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (const std::bad_alloc&) {
        LogErrorDev("UnpackLZW: Could not AllocPointer() for string buffer");
        return LastHrSet(E_OUTOFMEMORY);
    } catch (...) {
        LogErrorDev("UnpackLZW: Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}
