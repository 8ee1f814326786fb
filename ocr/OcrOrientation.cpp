#include "ocr/OcrOrientation.h"

#include "ocr/OcrEngine.h"
#include "ocr/OcrFailure.h"
#include "ocr/OcrLanguages.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>

namespace {

constexpr const char* LETTERS_TRIED = "30";   // Tesseract tries five times as many shapes, and needs half as many

bool IsSure(const OcrOrientation& orientation)
{
    return orientation.bFound && orientation.fConfidence >= OCR_UPRIGHT_CONFIDENCE;
}

} // namespace

COcrOrientationDetector::COcrOrientationDetector() = default;

COcrOrientationDetector::~COcrOrientationDetector()
{
    if (m_pApi)
        m_pApi->End();
}

void COcrOrientationDetector::Start(const std::string& strDataFolder)
{
    auto pApi = std::make_unique<tesseract::TessBaseAPI>();
    OcrQuietTesseract(*pApi);
    // The detection's data holds the older engine's classifier only.
    if (pApi->Init(strDataFolder.c_str(), OCR_ORIENTATION_DATA, tesseract::OEM_TESSERACT_ONLY) != 0)
        throw COcrFailure(EOcrError::Engine, std::string("Tesseract could not load its orientation data from ") + strDataFolder);
    // Trying each shape in four turns is most of the detection's work: 150 shapes (Tesseract tries
    // 250) tell a page of text as surely, in less time (OCR_UPRIGHT_CONFIDENCE).
    pApi->SetVariable("min_characters_to_try", LETTERS_TRIED);
    m_pApi = std::move(pApi);
}

OcrOrientation COcrOrientationDetector::Detect(Pix* pPix, int iDotsPerInch)
{
    pixSetResolution(pPix, iDotsPerInch, iDotsPerInch);
    m_pApi->SetImage(pPix);
    m_pApi->SetSourceResolution(iDotsPerInch);
    // A page of text offers far more letters than the detection tries, and finding them costs more
    // than trying them: the middle half of the page is looked at first, the whole page only when
    // that leaves the detection unsure (little text, or none there).
    const int iWidth = pixGetWidth(pPix), iHeight = pixGetHeight(pPix);
    m_pApi->SetRectangle(0, iHeight / 4, iWidth, iHeight / 2);
    OcrOrientation orientation = DetectHere();
    if (!IsSure(orientation)) {
        m_pApi->SetRectangle(0, 0, iWidth, iHeight);
        orientation = DetectHere();
    }
    m_pApi->Clear();
    return orientation;
}

OcrOrientation COcrOrientationDetector::DetectHere()
{
    OcrOrientation orientation;
    int iDegrees = 0;
    const char* pszScript = nullptr;
    float fScriptConfidence = 0;
    // Tesseract gives the turn the text has on the page, counterclockwise; showing it upright
    // takes as much clockwise.
    orientation.bFound = m_pApi->DetectOrientationScript(&iDegrees, &orientation.fConfidence, &pszScript, &fScriptConfidence);
    orientation.iTurn = orientation.bFound ? (360 - iDegrees) % 360 : 0;
    return orientation;
}

int COcrOrientationDetector::UprightTurn(Pix* pPix, int iDotsPerInch)
{
    const OcrOrientation orientation = Detect(pPix, iDotsPerInch);
    return IsSure(orientation) ? orientation.iTurn : 0;
}
