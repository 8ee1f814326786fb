// The pages the appliance program generates (--generate DxP, --typed P), so that whoever receives
// them can compare what arrived with what was sent.
#pragma once

#include "PageGenerator.h"
#include "TypedPage.h"

namespace appliance {

// Page iPage of document iDocument (both from 1), as the appliance makes one: a 1-bit picture of
// 480 x 640, CCITT group 4, with its grey thumbnail; every page a picture of its own.
fixtures::Image GeneratedImage(DWORD iDocument, DWORD iPage);

// Page iPage (from 1) of the typed document: a few paragraphs of English set in DejaVu Serif on
// half an A4 page at 200 dpi, every page different; odd pages black and white, sent as group 4,
// even pages grey, sent as one JPEG stream. fixtures::TypedPageImage gives its image.
fixtures::TypedPage TypedDocumentPage(DWORD iPage);

} // namespace appliance
