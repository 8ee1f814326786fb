// Which way up a page's text stands: Tesseract's own orientation detection (its older engine with
// osd.traineddata, from the package tesseract-ocr-osd; OcrOrientationProblem tells whether it is
// there), which tries up to 150 of the page's letter-sized shapes in each of the four turns and
// scores them. A page is turned only when the detection is sure (OCR_UPRIGHT_CONFIDENCE): a page
// of too little text, a blank page or a page of pictures is never turned.
//
// One detector serves one thread at a time; it holds some 40 MB (its classifier's tables), so
// several recognising threads share one.
#pragma once

#include <memory>
#include <string>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

// The least confidence (Tesseract's score: how far the best turn's summed log-likelihood over the
// shapes tried stands above the next one's) from which a page is turned. It grows with the shapes
// the page offers, up to the 150 tried. Measured (OrvOcrBench) on the typed pages of the tests,
// clean and worn, in English, German and French, group 4 and JPEG grey, in every turn (142 pages):
// whole pages score 11 to 20, clean or worn, two columns 11 to 20, 8 pt print 9.7 to 21, tables
// 7.3 to 12, three lines of text 9.9 to 18 (worn 6.4 to 17), a single line 6.2 to 7.6 (worn 0.1 to
// 6.3); the only wrong answers came on a single worn grey line, at most 0.84 over several runs (3.0
// while Tesseract tried 250 shapes); pages of shapes, specks or nothing offer too few to score. The
// floor lies well above every wrong answer and below every page of three lines or a table: a page
// of a single line is turned only where it is clean.
constexpr float OCR_UPRIGHT_CONFIDENCE = 6.0f;

// What the detection found: the clockwise turn (degrees: 0, 90, 180 or 270) that shows the page's
// text upright, and how sure it is; bFound false where the page has too little text to tell.
struct OcrOrientation {
    bool bFound = false;
    int iTurn = 0;
    float fConfidence = 0;
};

class COcrOrientationDetector {
public:
    COcrOrientationDetector();
    ~COcrOrientationDetector();
    COcrOrientationDetector(const COcrOrientationDetector&) = delete;
    COcrOrientationDetector& operator=(const COcrOrientationDetector&) = delete;

    // Loads the detection's data from the folder; throws COcrFailure (Engine) when Tesseract cannot.
    void Start(const std::string& strDataFolder);

    // The orientation of a page image (1 or 8 bits) at its resolution (dots per inch): of its
    // middle half where that is sure, else of the whole page.
    OcrOrientation Detect(Pix* pPix, int iDotsPerInch);

    // The clockwise turn that shows the page upright: Detect's where it is sure, else 0.
    int UprightTurn(Pix* pPix, int iDotsPerInch);

private:
    // Of the image's part set (SetRectangle).
    OcrOrientation DetectHere();

    std::unique_ptr<tesseract::TessBaseAPI> m_pApi;   // after Start
};
