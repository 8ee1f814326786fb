// A page's image rebuilt from the images our PDF writer drew on it, as Tesseract takes it: a
// Leptonica picture of 1 bit (1 black) or 8 bits (0 black), as the page shows it. The decoders are
// the project's and the libraries': group 4 through libtiff (the formatters' strip decoder), JPEG
// through Leptonica's reader (libjpeg), Flate by libqpdf before the bytes come here.
#pragma once

#include <orv/platform/Types.h>

#include <memory>
#include <string>
#include <vector>

struct Pix;

enum class EImageCoding {
    Samples,     // the samples themselves, rows packed, first pixel in the high bits
    GroupFour,   // CCITT group 4 as the PDF filter takes it (K -1, black is 0)
    Jpeg,        // one baseline JPEG stream of one grey component
};

// One image the page draws: a band of the page's rows, the page's full width.
struct PageImagePart {
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    DWORD dwBitsPerSample = 1;   // 1, 2, 4 or 8; group 4 1, JPEG 8
    EImageCoding eCoding = EImageCoding::Samples;
    bool bInverted = false;      // Decode [1 0]: the sample 0 shows white
    std::string strData;
};

struct CPixDeleter {
    void operator()(Pix* pPix) const;
};
using CUniquePix = std::unique_ptr<Pix, CPixDeleter>;

// The most pixels a page image is recognised with. Tesseract's memory grows with the pixels (a grey
// copy of the page, its outlines); a page beyond it (A3 at 600 dpi in black and white, which our
// PDF writer takes) is recognised at a lower resolution, its words' boxes scaled back. A4 at
// 400 dpi still fits, and a reduced page keeps more than 250 dpi up to A3 at 600 dpi.
constexpr double MAX_RECOGNITION_PIXELS = 16.0 * 1000 * 1000;

// The page's picture: the parts one under the other, top first (all of one width, and all 1 bit or
// all grey). Throws COcrFailure (Unreadable) for data that does not decode to the part's rows.
CUniquePix PageImageDecode(const std::vector<PageImagePart>& aParts);

// The factor by which a picture of these pixels is scaled for recognition: 1, or less than 1 for
// one of more than MAX_RECOGNITION_PIXELS.
double PageImageRecognitionScale(DWORD dwWidth, DWORD dwHeight);

// The picture scaled by dScale (less than 1), in grey (8 bits, 0 black): black and white pixels
// averaged, so that thin strokes survive.
CUniquePix PageImageReduce(Pix* pPix, double dScale);
