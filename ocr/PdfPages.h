// Our PDF documents as text recognition reads and writes them, through libqpdf.
//
// Reading accepts only what our PDF writer makes, and refuses anything else with the page and the
// reason rather than guess: a page whose MediaBox starts at the origin, unturned, whose one content
// stream only draws images (q, Q, cm that scales and moves, Do), each the page's full width, one
// under the other from its top to its bottom, in proportion to their rows; grey images of 1, 2, 4
// or 8 bits, uncoded, Flate, group 4 (K -1, the image's columns) or JPEG, Decode [0 1] or [1 0].
//
// Writing keeps every object and stream of the document as it was read (the images' bytes are
// copied, never decoded or coded again) and adds, to the pages given one, a text layer: the
// page's own content is wrapped in q/Q and the text drawn after it, in the text font.
//
// Not thread-safe (libqpdf is not): one call at a time.
#pragma once

#include <orv/platform/Types.h>

#include "ocr/PageGeometry.h"
#include "ocr/PageImage.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>
#include <vector>

class CTextFont;

class CPdfPages {
public:
    // Reads the document from fdIn (from its start) and checks every page. Throws COcrFailure
    // (Unreadable) naming the page and what is wrong.
    explicit CPdfPages(int fdIn);
    ~CPdfPages();
    CPdfPages(const CPdfPages&) = delete;
    CPdfPages& operator=(const CPdfPages&) = delete;

    DWORD Count() const { return static_cast<DWORD>(m_aPages.size()); }
    const PageGeometry& Geometry(DWORD iPage) const { return m_aPages.at(iPage).geometry; }

    // The images of page iPage, top first, with their bytes (Flate inflated). Throws COcrFailure
    // (Unreadable) for bytes that cannot be read.
    std::vector<PageImagePart> ReadImages(DWORD iPage);

    // Lays the text layer's content (TextLayerContent) over page iPage.
    void AddTextLayer(DWORD iPage, const std::string& strContent);

    // Writes the whole document to fdOut; the text font, when a page has a text layer, with the
    // font's maps and the bytes of the glyphless TrueType font. Throws COcrFailure: DiskFull,
    // WriteFailed, or Unreadable when the input cannot be read again meanwhile.
    void Write(int fdOut, const CTextFont& font, const std::string& strFontFile);

private:
    struct Page {
        QPDFObjectHandle page;
        PageGeometry geometry;
        std::vector<QPDFObjectHandle> aImages;   // top first
        std::vector<PageImagePart> aParts;       // their descriptions, data not read yet
    };

    Page CheckPage(QPDFObjectHandle page, DWORD iPage);
    void FillTextFont(const CTextFont& font, const std::string& strFontFile);

    std::unique_ptr<QPDF> m_pPdf;
    std::vector<Page> m_aPages;
    QPDFObjectHandle m_textFont;      // the Type 0 font; uninitialised until a page has a text layer
    QPDFObjectHandle m_saveState;     // the "q" before each page's own content
};
