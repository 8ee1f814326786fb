#include "formatters/JpegFrame.h"

// jpeglib.h takes its size types from the headers before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace {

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
    const JDIMENSION dwFrameWidth = info.image_width;
    const JDIMENSION dwFrameRows = info.image_height;
    const int nComponents = info.num_components;
    const int nBits = info.data_precision;
    jpeg_destroy_decompress(&info);
    if (errors.szFault[0] != '\0')
        return std::string("libjpeg: ") + errors.szFault;
    if (dwFrameWidth != dwWidth || dwFrameRows != dwRows || nComponents != 1 || nBits != 8)
        return "its frame is " + std::to_string(dwFrameWidth) + " x " + std::to_string(dwFrameRows) + " pixels in " +
               std::to_string(nComponents) + " components of " + std::to_string(nBits) + " bits, not " +
               std::to_string(dwWidth) + " x " + std::to_string(dwRows) + " in one of 8 bits";
    return {};
}
