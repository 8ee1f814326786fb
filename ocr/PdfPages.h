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
// page's own content is wrapped in q/Q and the text drawn after it, in the text font; a page read
// turned is shown upright by its /Rotate alone.
//
// Count and Geometry may be called from any thread; the rest, which reaches libqpdf's objects, one
// call at a time (libqpdf is not thread-safe).
#pragma once

#include <orv/platform/Types.h>

#include "ocr/PageGeometry.h"
#include "ocr/PageImage.h"

#include <memory>
#include <string>
#include <vector>

class CTextFont;
struct CPdfPagesState;   // libqpdf's objects: only the implementation takes libqpdf's headers

class CPdfPages {
public:
    // Reads the document from fdIn (from its start) and checks every page. Throws COcrFailure
    // (Unreadable) naming the page and what is wrong.
    explicit CPdfPages(int fdIn);
    ~CPdfPages();
    CPdfPages(const CPdfPages&) = delete;
    CPdfPages& operator=(const CPdfPages&) = delete;

    DWORD Count() const;
    const PageGeometry& Geometry(DWORD iPage) const;

    // The images of page iPage, top first, with their bytes (Flate inflated). Throws COcrFailure
    // (Unreadable) for bytes that cannot be read.
    std::vector<PageImagePart> ReadImages(DWORD iPage);

    // Lays the text layer's content (TextLayerContent) over page iPage, and shows the page turned
    // clockwise by iTurn degrees (0, 90, 180 or 270) through its /Rotate: its images stay as sent.
    void AddTextLayer(DWORD iPage, const std::string& strContent, int iTurn);

    // Writes the whole document to fdOut; the text font, when a page has a text layer, with the
    // font's maps and the bytes of the glyphless TrueType font. Throws COcrFailure: DiskFull,
    // WriteFailed, or Unreadable when the input cannot be read again meanwhile.
    void Write(int fdOut, const CTextFont& font, const std::string& strFontFile);

private:
    std::unique_ptr<CPdfPagesState> m_pState;
};
