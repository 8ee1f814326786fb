#include "ocr/OcrEngine.h"

#include "ocr/OcrFailure.h"

#include <allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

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
    int iLeft = 0, iRight = 0;
    it.BoundingBox(tesseract::RIL_TEXTLINE, &iLeft, &line.iTop, &iRight, &line.iBottom);
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &line.iBaseX1, &line.iBaseY1, &line.iBaseX2, &line.iBaseY2)) {
        line.iBaseX1 = iLeft;   // no baseline found: the line's bottom stands in
        line.iBaseX2 = iRight;
        line.iBaseY1 = line.iBaseY2 = line.iBottom;
    }
    return line;
}

} // namespace

COcrEngine::COcrEngine() = default;

COcrEngine::~COcrEngine()
{
    if (m_pApi)
        m_pApi->End();
}

void COcrEngine::Start(const std::string& strDataFolder, const std::string& strLanguages)
{
    auto pApi = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's own messages ("Empty page!!") would go to the standard error of a program nobody
    // watches; what fails is reported by our results. The setting is one for the whole process,
    // set once, before any engine of another thread can print.
    static std::once_flag s_quiet;
    std::call_once(s_quiet, [&] { pApi->SetVariable("debug_file", "/dev/null"); });
    if (pApi->Init(strDataFolder.c_str(), strLanguages.c_str(), tesseract::OEM_DEFAULT) != 0)
        throw COcrFailure(EOcrError::Engine,
                          "Tesseract could not load the languages \"" + strLanguages + "\" from " + strDataFolder);
    pApi->SetPageSegMode(tesseract::PSM_AUTO);   // the program's default; the library's is one block
    m_pApi = std::move(pApi);
}

std::vector<OcrLine> COcrEngine::Recognise(Pix* pPix, int iDotsPerInch)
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
    std::vector<OcrLine> aLines;
    {
        // The iterator reads the engine's results: it ends before Clear frees them.
        const std::unique_ptr<tesseract::ResultIterator> pIt(m_pApi->GetIterator());
        if (pIt) {
            do {
                if (pIt->Empty(tesseract::RIL_WORD))
                    continue;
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
    std::erase_if(aLines, [](const OcrLine& line) { return line.aWords.empty(); });
    return aLines;
}
