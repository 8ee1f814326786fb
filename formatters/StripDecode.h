// The strips of a group 4 or LZW image decoded by libtiff, as a TIFF reader decodes them, to find
// whether their codes give the image's rows. Used by CKTIFUtil::CheckImage before a writer takes a
// page: such strips are copied as they are (LZW ones into TIFF documents only), and codes that do
// not decode would make a document that readers refuse or show damaged. Text recognition decodes
// the group 4 images of our PDF documents with it too, and keeps the rows.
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
    DWORD dwCompression;           // 4 group 4 or 5 LZW
    DWORD dwPhotometric;
    bool bReversedBits;            // FillOrder 2: the writers turn the bits round as they copy
    DWORD dwPredictor;             // 0 when absent
    DWORD dwRowsPerStrip;          // at most dwLength
    std::vector<DWORD> adwStripOffsets;      // in the page, of every strip the rows need
    std::vector<DWORD> adwStripByteCounts;
};

// Decodes every strip of the image from the page in streamIn: empty when each gives exactly its
// rows without a word from libtiff; else what went wrong, for the log. With out_pabyRows, the rows
// are kept there, strips joined, packed as TIFF packs them (white 0 for group 4).
std::string StripDecodeFault(CKStream& streamIn, const StripImage& image, std::vector<BYTE>* out_pabyRows = nullptr);
