#include "formatters/JpegFrame.h"

// jpeglib.h takes its size types from the headers before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

namespace {

constexpr BYTE MARKER = 0xFF;
constexpr BYTE SOI = 0xD8;
constexpr BYTE EOI = 0xD9;

// libjpeg's error handler, and where it leaves: libjpeg's failures end in error_exit, which must
// not return, so it jumps back to the caller's setjmp.
struct CJpegErrors {
    jpeg_error_mgr mgr;   // first: libjpeg hands its callbacks this address
    std::jmp_buf jmpFailed;
    char szFault[JMSG_LENGTH_MAX];
};

CJpegErrors& ErrorsOf(j_common_ptr pInfo)
{
    return *reinterpret_cast<CJpegErrors*>(pInfo->err);
}

// The first of libjpeg's words is kept.
void NoteFault(j_common_ptr pInfo)
{
    CJpegErrors& errors = ErrorsOf(pInfo);
    if (errors.szFault[0] == '\0')
        (*pInfo->err->format_message)(pInfo, errors.szFault);
}

[[noreturn]] void Fail(j_common_ptr pInfo)
{
    NoteFault(pInfo);
    std::longjmp(ErrorsOf(pInfo).jmpFailed, 1);
}

// Level -1 is a warning, about the data; higher levels are libjpeg's tracing.
void Complain(j_common_ptr pInfo, int iLevel)
{
    if (iLevel < 0)
        NoteFault(pInfo);
}

// A stream in two pieces, read one after the other; past their end, as libjpeg's own memory source
// does, a warning and an end marker.
struct CTwoPieces {
    jpeg_source_mgr mgr;   // first: libjpeg hands its callbacks this address
    const BYTE* apby[2];
    size_t acb[2];
    int iNext;             // the piece the next fill reads
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr pInfo)
{
    static const BYTE s_abyEnd[2] = {MARKER, EOI};
    auto& pieces = *reinterpret_cast<CTwoPieces*>(pInfo->src);
    while (pieces.iNext < 2 && pieces.acb[pieces.iNext] == 0)
        ++pieces.iNext;
    if (pieces.iNext < 2) {
        pieces.mgr.next_input_byte = pieces.apby[pieces.iNext];
        pieces.mgr.bytes_in_buffer = pieces.acb[pieces.iNext];
        ++pieces.iNext;
        return TRUE;
    }
    WARNMS(pInfo, JWRN_JPEG_EOF);
    pieces.mgr.next_input_byte = s_abyEnd;
    pieces.mgr.bytes_in_buffer = sizeof s_abyEnd;
    return TRUE;
}

void SkipInput(j_decompress_ptr pInfo, long cbSkipped)
{
    jpeg_source_mgr& mgr = *pInfo->src;
    while (cbSkipped > static_cast<long>(mgr.bytes_in_buffer)) {
        cbSkipped -= static_cast<long>(mgr.bytes_in_buffer);
        (*mgr.fill_input_buffer)(pInfo);
    }
    if (cbSkipped > 0) {
        mgr.next_input_byte += cbSkipped;
        mgr.bytes_in_buffer -= static_cast<size_t>(cbSkipped);
    }
}

void TermSource(j_decompress_ptr) {}

// The frame libjpeg read.
struct CFrame {
    JDIMENSION dwWidth;
    JDIMENSION dwRows;
    int nComponents;
    int nBits;
};

CFrame FrameOf(const jpeg_decompress_struct& info)
{
    return {info.image_width, info.image_height, info.num_components, info.data_precision};
}

bool IsFrameOf(const CFrame& frame, DWORD dwWidth, DWORD dwRows)
{
    return frame.dwWidth == dwWidth && frame.dwRows == dwRows && frame.nComponents == 1 && frame.nBits == 8;
}

// Why the frame is not dwWidth x dwRows in one grey component of 8 bits; empty when it is.
std::string FrameFault(const CFrame& frame, DWORD dwWidth, DWORD dwRows)
{
    if (IsFrameOf(frame, dwWidth, dwRows))
        return {};
    return "its frame is " + std::to_string(frame.dwWidth) + " x " + std::to_string(frame.dwRows) + " pixels in " +
           std::to_string(frame.nComponents) + " components of " + std::to_string(frame.nBits) + " bits, not " +
           std::to_string(dwWidth) + " x " + std::to_string(dwRows) + " in one of 8 bits";
}

// What libjpeg said, or else what is wrong with the frame.
std::string Fault(const CJpegErrors& errors, const CFrame& frame, DWORD dwWidth, DWORD dwRows)
{
    if (errors.szFault[0] != '\0')
        return std::string("libjpeg: ") + errors.szFault;
    return FrameFault(frame, dwWidth, dwRows);
}

bool StartsWith(const BYTE* pby, DWORD cb, BYTE byMarker)
{
    return cb >= 2 && pby[0] == MARKER && pby[1] == byMarker;
}

} // namespace

std::string JpegFrameFault(const BYTE* pby, DWORD cb, DWORD dwWidth, DWORD dwRows)
{
    // Nothing with a destructor lives here between setjmp and the jump back to it.
    jpeg_decompress_struct info{};
    CJpegErrors errors{};
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = Fail;
    errors.mgr.emit_message = Complain;
    if (setjmp(errors.jmpFailed) != 0) {
        jpeg_destroy_decompress(&info);
        return std::string("libjpeg: ") + errors.szFault;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, pby, cb);
    jpeg_read_header(&info, TRUE);
    const CFrame frame = FrameOf(info);
    jpeg_destroy_decompress(&info);
    return Fault(errors, frame, dwWidth, dwRows);
}

std::string JpegStripStreamOf(const BYTE* pbyTables, DWORD cbTables, const BYTE* pbyStrip, DWORD cbStrip,
                              JpegStripStream& out_stream)
{
    if (cbTables == 0) {
        out_stream = {0, 0};
        return {};
    }
    if (!StartsWith(pbyTables, cbTables, SOI) || !StartsWith(pbyTables + cbTables - 2, 2, EOI))
        return "its JPEGTables are not one stream of tables from SOI to EOI";
    if (!StartsWith(pbyStrip, cbStrip, SOI))
        return "it does not begin with SOI";
    out_stream = {cbTables - 2, 2};
    return {};
}

std::string JpegStreamFault(const BYTE* pbyFirst, DWORD cbFirst, const BYTE* pbyThen, DWORD cbThen, DWORD dwWidth,
                            DWORD dwRows, bool& out_bInRows)
{
    out_bInRows = false;
    // Nothing with a destructor lives here between setjmp and the jump back to it.
    jpeg_decompress_struct info{};
    CJpegErrors errors{};
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = Fail;
    errors.mgr.emit_message = Complain;
    if (setjmp(errors.jmpFailed) != 0) {
        jpeg_destroy_decompress(&info);
        return std::string("libjpeg: ") + errors.szFault;
    }
    jpeg_create_decompress(&info);
    CTwoPieces pieces{{}, {pbyFirst, pbyThen}, {cbFirst, cbThen}, 0};
    pieces.mgr = {nullptr, 0, InitSource, FillInput, SkipInput, jpeg_resync_to_restart, TermSource};
    info.src = &pieces.mgr;
    jpeg_read_header(&info, TRUE);
    const CFrame frame = FrameOf(info);
    // Every row, into one row's room: what is kept is only whether libjpeg had a word to say.
    if (IsFrameOf(frame, dwWidth, dwRows) && errors.szFault[0] == '\0') {
        out_bInRows = true;
        jpeg_start_decompress(&info);
        JSAMPARRAY ppbyRow =
            (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width, 1);
        while (info.output_scanline < info.output_height && errors.szFault[0] == '\0')
            jpeg_read_scanlines(&info, ppbyRow, 1);
        if (errors.szFault[0] == '\0')
            jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return Fault(errors, frame, dwWidth, dwRows);
}
