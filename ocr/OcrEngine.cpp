#include "ocr/OcrEngine.h"

#include "ocr/OcrFailure.h"

#include <allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <mutex>

namespace {

// The text of the iterator's element at the level without white space around it (on a page of
// specks Tesseract finds "words" of a blank); empty for none.
std::string TextAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel eLevel)
{
    const std::unique_ptr<char[]> psz(it.GetUTF8Text(eLevel));
    const std::string str = psz ? psz.get() : "";
    constexpr const char* WHITE_SPACE = " \t\r\n";
    const size_t iFirst = str.find_first_not_of(WHITE_SPACE);
    return iFirst == std::string::npos ? std::string() : str.substr(iFirst, str.find_last_not_of(WHITE_SPACE) - iFirst + 1);
}

OcrLine LineAt(const tesseract::ResultIterator& it)
{
    OcrLine line;
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &line.iBaseX1, &line.iBaseY1, &line.iBaseX2, &line.iBaseY2)) {
        int iLeft = 0, iTop = 0, iRight = 0, iBottom = 0;   // no baseline found: the line's bottom stands in
        it.BoundingBox(tesseract::RIL_TEXTLINE, &iLeft, &iTop, &iRight, &iBottom);
        line.iBaseX1 = iLeft;
        line.iBaseX2 = iRight;
        line.iBaseY1 = line.iBaseY2 = iBottom;
    }
    float fHeight = 0, fDescenders = 0, fAscenders = 0;
    it.RowAttributes(&fHeight, &fDescenders, &fAscenders);
    line.dHeight = fHeight;
    return line;
}

} // namespace

void OcrQuietTesseract(tesseract::TessBaseAPI& api)
{
    // Tesseract's own messages ("Empty page!!") and Leptonica's beneath it (the orientation
    // detection's on a page without letters) would go to the standard error of a program nobody
    // watches; what fails is reported by our results. The settings are the whole process's, set
    // once, before any engine of another thread can print.
    static std::once_flag s_quiet;
    std::call_once(s_quiet, [&] {
        api.SetVariable("debug_file", "/dev/null");
        setMsgSeverity(L_SEVERITY_NONE);
    });
}

COcrEngine::COcrEngine() = default;

COcrEngine::~COcrEngine()
{
    if (m_pApi)
        m_pApi->End();
}

void COcrEngine::Start(const std::string& strDataFolder, const std::string& strLanguages)
{
    auto pApi = std::make_unique<tesseract::TessBaseAPI>();
    OcrQuietTesseract(*pApi);
    if (pApi->Init(strDataFolder.c_str(), strLanguages.c_str(), tesseract::OEM_DEFAULT) != 0)
        throw COcrFailure(EOcrError::Engine,
                          "Tesseract could not load the languages \"" + strLanguages + "\" from " + strDataFolder);
    pApi->SetPageSegMode(tesseract::PSM_AUTO);   // the program's default; the library's is one block
    m_pApi = std::move(pApi);
}

std::vector<OcrBlock> COcrEngine::Recognise(Pix* pPix, int iDotsPerInch)
{
    // No active parallel region on this thread: Tesseract's OpenMP loops run on it alone. The
    // setting is the thread's own in libgomp (OMP_THREAD_LIMIT would have to be in the program's
    // environment before libgomp loads).
    omp_set_max_active_levels(0);
    // What the classifier of Tesseract's older engine learnt from the pages before is forgotten,
    // so that a page reads the same on whichever thread, after whichever page (the packs we use
    // run the LSTM engine alone, which learns nothing).
    m_pApi->ClearAdaptiveClassifier();
    pixSetResolution(pPix, iDotsPerInch, iDotsPerInch);
    m_pApi->SetImage(pPix);
    m_pApi->SetSourceResolution(iDotsPerInch);
    if (m_pApi->Recognize(nullptr) != 0) {
        m_pApi->Clear();
        throw COcrFailure(EOcrError::Engine, "Tesseract failed to recognise a page");
    }
    std::vector<OcrBlock> aBlocks;
    {
        // The iterator reads the engine's results: it ends before Clear frees them.
        const std::unique_ptr<tesseract::ResultIterator> pIt(m_pApi->GetIterator());
        if (pIt) {
            do {
                if (pIt->Empty(tesseract::RIL_WORD))
                    continue;
                if (aBlocks.empty() || pIt->IsAtBeginningOf(tesseract::RIL_BLOCK))
                    aBlocks.emplace_back();
                std::vector<OcrLine>& aLines = aBlocks.back().aLines;
                if (aLines.empty() || pIt->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                    aLines.push_back(LineAt(*pIt));
                OcrWord word;
                word.strText = TextAt(*pIt, tesseract::RIL_WORD);
                pIt->BoundingBox(tesseract::RIL_WORD, &word.iLeft, &word.iTop, &word.iRight, &word.iBottom);
                if (!word.strText.empty() && word.iRight > word.iLeft && word.iBottom > word.iTop)
                    aLines.back().aWords.push_back(std::move(word));
            } while (pIt->Next(tesseract::RIL_WORD));
        }
    }
    m_pApi->Clear();
    for (OcrBlock& block : aBlocks)
        std::erase_if(block.aLines, [](const OcrLine& line) { return line.aWords.empty(); });
    std::erase_if(aBlocks, [](const OcrBlock& block) { return block.aLines.empty(); });
    return aBlocks;
}

void OcrScaleBlocks(std::vector<OcrBlock>& aBlocks, double dFactor)
{
    const auto fnScale = [dFactor](int& i) { i = static_cast<int>(std::lround(i * dFactor)); };
    for (OcrBlock& block : aBlocks) {
        for (OcrLine& line : block.aLines) {
            for (int* pi : {&line.iBaseX1, &line.iBaseY1, &line.iBaseX2, &line.iBaseY2})
                fnScale(*pi);
            line.dHeight *= dFactor;
            for (OcrWord& word : line.aWords) {
                for (int* pi : {&word.iLeft, &word.iTop, &word.iRight, &word.iBottom})
                    fnScale(*pi);
            }
        }
    }
}
