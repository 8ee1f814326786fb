// The pages the appliance program generates (--generate DxP), so that whoever receives them can
// compare what arrived with what was sent.
#pragma once

#include "PageGenerator.h"

namespace appliance {

// Page iPage of document iDocument (both from 1), as the appliance makes one: a 1-bit picture of
// 480 x 640, CCITT group 4, with its grey thumbnail; every page a picture of its own.
fixtures::Image GeneratedImage(DWORD iDocument, DWORD iPage);

} // namespace appliance
