#include "ocr/OcrSearchable.h"

#include "ocr/OcrEngine.h"
#include "ocr/OcrFailure.h"
#include "ocr/OcrLanguages.h"
#include "ocr/OcrOrientation.h"
#include "ocr/PageImage.h"
#include "ocr/PdfPages.h"
#include "ocr/TextLayer.h"

#include <allheaders.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr const char* GLYPHLESS_FONT = "pdf.ttf";   // in the data folder, from libtesseract's package

std::string ReadFontFile(const std::string& strFolder)
{
    const std::string strPath = strFolder + "/" + GLYPHLESS_FONT;
    std::ifstream file(strPath, std::ios::binary);
    std::string str((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || str.empty())
        throw COcrFailure(EOcrError::Engine, "the text layer's font " + strPath + " cannot be read");
    return str;
}

// Recognising threads that share one detector of orientation. Detecting takes an eighth or so of a
// page's recognition, and a detector holds some 40 MB (Tesseract's older classifier): shared by a
// few threads it is seldom waited for, and the memory stays with the pages.
constexpr unsigned THREADS_PER_DETECTOR = 4;

// A detector of orientation that several recognising threads share, one at a time; started by the
// first that needs it.
class CSharedDetector {
public:
    explicit CSharedDetector(const std::string& strDataFolder) : m_strDataFolder(strDataFolder) {}

    int UprightTurn(Pix* pPix, int iDotsPerInch)
    {
        std::lock_guard lock(m_mutex);
        if (!m_pDetector) {
            auto pDetector = std::make_unique<COcrOrientationDetector>();
            pDetector->Start(m_strDataFolder);
            m_pDetector = std::move(pDetector);
        }
        return m_pDetector->UprightTurn(pPix, iDotsPerInch);
    }

private:
    const std::string m_strDataFolder;
    std::mutex m_mutex;
    std::unique_ptr<COcrOrientationDetector> m_pDetector;   // m_mutex
};

// What a page gave: its text, and the clockwise turn that shows it upright.
struct PageText {
    std::vector<OcrBlock> aBlocks;   // pixels of the page's image turned so
    int iTurn = 0;
};

CUniquePix Turned(Pix* pPix, int iTurn)
{
    CUniquePix pTurned(pixRotateOrth(pPix, iTurn / 90));
    if (!pTurned)
        throw std::bad_alloc();
    return pTurned;
}

// Decodes a page's images and recognises the page: reduced first when it is larger than
// recognition takes, turned upright first when the detector (if any) is sure it stands turned.
PageText RecognisePage(COcrEngine& engine, CSharedDetector* pDetector, const std::vector<PageImagePart>& aParts,
                       int iDotsPerInch)
{
    CUniquePix pPix = PageImageDecode(aParts);
    const auto dwWidth = static_cast<DWORD>(pixGetWidth(pPix.get()));
    const double dScale = PageImageRecognitionScale(dwWidth, static_cast<DWORD>(pixGetHeight(pPix.get())));
    if (dScale < 1)
        pPix = PageImageReduce(pPix.get(), dScale);
    const int iDotsPerInchRecognised = std::max(1, static_cast<int>(std::lround(iDotsPerInch * dScale)));
    PageText text;
    if (pDetector != nullptr && (text.iTurn = pDetector->UprightTurn(pPix.get(), iDotsPerInchRecognised)) != 0)
        pPix = Turned(pPix.get(), text.iTurn);
    text.aBlocks = engine.Recognise(pPix.get(), iDotsPerInchRecognised);
    if (dScale < 1)
        OcrScaleBlocks(text.aBlocks, static_cast<double>(dwWidth) / (text.iTurn % 180 == 0 ? pixGetWidth(pPix.get())
                                                                                           : pixGetHeight(pPix.get())));
    if (text.aBlocks.empty())
        text.iTurn = 0;   // no text layer, nothing to show turned
    return text;
}

// Recognises the pages of a document on worker threads, each with an engine of its own (and a
// detector of orientation shared with a few others). A worker takes the next page and reads its
// images under the lock (libqpdf is not thread-safe), then decodes and recognises them on its own.
// The calling thread waits, tells the progress and collects the pages' text.
class CRecognition {
public:
    CRecognition(CPdfPages& pages, const OcrSettings& settings, const std::string& strFolder, bool bUpright)
        : m_pages(pages), m_settings(settings), m_strFolder(strFolder), m_aPages(pages.Count())
    {
        const unsigned nThreads = std::clamp(settings.nThreads, 1u, static_cast<unsigned>(pages.Count()));
        if (bUpright) {
            for (unsigned i = 0; i < nThreads; i += THREADS_PER_DETECTOR)
                m_apDetectors.push_back(std::make_unique<CSharedDetector>(strFolder));
        }
        for (unsigned i = 0; i < nThreads; ++i) {
            CSharedDetector* const pDetector = bUpright ? m_apDetectors[i / THREADS_PER_DETECTOR].get() : nullptr;
            m_aThreads.emplace_back([this, pDetector] { Work(pDetector); });
        }
    }

    // Lets the workers end after their page, and waits for them.
    ~CRecognition()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        for (std::thread& thread : m_aThreads)
            thread.join();
    }

    CRecognition(const CRecognition&) = delete;
    CRecognition& operator=(const CRecognition&) = delete;

    // The text of every page, once all are recognised; the first failure is thrown.
    std::vector<PageText> Wait(const OcrProgress& fnProgress)
    {
        const DWORD dwPages = m_pages.Count();
        if (fnProgress)
            fnProgress(0, dwPages);
        for (DWORD dwTold = 0; dwTold < dwPages;) {
            std::unique_lock lock(m_mutex);
            m_cvDone.wait(lock, [&] { return m_pFailure || m_dwDone > dwTold; });
            if (m_pFailure)
                std::rethrow_exception(m_pFailure);
            dwTold = m_dwDone;
            lock.unlock();
            if (fnProgress)
                fnProgress(dwTold, dwPages);
        }
        std::lock_guard lock(m_mutex);
        return std::move(m_aPages);
    }

private:
    // pDetector: the detector of orientation this thread shares, or none.
    void Work(CSharedDetector* pDetector) noexcept
    {
        try {
            COcrEngine engine;
            engine.Start(m_strFolder, m_settings.strLanguages);
            for (;;) {
                DWORD iPage = 0;
                std::vector<PageImagePart> aParts;
                {
                    std::lock_guard lock(m_mutex);
                    if (m_bStop || m_pFailure || m_dwNext == m_pages.Count())
                        return;
                    iPage = m_dwNext++;
                    aParts = m_pages.ReadImages(iPage);
                }
                PageText text = RecognisePage(engine, pDetector, aParts, m_pages.Geometry(iPage).iDotsPerInch);
                std::lock_guard lock(m_mutex);
                m_aPages[iPage] = std::move(text);
                ++m_dwDone;
                m_cvDone.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_pFailure)
                m_pFailure = std::current_exception();
            m_cvDone.notify_all();
        }
    }

    CPdfPages& m_pages;                   // ReadImages under m_mutex; Count and Geometry are fixed
    const OcrSettings& m_settings;
    const std::string m_strFolder;
    std::mutex m_mutex;
    std::condition_variable m_cvDone;     // a page done, or a failure
    DWORD m_dwNext = 0;                   // the next page to take; m_mutex
    DWORD m_dwDone = 0;                   // pages recognised; m_mutex
    bool m_bStop = false;                 // m_mutex
    std::exception_ptr m_pFailure;        // the first; m_mutex
    std::vector<PageText> m_aPages;       // by page; m_mutex
    std::vector<std::unique_ptr<CSharedDetector>> m_apDetectors;   // none unless pages are turned upright
    std::vector<std::thread> m_aThreads;  // declared last: they start once all else stands
};

DWORD WordCount(const std::vector<OcrBlock>& aBlocks)
{
    size_t n = 0;
    for (const OcrBlock& block : aBlocks)
        for (const OcrLine& line : block.aLines)
            n += line.aWords.size();
    return static_cast<DWORD>(n);
}

} // namespace

OcrResult OcrMakeSearchable(int fdIn, int fdOut, const OcrSettings& settings, const OcrProgress& fnProgress) noexcept
{
    const auto tStart = std::chrono::steady_clock::now();
    OcrResult result;
    try {
        const std::string strProblem = OcrLanguagesProblem(settings.strLanguages, settings.strDataFolder);
        if (!strProblem.empty())
            throw COcrFailure(EOcrError::LanguageData, strProblem);
        const std::string strFolder = OcrDataFolder(settings.strDataFolder);
        const std::string strFontFile = ReadFontFile(strFolder);
        CPdfPages pages(fdIn);
        result.dwPages = pages.Count();
        result.aiTurns.assign(pages.Count(), 0);
        if (settings.bUpright)
            result.strUpright = OcrOrientationProblem(strFolder);
        const bool bUpright = settings.bUpright && result.strUpright.empty();
        std::vector<PageText> aPages = CRecognition(pages, settings, strFolder, bUpright).Wait(fnProgress);
        CTextFont font;
        for (DWORD i = 0; i < pages.Count(); ++i) {
            const PageText& text = aPages[i];
            if (text.aBlocks.empty())
                continue;
            pages.AddTextLayer(i, TextLayerContent(text.aBlocks, pages.Geometry(i), text.iTurn, font), text.iTurn);
            result.dwWords += WordCount(text.aBlocks);
            result.aiTurns[i] = text.iTurn;
        }
        pages.Write(fdOut, font, strFontFile);
    } catch (const COcrFailure& e) {
        result.eError = e.eError;
        result.strError = e.what();
    } catch (const std::bad_alloc&) {
        result.eError = EOcrError::Engine;
        result.strError = "text recognition ran out of memory";
    } catch (const std::exception& e) {
        result.eError = EOcrError::Engine;
        result.strError = std::string("text recognition failed: ") + e.what();
    } catch (...) {
        result.eError = EOcrError::Engine;
        result.strError = "text recognition failed";
    }
    result.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    return result;
}

std::string OcrTurnsText(const OcrResult& result)
{
    if (!result.strUpright.empty())
        return ", pages not turned upright: " + result.strUpright;
    std::string str;
    for (size_t i = 0; i < result.aiTurns.size(); ++i) {
        if (result.aiTurns[i] != 0)
            str += (str.empty() ? ", pages turned upright: " : ", ") + std::to_string(i + 1) + " by " +
                   std::to_string(result.aiTurns[i]) + " degrees";
    }
    return str;
}
