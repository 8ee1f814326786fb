// Output layout, in file order (lines end with CR; the binary comment line, "stream" and the
// cross-reference entries with CR LF, so that every entry is 20 bytes):
//   "%PDF-1.1", "%" and four bytes above 127 (the file is binary)
//   1 catalog
//   per page: page object, content stream, per image the image XObject and its length object
//   2 page tree, the information dictionary, "xref", "trailer", "startxref", "%%EOF"
#include "formatters/Kes2PDF.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "formatters/PageIfds.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>

namespace {

constexpr DWORD CATALOG_OBJECT = 1;
constexpr DWORD PAGES_OBJECT = 2;
constexpr DWORD FIRST_PAGE_OBJECT = 3;
constexpr size_t TEXT_BUFFER = 256;          // one piece of text
constexpr double MAX_PAGE_SIDE = 0x7FFFFFFF;  // points; the file's numbers are 32-bit

// The text vsnprintf made of one piece; a piece longer than the buffer is our own fault.
std::string Fitted(const char* psz, int cch)
{
    if (cch < 0 || static_cast<size_t>(cch) >= TEXT_BUFFER) {
        LogErrorDev("CKes2PDF::PdfPrintf - text does not fit");
        ThrowHr(E_UNEXPECTED);
    }
    return std::string(psz, static_cast<size_t>(cch));
}

std::string Format(const char* pszFormat, ...) ORV_PRINTF(1, 2);
std::string Format(const char* pszFormat, ...)
{
    char sz[TEXT_BUFFER];
    va_list args;
    va_start(args, pszFormat);
    const int cch = vsnprintf(sz, sizeof sz, pszFormat, args);
    va_end(args);
    return Fitted(sz, cch);
}

// A side of the page in points: pixels at the resolution, cut to a whole number, plus one.
DWORD PageSide(DWORD dwPixels, double dDotsPerInch)
{
    const double dPoints = std::floor(dwPixels / dDotsPerInch * 72) + 1;
    if (dPoints > MAX_PAGE_SIDE) {
        LogErrorDev("CKes2PDF::PDFWritePage - Invalid data in TIFF, the page is too large");
        ThrowHr(HR_INVALID_DATA);
    }
    return static_cast<DWORD>(dPoints);
}

// TIFF's default for a missing BitsPerSample.
DWORD BitsOf(const TifInfo& info)
{
    return info.dwBitsPerSample == 0 ? 1 : info.dwBitsPerSample;
}

// The images a grey PDF image can show as TIFF readers show them: their tags passed
// CKTIFUtil::CheckImage, so they are grey, one sample per pixel.
bool IsWritable(const TifInfo& info)
{
    const DWORD dwBits = BitsOf(info);
    switch (info.dwCompression) {
    case TIFF_COMPRESSION_NONE: return dwBits == 1 || dwBits == 2 || dwBits == 4 || dwBits == 8;
    case TIFF_COMPRESSION_G4: return dwBits == 1;
    case TIFF_COMPRESSION_LZW: return dwBits == 1 || dwBits == 4 || dwBits == 8;
    case TIFF_COMPRESSION_OJPEG: return dwBits == 8;
    default: return false;   // other codings would be shown as raw pixels
    }
}

// Refuses an image that a grey PDF image cannot show; whether its samples must be inverted: the
// group 4 filter gives white runs as 1, the other data have black at 0, while the TIFF's
// Photometric says which of its sample values is white.
bool CheckShowable(const TifInfo& info)
{
    if (!IsWritable(info)) {
        LogErrorDev("CKes2PDF::PDFWritePage - Invalid data in TIFF, compression %lu, %lu x %lu, %lu bits, "
                    "%lu samples, photometric %lu cannot be written",
                    UL(info.dwCompression), UL(info.dwImageWidth), UL(info.dwImageLength), UL(info.dwBitsPerSample),
                    UL(info.dwSamplesPerPixel), UL(info.dwPhotometricInterpretation));
        ThrowHr(HR_INVALID_DATA);
    }
    return info.dwCompression == TIFF_COMPRESSION_G4 ? info.dwPhotometricInterpretation == 1
                                                     : info.dwPhotometricInterpretation == 0;
}

// The image XObjects of one IFD. Group 4 and JPEG strips are separate codings that cannot be
// joined into one stream: each strip becomes an image of its rows. Other images are one image.
// The image passed CheckImage, so there is a strip for every RowsPerStrip rows.
std::vector<TifInfo> ImagesOf(const TifInfo& info)
{
    if (info.dwCompression != TIFF_COMPRESSION_G4 && info.dwCompression != TIFF_COMPRESSION_OJPEG) {
        std::vector<TifInfo> aImages{info};
        aImages[0].dwBitsPerSample = BitsOf(info);
        return aImages;
    }
    const DWORD dwRowsPerStrip =
        info.dwRowsPerStrip == 0 || info.dwRowsPerStrip > info.dwImageLength ? info.dwImageLength : info.dwRowsPerStrip;
    const DWORD dwStrips = static_cast<DWORD>((ULONGLONG{info.dwImageLength} + dwRowsPerStrip - 1) / dwRowsPerStrip);
    std::vector<TifInfo> aImages(dwStrips);
    for (DWORD i = 0; i < dwStrips; ++i) {
        TifInfo& strip = aImages[i];
        strip.dwImageWidth = info.dwImageWidth;
        strip.dwImageLength = std::min(dwRowsPerStrip, info.dwImageLength - i * dwRowsPerStrip);
        strip.dwRowsPerStrip = strip.dwImageLength;
        strip.dwBitsPerSample = BitsOf(info);
        strip.dwCompression = info.dwCompression;
        strip.dwPhotometricInterpretation = info.dwPhotometricInterpretation;
        strip.dwFillOrder = info.dwFillOrder;
        strip.dwStripOffsetsCount = 1;
        strip.dwStripOffsetsValue = info.StripOffset(i);
        strip.dwStripByteCountsCount = 1;
        strip.dwStripByteCountsValue = info.StripByteCount(i);
    }
    return aImages;
}

// dwPoints x dwRows / dwImageLength with four decimals, written without the locale's help so
// that the decimal point stays a point in any host.
std::string Points(DWORD dwPoints, DWORD dwRows, DWORD dwImageLength)
{
    const auto ull = static_cast<unsigned long long>(std::llround(static_cast<double>(dwPoints) * 10000.0 * dwRows / dwImageLength));
    return Format("%llu.%04llu", ull / 10000, ull % 10000);
}

// The content stream: the image scaled to the page; strip images each scaled to their rows and
// placed one under the other from the top.
std::string DrawingText(DWORD dwWidth, DWORD dwHeight, DWORD dwFirstImage, const std::vector<TifInfo>& aImages)
{
    if (aImages.size() == 1)
        return Format("%lu 0 0 %lu 0 0 cm \n/Im%.3lu Do", UL(dwWidth), UL(dwHeight), UL(dwFirstImage));
    DWORD dwImageLength = 0;
    for (const TifInfo& image : aImages)
        dwImageLength += image.dwImageLength;
    std::string str;
    DWORD dwRowsBelow = dwImageLength;
    for (size_t i = 0; i < aImages.size(); ++i) {
        const DWORD dwRows = aImages[i].dwImageLength;
        dwRowsBelow -= dwRows;
        str += Format("q %lu 0 0 %s 0 %s cm \n/Im%.3lu Do Q \n", UL(dwWidth),
                      Points(dwHeight, dwRows, dwImageLength).c_str(),
                      Points(dwHeight, dwRowsBelow, dwImageLength).c_str(),
                      UL(static_cast<DWORD>(dwFirstImage + 2 * i)));
    }
    return str;
}

} // namespace

CKes2PDF::CKes2PDF() noexcept = default;

CKes2PDF::~CKes2PDF() = default;

HRESULT CKes2PDF::BeginDoc(const DocInfo* pDocInfo) noexcept
{
    try {
        if (pDocInfo == nullptr || pDocInfo->hFile == nullptr || pDocInfo->hFile == INVALID_HANDLE_VALUE ||
            pDocInfo->dwTotalBytes == 0) {
            LogErrorDev("CKes2PDF::BeginDoc - Invalid initialization of DocInfo struct");
            ThrowHr(E_INVALIDARG);
        }
        m_pStreamOut.reset(new (std::nothrow) CKStream(pDocInfo->hFile, nullptr, pDocInfo->dwTotalBytes));
        if (!m_pStreamOut) {
            LogErrorDev("CKes2PDF::BeginDoc - Unable to new CKStream");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        m_dwPageCount = 0;
        m_dwNextObject = 1;
        m_adwObjectOffsets.clear();
        m_adwPageObjects.clear();
        m_hrPageFailed = S_OK;
        try {
            PdfPrintf("%%PDF-1.1\r");
            PdfPrintf("%%\xE2\xE3\xCF\xD3\r\n");
            StartNextObject();
            PdfPrintf("<< /Type /Catalog /Pages %lu 0 R >>\r", UL(PAGES_OBJECT));
            PdfPrintf("endobj\r");
            m_dwNextObject = FIRST_PAGE_OBJECT;   // the page tree's number is kept for EndDoc
        } catch (const CHrError&) {
            m_pStreamOut.reset();
            throw;
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        m_pStreamOut.reset();
        LogErrorDev("CKes2PDF::BeginDoc - Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT CKes2PDF::NewPage(const PageInfo* pPageInfo) noexcept
{
    return WriteReceivedPage("CKes2PDF", pPageInfo, m_pStreamOut.get(), m_pStreamIn, m_tifInfo, m_hrPageFailed,
                             [&](CKTIFUtil& tifUtil, CIfdChain&) {
                                 const HRESULT hr = PDFWritePage(tifUtil);
                                 if (FAILED(hr)) {
                                     LogErrorDev("CKes2PDF::NewPage - PDFWritePage failed");
                                     ThrowHr(hr);
                                 }
                                 ++m_dwPageCount;
                             });
}

HRESULT CKes2PDF::PDFWritePage(CKTIFUtil& tifUtil) noexcept
{
    return RunHr("CKes2PDF::PDFWritePage - Unexpected Exception - Failed", [&] {
        const TifInfo& info = m_tifInfo;
        // Everything is checked before the first object, so that a refused page writes nothing.
        if (!(info.dXResolution > 0) || !(info.dYResolution > 0)) {
            LogErrorDev("CKes2PDF::PDFWritePage - Invalid data in TIFF");
            ThrowHr(HR_INVALID_DATA);
        }
        // LZW strips are decoded as they are written: a bad one fails the page there.
        ThrowIfFailed(tifUtil.CheckImage(m_pStreamIn.get(), &info, CKTIFUtil::EReader::Pdf,
                                         "CKes2PDF::PDFWritePage"));
        const bool bInverted = CheckShowable(info);
        const DWORD dwWidth = PageSide(info.dwImageWidth, info.dXResolution);
        const DWORD dwHeight = PageSide(info.dwImageLength, info.dYResolution);
        const std::vector<TifInfo> aImages = ImagesOf(info);

        const DWORD dwPageObject = StartNextObject();
        const DWORD dwContentObject = dwPageObject + 1;
        const DWORD dwFirstImage = dwPageObject + 2;   // then every second number: image, length, image ...
        PdfPrintf("<< /Type /Page /Parent %lu 0 R \r", UL(PAGES_OBJECT));
        PdfPrintf("/MediaBox [ 0 0 %lu %lu ] \r", UL(dwWidth), UL(dwHeight));
        PdfPrintf("/Contents %lu 0 R \r", UL(dwContentObject));
        PdfPrintf("/Resources << /ProcSet [ /PDF /ImageB /ImageC /ImageI ] \r");
        std::string strXObjects = "/XObject << ";
        for (size_t i = 0; i < aImages.size(); ++i) {
            const DWORD dwImage = dwFirstImage + 2 * static_cast<DWORD>(i);
            strXObjects += Format("/Im%.3lu %lu 0 R ", UL(dwImage), UL(dwImage));
        }
        WriteText(strXObjects + ">> >> >> \r");
        PdfPrintf("endobj\r");

        const std::string strDrawing = DrawingText(dwWidth, dwHeight, dwFirstImage, aImages);
        StartNextObject();
        PdfPrintf("<< /Length %lu >> stream\r\n", static_cast<unsigned long>(strDrawing.size()));
        WriteText(strDrawing);
        PdfPrintf("\rendstream\r");
        PdfPrintf("endobj\r");

        for (const TifInfo& image : aImages)
            WriteImage(tifUtil, image, bInverted);
        m_adwPageObjects.push_back(dwPageObject);
        return LastHrSet(S_OK);
    });
}

void CKes2PDF::WriteImage(CKTIFUtil& tifUtil, const TifInfo& image, bool bInverted)
{
    const DWORD dwImageObject = StartNextObject();
    PdfPrintf("<< /Type /XObject /Subtype /Image /Name /Im%.3lu\r", UL(dwImageObject));
    switch (image.dwCompression) {
    case TIFF_COMPRESSION_G4:
        PdfPrintf("/Filter /CCITTFaxDecode \r");
        PdfPrintf("/DecodeParms << /K -1 /Columns %lu >> \r", UL(image.dwImageWidth));
        break;
    case TIFF_COMPRESSION_LZW: PdfPrintf("/Filter /FlateDecode \r"); break;
    case TIFF_COMPRESSION_OJPEG: PdfPrintf("/Filter /DCTDecode \r"); break;
    default: break;
    }
    PdfPrintf("/Width %lu /Height %lu\r", UL(image.dwImageWidth), UL(image.dwImageLength));
    PdfPrintf("/BitsPerComponent %lu\r", UL(image.dwBitsPerSample));
    PdfPrintf("/ColorSpace /DeviceGray\r");
    if (bInverted)
        PdfPrintf("/Decode [ 1 0 ]\r");
    PdfPrintf("/Length %lu 0 R >> stream\r\n", UL(dwImageObject + 1));
    DWORD cbImage = 0;
    const HRESULT hr = tifUtil.XferImage(m_pStreamIn.get(), m_pStreamOut.get(), &image, &cbImage,
                                         image.dwCompression == TIFF_COMPRESSION_LZW
                                             ? CKTIFUtil::XFER_LZW_TO_FLATE
                                             : CKTIFUtil::XFER_COPY_BACK_TO_BACK);
    if (FAILED(hr)) {
        LogErrorDev("CKes2PDF::PDFWritePage - XferImage failed");
        ThrowHr(hr);
    }
    PdfPrintf("\rendstream\r");
    PdfPrintf("endobj\r");
    StartNextObject();
    PdfPrintf("%lu \r", UL(cbImage));
    PdfPrintf("endobj\r");
}

HRESULT CKes2PDF::EndDoc(DWORD* out_pdwFileSize) noexcept
{
    return RunHr("CKes2PDF::EndDoc - Unexpected Exception - Failed", [&] {
        if (out_pdwFileSize == nullptr) {
            // Kept: the log text as spelled ("paramter"), which readers of the logs search for.
            LogErrorDev("CKes2PDF::EndDoc - Invalid input paramter");
            ThrowHr(E_INVALIDARG);
        }
        if (!m_pStreamOut) {
            LogErrorDev("CKes2PDF::EndDoc - Invalid initialization of m_pStreamOut");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // The document ends here, complete or not: the output stream goes whatever follows.
        struct CReleaseOnExit {
            std::unique_ptr<CKStream>& pStream;
            ~CReleaseOnExit() { pStream.reset(); }
        } releaseOnExit{m_pStreamOut};
        if (m_dwPageCount == 0) {   // a page tree without pages is no document
            LogErrorDev("CKes2PDF::EndDoc - No page written");
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        if (FAILED(m_hrPageFailed)) {
            LogErrorDev("CKes2PDF::EndDoc - A page failed = %lXh", UL(static_cast<DWORD>(m_hrPageFailed)));
            ThrowHr(m_hrPageFailed);
        }
        WriteTrailer();
        ThrowIfFailed(m_pStreamOut->Flush());
        *out_pdwFileSize = Place();
        return LastHrSet(S_OK);
    });
}

void CKes2PDF::WriteTrailer()
{
    const time_t tNow = time(nullptr);
    tm tmNow{};
    char szDate[16];
    if (localtime_r(&tNow, &tmNow) == nullptr || strftime(szDate, sizeof szDate, "%Y%m%d%H%M%S", &tmNow) == 0) {
        LogErrorApi("CKes2PDF::EndDoc - GetLocalTime failed");
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    StartObject(PAGES_OBJECT);
    PdfPrintf("<< /Type /Pages /Count %lu \r", UL(m_dwPageCount));
    PdfPrintf("/Kids [\r");
    for (const DWORD dwPage : m_adwPageObjects)
        PdfPrintf("%lu 0 R \r", UL(dwPage));
    PdfPrintf("] >> \r");
    PdfPrintf("endobj\r");

    m_dwInfoObject = StartNextObject();
    PdfPrintf("<< /Producer (OV Vellora\\000) \r");
    PdfPrintf("/Creator (OV Vellora\\000) \r");
    PdfPrintf("/CreationDate (D:%s) >>\r", szDate);
    PdfPrintf("endobj\r");

    m_dwXrefOffset = Place();
    PdfPrintf("xref\r");
    PdfPrintf("0 %lu \r", UL(m_dwNextObject));
    PdfPrintf("0000000000 65535 f\r\n");
    for (DWORD dwObject = 1; dwObject < m_dwNextObject; ++dwObject)
        PdfPrintf("%010lu 00000 n\r\n", UL(m_adwObjectOffsets[dwObject]));
    PdfPrintf("trailer\r");
    PdfPrintf("<< /Size %lu /Root %lu 0 R \r", UL(m_dwNextObject), UL(CATALOG_OBJECT));
    PdfPrintf("/Info %lu 0 R >>\r", UL(m_dwInfoObject));
    PdfPrintf("startxref\r");
    PdfPrintf("%lu\r", UL(m_dwXrefOffset));
    PdfPrintf("%%%%EOF\r");
}

void CKes2PDF::StartObject(DWORD dwObject)
{
    if (m_adwObjectOffsets.size() <= dwObject)
        m_adwObjectOffsets.resize(dwObject + 1, 0);
    m_adwObjectOffsets[dwObject] = Place();
    PdfPrintf("%lu 0 obj\r", UL(dwObject));
}

DWORD CKes2PDF::StartNextObject()
{
    const DWORD dwObject = m_dwNextObject;
    StartObject(dwObject);
    ++m_dwNextObject;
    return dwObject;
}

DWORD CKes2PDF::Place()
{
    const LONG lPlace = m_pStreamOut->SetPointer(0, CKStream::FROM_CURRENT);
    if (lPlace < 0) {
        LogErrorDev("CKes2PDF::PdfPrintf - m_pStreamOut->SetPointer failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    return static_cast<DWORD>(lPlace);
}

void CKes2PDF::PdfPrintf(const char* pszFormat, ...)
{
    char sz[TEXT_BUFFER];
    va_list args;
    va_start(args, pszFormat);
    const int cch = vsnprintf(sz, sizeof sz, pszFormat, args);
    va_end(args);
    WriteText(Fitted(sz, cch));
}

void CKes2PDF::WriteText(const std::string& str)
{
    DWORD cbWritten = 0;
    ThrowIfFailed(m_pStreamOut->Write(str.data(), static_cast<DWORD>(str.size()), &cbWritten));
    if (cbWritten != str.size()) {
        LogErrorDev("CKes2PDF::PdfPrintf - dwBytesWritten != dwBytesRead");
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
}
