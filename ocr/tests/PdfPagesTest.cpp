// Our PDF documents read back for recognition: every image our PDF writer writes comes back as the
// page shows it, at the page's resolution, and a document of any other making is refused with the
// reason, never guessed at.
#include "OcrTestSupport.h"
#include "PdfTools.h"
#include "ocr/OcrFailure.h"
#include "ocr/PdfPages.h"

#include <orv/testing/OrvTest.h>

#include <allheaders.h>
#include <fcntl.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>

#include <functional>

using namespace fixtures;

namespace {

// A picture of a 1-bit or 8-bit Pix as grey bytes, 0 black.
Bytes GreyOf(Pix* pPix)
{
    Bytes aby;
    const int iDepth = pixGetDepth(pPix);
    for (int y = 0; y < pixGetHeight(pPix); ++y) {
        for (int x = 0; x < pixGetWidth(pPix); ++x) {
            l_uint32 dwValue = 0;
            pixGetPixel(pPix, x, y, &dwValue);
            // A 1-bit Pix marks black with a set bit, so a set bit becomes 0 and a clear one 255;
            // an 8-bit value is already grey, 0 black, and passes as it is, one byte per pixel,
            // row by row.
            aby.push_back(static_cast<BYTE>(iDepth == 1 ? (dwValue != 0 ? 0 : 255) : dwValue));
        }
    }
    return aby;
}

// The average of the absolute byte differences; the caller checks that both sizes match first. The
// bytes are promoted to int before subtracting, so 10 against 13 counts 3, not a wrapped byte. For
// example, 10 and 13 against 12 and 12 give (2 + 1) / 2 = 1.5.
double MeanDifference(const Bytes& aby1, const Bytes& aby2)
{
    double d = 0;
    for (size_t i = 0; i < aby1.size(); ++i)
        d += std::abs(aby1[i] - aby2[i]);
    return d / static_cast<double>(aby1.size());
}

// Keeps one read-only descriptor open for as long as a case reads the document, since CPdfPages is
// given a descriptor rather than a path; it closes it when the case ends.
class CFile {
public:
    explicit CFile(const std::string& strPath) : m_fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~CFile() { close(m_fd); }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

class PdfPages : public COrvTest {
protected:
    // A document of pages of one image each, written by our PDF writer.
    std::string WriteDocument(const std::vector<Image>& aImages)
    {
        // Every call writes to the same document.pdf, so a call replaces the document the previous
        // one wrote.
        std::vector<Page> aPages;
        for (const Image& image : aImages)
            aPages.push_back(MakePage({false, {image}}));
        const std::string strPath = Root() + "document.pdf";
        EXPECT_EQ(WritePdf(strPath, aPages), S_OK);
        return strPath;
    }

    // The document at strPath changed by fnChange (libqpdf, on its first page) and written anew.
    std::string ChangedDocument(const std::string& strPath, const std::function<void(QPDF&, QPDFObjectHandle)>& fnChange)
    {
        // Loads the document, lets fnChange edit its first page object in place, and writes the
        // result to changed.pdf, which every call overwrites.
        QPDF pdf;
        pdf.processFile(strPath.c_str());
        fnChange(pdf, QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle());
        const std::string strChanged = Root() + "changed.pdf";
        QPDFWriter writer(pdf, strChanged.c_str());
        // Preserve mode writes each stream's data as it is stored, without decoding or recoding
        // it, so the images keep the bytes our writer coded except where fnChange replaced them.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        return strChanged;
    }
};

TEST_F(PdfPages, EveryImageOurWriterWritesComesBackAsThePageShowsIt)
{
    struct Case {
        const char* pszName;
        ECompression eCompression;
        DWORD dwBits;
        // 0 means white is zero and 1 means black is zero, as the case names show.
        WORD wPhotometric;
        DWORD dwRowsPerStrip;   // 0: one strip
    };
    const Case aCases[] = {
        {"group 4", ECompression::G4, 1, 0, 0},
        {"group 4, black is zero: Decode [1 0]", ECompression::G4, 1, 1, 0},
        {"group 4 in strips: an image a strip", ECompression::G4, 1, 0, 64},
        {"LZW bilevel, inflated", ECompression::Lzw, 1, 0, 0},
        {"LZW 4-bit grey", ECompression::Lzw, 4, 1, 0},
        {"LZW 8-bit grey, white is zero", ECompression::Lzw, 8, 0, 0},
        {"uncoded bilevel, black is zero", ECompression::None, 1, 1, 0},
        {"uncoded 2-bit grey", ECompression::None, 2, 1, 0},
        {"JPEG grey", ECompression::Jpeg, 8, 1, 0},
        {"JPEG grey in strips", ECompression::Jpeg, 8, 1, 48},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Image image;
        // A width of 301 leaves a partly filled last byte in every row: at 1 bit a row is 37 bytes
        // and 5 bits, and at 4 bits it is 150.5 bytes; only the 8-bit cases end on a byte.
        image.picture = MakePicture(301, 250, c.dwBits, c.dwBits + c.dwRowsPerStrip);   // rows end mid-byte
        image.eCompression = c.eCompression;
        image.wPhotometric = c.wPhotometric;
        image.dwRowsPerStrip = c.dwRowsPerStrip;
        // Both resolutions are 300, which is the iDotsPerInch the geometry must report.
        image.adwXResolution[0] = image.adwYResolution[0] = 300;
        const CFile file(WriteDocument({image}));
        CPdfPages pages(file.Fd());
        ASSERT_EQ(pages.Count(), 1u);
        const PageGeometry& geometry = pages.Geometry(0);
        EXPECT_EQ(geometry.dwPixelWidth, 301u);
        EXPECT_EQ(geometry.dwPixelHeight, 250u);
        EXPECT_EQ(geometry.iDotsPerInch, 300);
        // A bilevel image decodes to a 1-bit Pix; the 2-, 4- and 8-bit images all decode to 8
        // bits, as the depth check below requires.
        const CUniquePix pPix = PageImageDecode(pages.ReadImages(0));
        ASSERT_TRUE(pPix);
        EXPECT_EQ(pixGetDepth(pPix.get()), c.dwBits == 1 ? 1 : 8);
        // The expected grey comes from the same stored rows and the case's photometric, worked out
        // apart from the reader, so a reader that inverted black or misread the bits per pixel
        // differs here.
        const Bytes abyShown = Appearance({301, 250, c.dwBits, 0, {}, {}, image.picture.abyRows, {}}, c.wPhotometric);
        const Bytes abyRead = GreyOf(pPix.get());
        ASSERT_EQ(abyRead.size(), abyShown.size());
        // JPEG is lossy, so it only needs to come within a mean of 4 grey levels of what was
        // shown; every other coding must match byte for byte.
        if (c.eCompression == ECompression::Jpeg)
            EXPECT_LT(MeanDifference(abyRead, abyShown), 4.0) << "within the coding's loss";
        else
            EXPECT_EQ(abyRead, abyShown);
    }
}

TEST_F(PdfPages, DocumentsOfAnotherMakingAreRefusedWithTheReason)
{
    // The base document every case below changes: one 200 by 100 page of 8-bit LZW grey, black is
    // zero.
    Image image;
    image.picture = MakePicture(200, 100, 8, 5);
    image.eCompression = ECompression::Lzw;
    image.wPhotometric = 1;
    const std::string strOurs = WriteDocument({image});
    // Our document has one image a page, so the first entry of the page's XObject dictionary is
    // that image; these give its object and its resource name.
    const auto fnImage = [](QPDFObjectHandle page) {
        return page.getKey("/Resources").getKey("/XObject").getDictAsMap().begin()->second;
    };
    const auto fnImageName = [](QPDFObjectHandle page) {
        return page.getKey("/Resources").getKey("/XObject").getDictAsMap().begin()->first;
    };
    // Replaces the page's content with strContent, each IMAGE in it becoming the image's resource
    // name. strContent is captured by value because the change runs after fnDraw has returned,
    // from the table of cases.
    const auto fnDraw = [&](const std::string& strContent) {
        return [&, strContent](QPDF& pdf, QPDFObjectHandle page) {
            std::string str = strContent;
            for (size_t i; (i = str.find("IMAGE")) != std::string::npos;)
                str.replace(i, 5, fnImageName(page));
            page.replaceKey("/Contents", pdf.newStream(str));
        };
    };
    struct Case {
        const char* pszName;
        std::function<void(QPDF&, QPDFObjectHandle)> fnChange;
        const char* pszReason;
        // Every refusal is Unreadable except the oversized page, which sets PageTooLarge.
        EOcrError eError = EOcrError::Unreadable;
    };
    const Case aCases[] = {
        {"text on the page", [](QPDF&, QPDFObjectHandle page) {
             page.getKey("/Resources").replaceKey("/Font", QPDFObjectHandle::parse("<< /F1 << /Type /Font >> >>"));
         }, "page 1 has text, which our PDF writer never writes"},
        {"our own text layer", [](QPDF&, QPDFObjectHandle page) {
             // The same font entry under the name /OcrText is refused as a text layer already
             // there, not as foreign text.
             page.getKey("/Resources").replaceKey("/Font", QPDFObjectHandle::parse("<< /OcrText << /Type /Font >> >>"));
         }, "page 1 already has a text layer"},
        {"a turned page", [](QPDF&, QPDFObjectHandle page) {
             page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
         }, "page 1 is turned"},
        {"a MediaBox away from the origin", [](QPDF&, QPDFObjectHandle page) {
             // The page measures 73 by 37: the drawing cases treat 73 0 0 37 as across the page,
             // and the refused ones shrink it to a width of 36 or a height of 30.
             page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[ 10 0 73 37 ]"));
         }, "page 1 has no MediaBox from the origin"},
        {"a drawing with text operators", fnDraw("73 0 0 37 0 0 cm IMAGE Do BT ET"), "draws with \"BT\""},
        {"an image drawn on part of the page", fnDraw("36 0 0 37 0 0 cm IMAGE Do"), "elsewhere than across the page"},
        {"images out of proportion to their rows", fnDraw("q 73 0 0 20 0 17 cm IMAGE Do Q q 73 0 0 17 0 0 cm IMAGE Do Q"),
         "out of proportion to their rows"},
        {"an image drawn below the top", fnDraw("73 0 0 30 0 0 cm IMAGE Do"), "elsewhere than across the page"},
        {"no image drawn", fnDraw("% IMAGE"), "page 1 draws no image"},
        {"a colour image", [&](QPDF&, QPDFObjectHandle page) {
             fnImage(page).getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
         }, "which is not grey"},
        {"an LZW image", [&](QPDF&, QPDFObjectHandle page) {
             fnImage(page).getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/LZWDecode"));
         }, "coded otherwise than our PDF writer codes images"},
        {"a fax image of group 3", [&](QPDF&, QPDFObjectHandle page) {
             QPDFObjectHandle dict = fnImage(page).getDict();
             dict.replaceKey("/Filter", QPDFObjectHandle::newName("/CCITTFaxDecode"));
             dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
             dict.replaceKey("/DecodeParms", QPDFObjectHandle::parse("<< /K 0 /Columns 200 >>"));
         }, "fax coded otherwise than in group 4"},
        {"an image mask", [&](QPDF&, QPDFObjectHandle page) {
             fnImage(page).getDict().replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
         }, "is a mask or has one"},
        {"a Decode array of another range", [&](QPDF&, QPDFObjectHandle page) {
             fnImage(page).getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[ 0 0.5 ]"));
         }, "Decode array other than"},
        {"a grey image beyond a page's bytes", [&](QPDF&, QPDFObjectHandle page) {
             // 8200 by 8200 at one grey byte a pixel is 67,240,000 bytes; it is refused by its
             // size before any data is read.
             fnImage(page).getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(8200));
             fnImage(page).getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(8200));
         }, "is larger than a page can be", EOcrError::PageTooLarge},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const CFile file(ChangedDocument(strOurs, c.fnChange));
        try {
            // Refusal must come from the constructor. Reasons are matched as substrings, so the
            // message may name more, such as the page.
            CPdfPages pages(file.Fd());
            ADD_FAILURE() << "not refused";
        } catch (const COcrFailure& e) {
            EXPECT_EQ(e.eError, c.eError);
            EXPECT_NE(std::string(e.what()).find(c.pszReason), std::string::npos) << e.what();
        }
    }
}

// Image data is read only when a page is recognised: what does not decode is refused then.
TEST_F(PdfPages, ImageDataThatDoesNotDecodeIsRefused)
{
    Image group4;
    group4.picture = MakePicture(200, 100, 1, 5);
    group4.eCompression = ECompression::G4;
    // The grey image copies group4 and then changes its picture and coding, and the JPEG image
    // copies the grey one, so all three keep the same settings otherwise.
    Image grey = group4;
    grey.picture = MakePicture(200, 100, 8, 5);
    grey.eCompression = ECompression::Lzw;
    grey.wPhotometric = 1;
    Image jpeg = grey;
    jpeg.eCompression = ECompression::Jpeg;
    // The image's stored bytes replaced by what fnData makes of them, Flate-compressed with bFlate.
    const auto fnData = [](std::function<std::string(const std::string&)> fnData, bool bFlate) {
        return [fnData, bFlate](QPDF&, QPDFObjectHandle page) {
            QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getDictAsMap().begin()->second;
            const std::shared_ptr<Buffer> pStored = image.getRawStreamData();
            std::string strData = fnData(std::string(reinterpret_cast<const char*>(pStored->getBuffer()), pStored->getSize()));
            if (bFlate) {
                Pl_Buffer buffer("test");
                Pl_Flate flate("test", &buffer, Pl_Flate::a_deflate);
                flate.writeString(strData);
                flate.finish();
                const std::shared_ptr<Buffer> p = buffer.getBufferSharedPointer();
                strData.assign(reinterpret_cast<const char*>(p->getBuffer()), p->getSize());
            }
            image.replaceStreamData(strData, image.getDict().getKey("/Filter"), image.getDict().getKey("/DecodeParms"));
        };
    };
    // fnBytes ignores what was stored and gives fixed bytes; fnCut keeps only the first cb stored
    // bytes.
    const auto fnBytes = [](const std::string& str) { return [str](const std::string&) { return str; }; };
    const auto fnCut = [](size_t cb) { return [cb](const std::string& str) { return str.substr(0, cb); }; };
    struct Case {
        const char* pszName;
        Image image;
        std::function<void(QPDF&, QPDFObjectHandle)> fnChange;
        const char* pszReason;
    };
    // The grey rows are 200 × 100 = 20,000 bytes: 20,001 deflated bytes go one past them, and
    // 19,800 fall a whole row short. "no Flate" is stored undeflated under a filter that expects
    // deflated data.
    const Case aCases[] = {
        {"group 4 codes cut short", group4, fnData(fnCut(40), false), "a group 4 image does not decode"},
        {"Flate data that inflates beyond the rows", grey, fnData(fnBytes(std::string(200 * 100 + 1, 'x')), true),
         "inflates beyond its rows"},
        {"Flate data short of the rows", grey, fnData(fnBytes(std::string(200 * 99, 'x')), true),
         "fewer bytes than its rows"},
        {"Flate data that does not inflate", grey, fnData(fnBytes("no Flate"), false), "cannot be inflated"},
        {"a JPEG stream cut short", jpeg, fnData(fnCut(600), false), "a JPEG image does not decode"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const CFile file(ChangedDocument(WriteDocument({c.image}), c.fnChange));
        // Opening the document reads no image data, so the constructor must succeed here; the
        // refusal is expected only once the page's images are read and decoded.
        CPdfPages pages(file.Fd());
        try {
            PageImageDecode(pages.ReadImages(0));
            ADD_FAILURE() << "not refused";
        } catch (const COcrFailure& e) {
            EXPECT_EQ(e.eError, EOcrError::Unreadable);
            EXPECT_NE(std::string(e.what()).find(c.pszReason), std::string::npos) << e.what();
        }
    }
}
