// One Tesseract engine (its C++ API) set up as the `tesseract` program sets itself up (automatic
// page segmentation, the default engine mode), so that a page gives the words the program gives
// for the same image and resolution, grouped in blocks and lines as the program's layout groups
// them. An engine serves one thread at a time; pages recognised side by side each need their own.
//
// Tesseract's own OpenMP threads are kept off: each engine runs on one core, so that pages side by
// side share the machine instead of crowding it (libgomp otherwise starts a team per recognising
// thread, and busy-waits in it: on a loaded machine a page then takes many times as long).
#pragma once

#include <memory>
#include <string>
#include <vector>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

// A recognised word and its box, in pixels of the page image from its top left corner (right and
// bottom exclusive).
struct OcrWord {
    std::string strText;   // UTF-8, no white space
    int iLeft = 0;
    int iTop = 0;
    int iRight = 0;
    int iBottom = 0;
};

// A text line: its baseline through two points (pixels, y down), its height as Tesseract's layout
// models the line's type (x-height, ascenders and descenders, pixels), its words left to right.
struct OcrLine {
    int iBaseX1 = 0;
    int iBaseY1 = 0;
    int iBaseX2 = 0;
    int iBaseY2 = 0;
    double dHeight = 0;
    std::vector<OcrWord> aWords;
};

// A block of text as Tesseract's layout finds it (a column, a heading, a caption): its lines in
// reading order.
struct OcrBlock {
    std::vector<OcrLine> aLines;
};

class COcrEngine {
public:
    COcrEngine();
    ~COcrEngine();
    COcrEngine(const COcrEngine&) = delete;
    COcrEngine& operator=(const COcrEngine&) = delete;

    // Loads the languages' data from the folder; throws COcrFailure (Engine) when Tesseract cannot.
    void Start(const std::string& strDataFolder, const std::string& strLanguages);

    // The text blocks of a page image (1 or 8 bits) at its resolution (dots per inch), in reading
    // order; none for a page without text. Each page as if the engine had just started, whatever
    // it read before. Throws COcrFailure (Engine) when recognition fails. Switches OpenMP's
    // parallel regions off on the calling thread, for good.
    std::vector<OcrBlock> Recognise(Pix* pPix, int iDotsPerInch);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_pApi;   // after Start
};

// The blocks' places and sizes multiplied by dFactor: boxes found on a reduced image, in pixels of
// the image it was reduced from.
void OcrScaleBlocks(std::vector<OcrBlock>& aBlocks, double dFactor);

// Sends the messages Tesseract and Leptonica print, in the whole process, nowhere; once, whichever
// engine or detector starts first.
void OcrQuietTesseract(tesseract::TessBaseAPI& api);
