// Where a page's image lies: the page's size in points, the image's in pixels, filling the page.
#pragma once

#include <orv/platform/Types.h>

struct PageGeometry {
    double dWidth = 0;          // the MediaBox, points
    double dHeight = 0;
    DWORD dwPixelWidth = 0;     // the page image, pixels
    DWORD dwPixelHeight = 0;
    int iDotsPerInch = 0;       // the image's resolution, as our PDF writer had it
};
