#include "GeneratedPages.h"

namespace appliance {

fixtures::Image GeneratedImage(DWORD iDocument, DWORD iPage)
{
    fixtures::Image image;
    image.picture = fixtures::MakePicture(480, 640, 1, iDocument * 1000 + iPage);
    image.eCompression = fixtures::ECompression::G4;
    image.abyThumbnail = fixtures::MakeThumbnail(48, 64);
    return image;
}

} // namespace appliance
