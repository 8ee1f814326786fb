#include "GeneratedPages.h"

namespace appliance {

namespace {

constexpr DWORD TYPED_WIDTH = 1654;    // A4 at 200 dpi
constexpr DWORD TYPED_HEIGHT = 1100;   // half of it: four paragraphs, two hundred words or so

} // namespace

fixtures::Image GeneratedImage(DWORD iDocument, DWORD iPage)
{
    fixtures::Image image;
    image.picture = fixtures::MakePicture(480, 640, 1, iDocument * 1000 + iPage);
    image.eCompression = fixtures::ECompression::G4;
    image.abyThumbnail = fixtures::MakeThumbnail(48, 64);
    return image;
}

fixtures::TypedPage TypedDocumentPage(DWORD iPage)
{
    const fixtures::EInk eInk = iPage % 2 == 1 ? fixtures::EInk::Bilevel : fixtures::EInk::Grey;
    return fixtures::MakeTypedPage({fixtures::ETypedLanguage::English, eInk, iPage, TYPED_WIDTH, TYPED_HEIGHT});
}

} // namespace appliance
