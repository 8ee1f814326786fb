// The strips of an image decoded by libtiff, as a TIFF reader decodes them, to find whether their
// codes give the image's rows. Used by CKTIFUtil::CheckImage before a writer takes a page: strips
// are copied as they are (LZW ones into TIFF documents only), and codes that do not decode would
// make a document that readers refuse or show damaged. Old-style JPEG strips (compression 6, as the
// appliance sends them) are each a complete JPEG stream, whose frame libjpeg reads first: it must
// be the strip's rows (JpegFrame). A JPEG strip shown as an image of its own (the PDF writer's) is
// decoded by libjpeg as the stream that image holds. Text recognition decodes the group 4 images of
// our PDF documents with it too, and keeps the rows.
//
// Apart from the TIFF reader's sources: libtiff's names of the TIFF field types are ours too.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <vector>

class CKStream;

// The image as the written document's tags describe it.
struct StripImage {
    DWORD dwWidth;
    DWORD dwLength;
    DWORD dwBitsPerSample;
    DWORD dwCompression;           // any that libtiff decodes
    DWORD dwPhotometric;
    bool bReversedBits;            // FillOrder 2: the writers turn the bits round as they copy
    DWORD dwPredictor;             // 0 when absent
    DWORD dwT4Options;             // 0 when absent
    DWORD dwT6Options;
    DWORD dwRowsPerStrip;          // at most dwLength
    std::vector<DWORD> adwStripOffsets;      // in the page, of every strip the rows need
    std::vector<DWORD> adwStripByteCounts;
    DWORD dwJpegTablesPlace;       // in the page
    DWORD dwJpegTablesCount;       // 0: no JPEGTables
};

// Decodes every strip of the image from the page in streamIn: empty when each gives exactly its
// rows without a word from libtiff; else what went wrong, for the log. With out_pabyRows, the rows
// are kept there, strips joined, packed as TIFF packs them (white 0 for group 4).
std::string StripDecodeFault(CKStream& streamIn, const StripImage& image, std::vector<BYTE>* out_pabyRows = nullptr);

// The same for each strip of a JPEG image (compression 6 or 7) alone, as the stream of an image of
// its own rows (JpegStripStream: after the image's JPEGTables when it has them), decoded by libjpeg,
// as a PDF reader decodes the PDF writer's images.
std::string JpegStripStreamsFault(CKStream& streamIn, const StripImage& image);
