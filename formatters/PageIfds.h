// NewPage of the document writers (CKes2TIF, CKes2PDF): the checks of the page and of the writer,
// then the walk over the IFDs of the page: the header, then every IFD of the chain in order, each
// read into the writer's TifInfo and handed to the writer, and at the end the page's bytes
// flushed to the file. A chain that loops or runs too long is refused, as are strips that share
// bytes and images larger than a page can be (CIfdChain, MAX_IMAGE_BYTES), before the IFD is
// written.
#pragma once

#include <orv/platform/Types.h>

#include <functional>
#include <memory>

class CIfdChain;
class CKStream;
class CKTIFUtil;
struct PageInfo;
struct TifInfo;

// The whole of a writer's NewPage, logged under pszWriter ("CKes2TIF"). pStreamOut is the
// document's output, null when no document is open. The page is read from a memory stream held
// in pStreamIn while the walk runs and released after it; info is cleared and then holds each
// IFD in turn when fnWriteIfd is called, which raises its own failures and may claim further
// bytes of the page in the chain. The first page that fails is kept in inout_hrPageFailed, so
// that the document cannot end as complete.
HRESULT WriteReceivedPage(const char* pszWriter, const PageInfo* pPageInfo, CKStream* pStreamOut,
                          std::unique_ptr<CKStream>& pStreamIn, TifInfo& info, HRESULT& inout_hrPageFailed,
                          const std::function<void(CKTIFUtil& tifUtil, CIfdChain& chain)>& fnWriteIfd) noexcept;
