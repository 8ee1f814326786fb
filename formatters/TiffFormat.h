// The numbers of the TIFF format that the page reader and the writers share: field types, tags
// and compressions.
#pragma once

#include <orv/platform/Types.h>

// Field types of IFD entries.
constexpr WORD TIFF_BYTE = 1;
constexpr WORD TIFF_ASCII = 2;
constexpr WORD TIFF_SHORT = 3;
constexpr WORD TIFF_LONG = 4;
constexpr WORD TIFF_RATIONAL = 5;
constexpr WORD TIFF_SBYTE = 6;
constexpr WORD TIFF_UNDEFINED = 7;
constexpr WORD TIFF_SSHORT = 8;
constexpr WORD TIFF_SLONG = 9;
constexpr WORD TIFF_SRATIONAL = 10;
constexpr WORD TIFF_FLOAT = 11;

// Tags the system reads or writes.
constexpr WORD TIFF_TAG_NEW_SUBFILE_TYPE = 254;
constexpr WORD TIFF_TAG_IMAGE_WIDTH = 256;
constexpr WORD TIFF_TAG_IMAGE_LENGTH = 257;
constexpr WORD TIFF_TAG_BITS_PER_SAMPLE = 258;
constexpr WORD TIFF_TAG_COMPRESSION = 259;
constexpr WORD TIFF_TAG_PHOTOMETRIC = 262;
constexpr WORD TIFF_TAG_FILL_ORDER = 266;
constexpr WORD TIFF_TAG_STRIP_OFFSETS = 273;
constexpr WORD TIFF_TAG_SAMPLES_PER_PIXEL = 277;
constexpr WORD TIFF_TAG_ROWS_PER_STRIP = 278;
constexpr WORD TIFF_TAG_STRIP_BYTE_COUNTS = 279;
constexpr WORD TIFF_TAG_X_RESOLUTION = 282;
constexpr WORD TIFF_TAG_Y_RESOLUTION = 283;
constexpr WORD TIFF_TAG_T4_OPTIONS = 292;
constexpr WORD TIFF_TAG_T6_OPTIONS = 293;
constexpr WORD TIFF_TAG_RESOLUTION_UNIT = 296;
constexpr WORD TIFF_TAG_PAGE_NUMBER = 297;
constexpr WORD TIFF_TAG_DATE_TIME = 306;
constexpr WORD TIFF_TAG_PREDICTOR = 317;
constexpr WORD TIFF_TAG_COLOR_MAP = 320;
constexpr WORD TIFF_TAG_JPEG_TABLES = 347;
// The appliance's private tag: value = file offset of the thumbnail, count = its bytes.
constexpr WORD TIFF_TAG_THUMBNAIL = 40470;

// Compression values: those the appliance sends (1, 4, 5, 6), and the others that TIFF readers know.
constexpr DWORD TIFF_COMPRESSION_NONE = 1;
constexpr DWORD TIFF_COMPRESSION_CCITT_RLE = 2;
constexpr DWORD TIFF_COMPRESSION_G3 = 3;         // CCITT group 3
constexpr DWORD TIFF_COMPRESSION_G4 = 4;         // CCITT group 4
constexpr DWORD TIFF_COMPRESSION_LZW = 5;
constexpr DWORD TIFF_COMPRESSION_OJPEG = 6;      // a complete JPEG stream per strip, as the appliance sends it
constexpr DWORD TIFF_COMPRESSION_JPEG = 7;       // JPEG with its tables in the JPEGTables tag
constexpr DWORD TIFF_COMPRESSION_ADOBE_DEFLATE = 8;
constexpr DWORD TIFF_COMPRESSION_PACKBITS = 32773;
constexpr DWORD TIFF_COMPRESSION_DEFLATE = 32946;

constexpr DWORD TIFF_PHOTOMETRIC_WHITE_IS_ZERO = 0;
constexpr DWORD TIFF_PHOTOMETRIC_BLACK_IS_ZERO = 1;

constexpr DWORD TIFF_FILL_ORDER_REVERSED = 2;    // the lowest pixel in the low bit of every byte
constexpr DWORD TIFF_PREDICTOR_HORIZONTAL = 2;   // each sample stored as its difference to the one before
constexpr DWORD TIFF_RESOLUTION_CENTIMETRE = 3;
