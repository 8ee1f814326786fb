/*
 * Rebuilds a page's picture from the image parts read out of the document, and shrinks a large
 * picture for recognition. PageImageDecode sends each part to the decoder of its coding: group 4
 * through the strip decoder into packed bits, JPEG through Leptonica's reader, plain samples as
 * they stand. Packed bits become a 1-bit Pix and grey samples an 8-bit one, and several parts are
 * stacked top first into one picture as tall as all of them. Data that does not decode throws
 * COcrFailure (Unreadable); a picture that cannot be allocated throws std::bad_alloc.
 */
#include "ocr/PageImage.h"

#include "common/KStream.h"
#include "formatters/StripDecode.h"
#include "ocr/OcrFailure.h"

#include <allheaders.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr DWORD TIFF_COMPRESSION_GROUP_FOUR = 4;
constexpr DWORD TIFF_WHITE_IS_ZERO = 0;

[[noreturn]] void Refuse(const std::string& strWhy)
{
    throw COcrFailure(EOcrError::Unreadable, strWhy);
}

// A null picture from pixCreate is taken as a lack of memory, so no caller ever holds a null
// picture.
CUniquePix NewPix(DWORD dwWidth, DWORD dwHeight, int iDepth)
{
    CUniquePix pPix(pixCreate(static_cast<l_int32>(dwWidth), static_cast<l_int32>(dwHeight), iDepth));
    if (!pPix)
        throw std::bad_alloc();
    return pPix;
}

// Rows of 1-bit pixels, packed first pixel high, in a 1-bit picture (1 black).
CUniquePix BitsToPix(const BYTE* pbyRows, DWORD dwWidth, DWORD dwHeight, bool bOneIsBlack)
{
    CUniquePix pPix = NewPix(dwWidth, dwHeight, 1);
    // Source rows are whole bytes (a width of 10 takes 2), while Leptonica pads each line to whole
    // 32-bit words, so each row is copied to the start of its own line.
    const size_t cbRow = (size_t{dwWidth} + 7) / 8;
    l_uint32* const pdwData = pixGetData(pPix.get());
    const auto nWordsPerLine = static_cast<size_t>(pixGetWpl(pPix.get()));
    for (DWORD y = 0; y < dwHeight; ++y)
        std::memcpy(pdwData + y * nWordsPerLine, pbyRows + y * cbRow, cbRow);
    pixEndianByteSwap(pPix.get());   // Leptonica's words hold their first pixel in the high bits
    if (!bOneIsBlack)
        pixInvert(pPix.get(), pPix.get());
    // Clears the bits past each row's last pixel, which the copy or the inversion may have set.
    pixSetPadBits(pPix.get(), 0);
    return pPix;
}

// Grey samples of 2, 4 or 8 bits in an 8-bit picture (0 black).
CUniquePix GreyToPix(const BYTE* pbyRows, DWORD dwWidth, DWORD dwHeight, DWORD dwBits, bool bInverted)
{
    CUniquePix pPix = NewPix(dwWidth, dwHeight, 8);
    const size_t cbRow = (size_t{dwWidth} * dwBits + 7) / 8;
    const DWORD dwMax = (1u << dwBits) - 1;
    l_uint32* const pdwData = pixGetData(pPix.get());
    const auto nWordsPerLine = static_cast<size_t>(pixGetWpl(pPix.get()));
    for (DWORD y = 0; y < dwHeight; ++y) {
        const BYTE* const pbyRow = pbyRows + y * cbRow;
        l_uint32* const pdwLine = pdwData + y * nWordsPerLine;
        for (DWORD x = 0; x < dwWidth; ++x) {
            const DWORD dwBit = x * dwBits;
            // The sample's bits, counted from the byte's high end: at 2 bits, pixel 5 begins at
            // bit 10, in byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
            const DWORD dwSample = (pbyRow[dwBit / 8] >> (8 - dwBits - dwBit % 8)) & dwMax;
            // Spread over 0 to 255: the 2-bit sample 2 gives 2 * 255 / 3 = 170, and the largest
            // sample gives 255.
            const DWORD dwGrey = dwSample * 255 / dwMax;
            SET_DATA_BYTE(pdwLine, x, bInverted ? 255 - dwGrey : dwGrey);
        }
    }
    return pPix;
}

// The PDF filter gives a group 4 image's black runs as 0; libtiff gives them as 1.
CUniquePix DecodeGroupFour(const PageImagePart& part)
{
    std::vector<BYTE> abyData(part.strData.begin(), part.strData.end());
    CKStream stream(INVALID_HANDLE_VALUE, abyData.data(), static_cast<DWORD>(abyData.size()));
    const StripImage image{part.dwWidth, part.dwHeight, 1, TIFF_COMPRESSION_GROUP_FOUR, TIFF_WHITE_IS_ZERO,
                           false, 0, 0, 0, part.dwHeight, {0}, {static_cast<DWORD>(abyData.size())}, 0, 0};
    std::vector<BYTE> abyRows;
    const std::string strFault = StripDecodeFault(stream, image, &abyRows);
    if (!strFault.empty())
        Refuse("a group 4 image does not decode: " + strFault);
    // With Decode [1 0] the sample 1 is black in the PDF, so libtiff's 1 is white and the picture
    // is inverted.
    return BitsToPix(abyRows.data(), part.dwWidth, part.dwHeight, !part.bInverted);
}

CUniquePix DecodeJpeg(const PageImagePart& part)
{
    l_int32 nWarnings = 0;
    CUniquePix pPix(pixReadMemJpeg(reinterpret_cast<const l_uint8*>(part.strData.data()), part.strData.size(), 0, 1,
                                   &nWarnings, 0));
    // A warning means damaged data, which a reader shows damaged: not guessed at.
    if (!pPix || nWarnings != 0 || pixGetDepth(pPix.get()) != 8 || pixGetColormap(pPix.get()) != nullptr ||
        pixGetWidth(pPix.get()) != static_cast<l_int32>(part.dwWidth) ||
        pixGetHeight(pPix.get()) != static_cast<l_int32>(part.dwHeight))
        Refuse("a JPEG image does not decode to its grey rows");
    // JPEG grey is already 0 black; only Decode [1 0] flips it.
    if (part.bInverted)
        pixInvert(pPix.get(), pPix.get());
    return pPix;
}

CUniquePix DecodeSamples(const PageImagePart& part)
{
    const size_t cbRow = (size_t{part.dwWidth} * part.dwBitsPerSample + 7) / 8;
    // More bytes than the rows take are allowed and the rest ignored; fewer are refused before any
    // row is read: 1000 pixels at 1 bit take 125 bytes a row, so 800 rows need 100000.
    if (part.strData.size() < cbRow * part.dwHeight)
        Refuse("an image holds fewer bytes than its rows");
    const auto* pbyRows = reinterpret_cast<const BYTE*>(part.strData.data());
    if (part.dwBitsPerSample == 1)
        return BitsToPix(pbyRows, part.dwWidth, part.dwHeight, part.bInverted);
    return GreyToPix(pbyRows, part.dwWidth, part.dwHeight, part.dwBitsPerSample, part.bInverted);
}

CUniquePix DecodePart(const PageImagePart& part)
{
    if (part.strData.empty())
        Refuse("an image has no data");
    switch (part.eCoding) {
    case EImageCoding::GroupFour: return DecodeGroupFour(part);
    case EImageCoding::Jpeg: return DecodeJpeg(part);
    case EImageCoding::Samples: break;
    }
    // Plain samples, and any coding the switch does not name, go here.
    return DecodeSamples(part);
}

} // namespace

void CPixDeleter::operator()(Pix* pPix) const
{
    pixDestroy(&pPix);
}

CUniquePix PageImageDecode(const std::vector<PageImagePart>& aParts)
{
    if (aParts.empty())
        Refuse("a page has no image");
    // A single part is the page itself.
    if (aParts.size() == 1)
        return DecodePart(aParts[0]);
    DWORD dwHeight = 0;
    for (const PageImagePart& part : aParts)
        dwHeight += part.dwHeight;
    CUniquePix pPage;
    DWORD y = 0;
    for (const PageImagePart& part : aParts) {
        const CUniquePix pPart = DecodePart(part);
        // The page's picture takes the first part's width and depth, and each later part must
        // match them. Parts of 1000 and 754 rows give 1754 rows, the second copied from row 1000.
        if (!pPage)
            pPage = NewPix(part.dwWidth, dwHeight, pixGetDepth(pPart.get()));
        if (pixGetDepth(pPart.get()) != pixGetDepth(pPage.get()) || part.dwWidth != aParts[0].dwWidth)
            Refuse("the images of a page differ in width or depth");
        pixRasterop(pPage.get(), 0, static_cast<l_int32>(y), static_cast<l_int32>(part.dwWidth),
                    static_cast<l_int32>(part.dwHeight), PIX_SRC, pPart.get(), 0, 0);
        y += part.dwHeight;
    }
    return pPage;
}

double PageImageRecognitionScale(DWORD dwWidth, DWORD dwHeight)
{
    const double dPixels = static_cast<double>(dwWidth) * dwHeight;
    // The root, since the factor shrinks both sides: 8000 by 8000 pixels (64 million) give sqrt(16
    // / 64) = 0.5, or 4000 by 4000.
    return dPixels > MAX_RECOGNITION_PIXELS ? std::sqrt(MAX_RECOGNITION_PIXELS / dPixels) : 1.0;
}

CUniquePix PageImageReduce(Pix* pPix, double dScale)
{
    const auto fScale = static_cast<l_float32>(dScale);
    // A 1-bit picture is averaged into grey by pixScaleToGray, a grey one by area mapping; a null
    // result is taken as a lack of memory.
    CUniquePix pReduced(pixGetDepth(pPix) == 1 ? pixScaleToGray(pPix, fScale) : pixScaleAreaMap(pPix, fScale, fScale));
    if (!pReduced)
        throw std::bad_alloc();
    return pReduced;
}
