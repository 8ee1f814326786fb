// The walk over the IFDs of one received page, shared by the document writers (CKes2TIF, CKes2PDF):
// the header, then every IFD of the chain in order, each read into the writer's TifInfo and
// handed to the writer. A chain that loops or runs too long is refused (CIfdChain).
#pragma once

#include <orv/platform/Types.h>

#include <functional>

class CKStream;
class CKTIFUtil;
struct TifInfo;

// Reads the page's header with tifUtil, which keeps the page's byte order, then clears info and
// reads each IFD into it before calling fnWriteIfd. A failure is logged under pszWriter's
// NewPage ("CKes2TIF") and raised as CHrError; fnWriteIfd raises its own.
void WalkPageIfds(const char* pszWriter, CKStream& streamIn, CKTIFUtil& tifUtil, TifInfo& info,
                  const std::function<void()>& fnWriteIfd);
