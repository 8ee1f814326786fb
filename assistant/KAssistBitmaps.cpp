#include "assistant/KAssistBitmaps.h"

#include "assistant/AssistResource.h"
#include "assistant/KThumbHdr.h"

#include <QPainter>

#include <cstring>

namespace {

constexpr QRgb MAGENTA = 0xFF00FF;

// A tile of 8 x 8: a light grey ground with a darker dot on a diagonal grid, so that the frame
// reads as a surface the page lies on.
QImage BackgroundTile()
{
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(0xD4, 0xD6, 0xDA));
    for (int i = 0; i < 2; ++i)
        tile.setPixel(i * 4, i * 4, qRgb(0xB8, 0xBB, 0xC1));
    tile.setPixel(4, 0, qRgb(0xC6, 0xC9, 0xCE));
    tile.setPixel(0, 4, qRgb(0xC6, 0xC9, 0xCE));
    return tile;
}

// The tops of two more sheets behind the page, 14 x 4 on magenta: drawn in the gap above the
// page's outline, they leave the thumbnail whole.
QImage MultiPageMarker()
{
    QImage marker(14, 4, QImage::Format_RGB32);
    marker.fill(MAGENTA);
    QPainter painter(&marker);
    painter.setPen(QColor(0x40, 0x40, 0x48));
    painter.setBrush(Qt::white);
    painter.drawRect(6, 0, 7, 4);   // the farther sheet; the bottom edges fall outside, on the page's
    painter.drawRect(3, 2, 7, 4);
    return marker;
}

} // namespace

QImage KAssistBitmap(UINT uId)
{
    switch (uId) {
    case IDB_BACKGROUND: return BackgroundTile();
    case IDB_MULTI_PAGE: return MultiPageMarker();
    default: return {};
    }
}

QImage KAssistThumbnailImage(const std::vector<BYTE>& abyHeader, const std::vector<BYTE>& abyRows)
{
    BITMAPINFOHEADER info{};
    if (abyHeader.size() < sizeof info)
        return {};
    std::memcpy(&info, abyHeader.data(), sizeof info);
    const int iBits = info.biBitCount;
    if ((iBits != 1 && iBits != 2 && iBits != 4 && iBits != 8) || info.biWidth <= 0 || info.biHeight <= 0)
        return {};
    const size_t cbStride = (static_cast<size_t>(info.biWidth) * iBits + 31) / 32 * 4;
    const size_t nColours = size_t{1} << iBits;
    if (abyRows.size() < cbStride * static_cast<size_t>(info.biHeight) ||
        abyHeader.size() < sizeof info + nColours * sizeof(RGBQUAD))
        return {};
    QImage image(info.biWidth, info.biHeight, QImage::Format_RGB32);
    for (int y = 0; y < info.biHeight; ++y) {
        const BYTE* pbyRow = abyRows.data() + static_cast<size_t>(info.biHeight - 1 - y) * cbStride;   // bottom-up
        auto* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < info.biWidth; ++x) {
            const int iBit = x * iBits;
            const size_t iEntry = (pbyRow[iBit / 8] >> (8 - iBits - iBit % 8)) & (nColours - 1);
            RGBQUAD entry{};
            std::memcpy(&entry, abyHeader.data() + sizeof info + iEntry * sizeof entry, sizeof entry);
            pLine[x] = qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
        }
    }
    return image;
}
