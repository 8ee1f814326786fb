// Fuzzes text recognition's reading of our PDF documents: the input is a PDF file, read with
// libqpdf and checked page by page as our PDF writer's making, every image of the first pages read
// and decoded as recognition would take it.
#include "common/LogClient.h"
#include "FuzzSupport.h"
#include "ocr/OcrFailure.h"
#include "ocr/PdfPages.h"

#include <allheaders.h>
#include <sys/mman.h>
#include <unistd.h>

ORV_LOG_MODULE_TEXT("FUZZOCRPDF");

namespace {

constexpr DWORD MAX_PAGES = 4;   // enough to reach every path; more would only repeat them

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    setMsgSeverity(L_SEVERITY_NONE);   // Leptonica would print every damaged JPEG
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    const int fd = memfd_create("pdf", MFD_CLOEXEC);
    if (fd < 0 || write(fd, pbyData, cbData) != static_cast<ssize_t>(cbData))
        std::abort();
    try {
        CPdfPages pages(fd);
        for (DWORD i = 0; i < pages.Count() && i < MAX_PAGES; ++i)
            PageImageDecode(pages.ReadImages(i));
    } catch (const COcrFailure&) {
        // refused, as it should be
    }
    close(fd);
    return 0;
}
