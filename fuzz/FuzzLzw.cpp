// Fuzzes the LZW decoder: the first three bytes choose the width, rows and bits per sample, the
// rest is one strip.
#include "common/LogClient.h"
#include "common/KStream.h"
#include "formatters/KTIFUtil.h"
#include "formatters/UnpackLZW.h"
#include "FuzzSupport.h"

#include <vector>

ORV_LOG_MODULE_TEXT("FUZZLZW");

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    if (cbData < 3)
        return 0;
    TifInfo info{};
    info.dwImageWidth = 1 + pbyData[0] * 7u;
    info.dwBitsPerSample = (pbyData[2] & 3) == 0 ? 1 : (pbyData[2] & 3) == 1 ? 4 : 8;
    info.dwFillOrder = (pbyData[2] & 4) != 0 ? 2 : 1;
    const DWORD dwRows = 1 + pbyData[1];
    const DWORD cbRow = static_cast<DWORD>(LzwRowBytes(info));
    std::vector<BYTE> abyStrip(pbyData + 3, pbyData + cbData);
    CKStream stream(INVALID_HANDLE_VALUE, abyStrip.data(), static_cast<DWORD>(abyStrip.size()));
    std::vector<BYTE> abyRows(static_cast<size_t>(cbRow) * dwRows);
    UnpackLZW(&info, abyRows.data(), 0, static_cast<DWORD>(abyStrip.size()), &stream, dwRows, cbRow);
    return 0;
}
