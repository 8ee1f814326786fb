// Text recognition against the `tesseract` program, measured alike on typed pages of the tests'
// generator (A4 at 200 dots per inch, turned a little, specks): English and German in black and
// white (group 4), French in grey (JPEG), each saved as our PDF writer saves it (OrvK2PDF).
//   - Per page: OcrMakeSearchable on one thread, from our PDF to the searchable PDF, against the
//     program from the page's image to its PDF (`tesseract page out -l LANG pdf`), each the whole
//     work, its start-up and the loading of its language included; both on one core (the program
//     with OMP_THREAD_LIMIT=1). The runs alternate, round after round, after one round that is not
//     counted; figures are medians with their range.
//   - Word accuracy of each page, read back by pdftotext from our PDF and from the program's,
//     against the text the generator set; how much our PDF grew; and the bytes of the text layer
//     in ours and in the program's (all but the images' streams; its PDF structure included).
//   - A document of 12 English pages on 1 and on 4 threads: the time, and the processor time (user
//     and system) the runs took, which tells extra work from a machine too busy to give 4 cores.
//     The load average at the start is printed with the figures.
//   - The same document's peak memory on 1, 2, 4 and 7 threads, each run in a process of its own
//     forked before this one recognised anything: the peak resident set of the process, and what
//     recognition added to it, per thread (the worker's goal: at most 100 MB a thread).
//   - Reading order: a page in one column and in two, read back by plain pdftotext from our PDF and
//     from the program's.
//   - Orientation: Tesseract's detection on every kind of page, clean and worn, in each of the four
//     turns, with its confidence (where the floor OCR_UPRIGHT_CONFIDENCE comes from), and on pages
//     that must never be turned; what detection adds to an upright page, what a turned page takes
//     against the same page upright, and its accuracy; a document of turned pages on every core
//     against OCRmyPDF --rotate-pages (when the `ocrmypdf` program is installed).
//
// Not a test: run it by hand from a release build:
//     build-rel/bin/OrvOcrBench [--rounds N]
#include <orv/platform/Folders.h>

#include "common/LogClient.h"
#include "FormatHost.h"
#include "PdfTools.h"
#include "TesseractProgram.h"
#include "TypedPage.h"
#include "ocr/OcrLanguages.h"
#include "ocr/OcrOrientation.h"
#include "ocr/OcrSearchable.h"
#include "ocr/PageImage.h"
#include "ocr/PdfPages.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

ORV_LOG_MODULE_TEXT("OCRBENCH");

namespace {

using namespace fixtures;

constexpr DWORD DOCUMENT_PAGES = 12;
constexpr unsigned DOCUMENT_THREADS = 4;
constexpr unsigned MEMORY_THREADS[] = {1, 2, 4, 7};

struct CKind {
    const char* pszName;
    ETypedLanguage eLanguage;
    EInk eInk;
    const char* pszLanguages;
};
constexpr CKind KINDS[] = {
    {"English, group 4", ETypedLanguage::English, EInk::Bilevel, "eng"},
    {"German, group 4", ETypedLanguage::German, EInk::Bilevel, "deu"},
    {"French, JPEG grey", ETypedLanguage::French, EInk::Grey, "fra"},
};

double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double Median(std::vector<double> ad)
{
    std::sort(ad.begin(), ad.end());
    return ad.size() % 2 != 0 ? ad[ad.size() / 2] : (ad[ad.size() / 2 - 1] + ad[ad.size() / 2]) / 2;
}

// "median [min-max]" of the values, with that many decimals.
std::string Figure(const std::vector<double>& ad, int iDecimals)
{
    char sz[96];
    const auto [itMin, itMax] = std::minmax_element(ad.begin(), ad.end());
    std::snprintf(sz, sizeof sz, "%.*f [%.*f-%.*f]", iDecimals, Median(ad), iDecimals, *itMin, iDecimals, *itMax);
    return sz;
}

double FileSize(const std::string& strPath)
{
    return static_cast<double>(std::filesystem::file_size(strPath));
}

// Our PDF of the pages, as the save action writes it through the PDF formatter.
void WriteOurPdf(const std::string& strBin, const std::string& strPath, const std::vector<Page>& aPages)
{
    std::vector<std::span<const BYTE>> aSpans;
    for (const Page& page : aPages)
        aSpans.emplace_back(page.aby);
    if (FAILED(FormatHostWrite(strBin + "OrvK2PDF.vpi", strPath, aSpans)))
        throw std::runtime_error("writing " + strPath + " failed");
}

// The processor time of the calling thread alone.
double ThreadProcessorSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// OcrMakeSearchable from one file into another: seconds taken.
double RunOurs(const std::string& strIn, const std::string& strOut, const char* pszLanguages, unsigned nThreads,
               bool bUpright = true)
{
    const int fdIn = open(strIn.c_str(), O_RDONLY | O_CLOEXEC);
    const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fdIn < 0 || fdOut < 0)
        throw std::runtime_error("cannot open " + strIn + " or " + strOut);
    const auto tStart = std::chrono::steady_clock::now();
    const OcrResult result = OcrMakeSearchable(fdIn, fdOut, {pszLanguages, "", nThreads, bUpright});
    const double dSeconds = SecondsSince(tStart);
    close(fdIn);
    close(fdOut);
    if (result.eError != EOcrError::None)
        throw std::runtime_error("recognition failed: " + result.strError);
    return dSeconds;
}

double RunProgram(const std::string& strInput, const char* pszLanguages, const std::string& strOutBase)
{
    const auto tStart = std::chrono::steady_clock::now();
    std::string strOutput;
    if (RunTesseractProgram(strInput, TYPED_PAGE_DPI, pszLanguages, strOutBase, &strOutput) != 0)
        throw std::runtime_error("the tesseract program failed: " + strOutput);
    return SecondsSince(tStart);
}

// The bytes of a PDF file that are not its images' streams.
double BytesBesideImages(const std::string& strPath)
{
    QPDF pdf;
    pdf.processFile(strPath.c_str());
    double cbImages = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        for (auto& [strName, image] : page.getImages())
            cbImages += static_cast<double>(image.getRawStreamData()->getSize());
    return FileSize(strPath) - cbImages;
}

double Accuracy(const TypedPage& typed, const std::string& strPdf)
{
    return WordAccuracy(SplitWords(typed.Text()), SplitWords(PdfText(strPdf)));
}

void MeasurePages(const std::string& strBin, const std::string& strFolder, int nRounds)
{
    std::printf("\n| page | ours (s) | tesseract (s) | ours / tesseract | words | accuracy ours | accuracy tesseract "
                "| PDF growth | beside the image: before, ours, tesseract (KB) |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const CKind& kind : KINDS) {
        const std::string strBase = strFolder + "/" + std::to_string(&kind - KINDS);
        const TypedPage typed = MakeTypedPage({kind.eLanguage, kind.eInk, 1});
        const Image image = TypedPageImage(typed);
        const Page page = MakePage({false, {image}});
        WriteOurPdf(strBin, strBase + ".pdf", {page});
        const std::string strInput = WriteTesseractInput(page, image, strBase);
        std::vector<double> adOurs, adProgram, adRatios;
        for (int iRound = 0; iRound <= nRounds; ++iRound) {   // round 0 warms the caches up
            double dOurs = 0, dProgram = 0;
            if (iRound % 2 == 0) {
                dOurs = RunOurs(strBase + ".pdf", strBase + ".ours.pdf", kind.pszLanguages, 1);
                dProgram = RunProgram(strInput, kind.pszLanguages, strBase + ".tesseract");
            } else {
                dProgram = RunProgram(strInput, kind.pszLanguages, strBase + ".tesseract");
                dOurs = RunOurs(strBase + ".pdf", strBase + ".ours.pdf", kind.pszLanguages, 1);
            }
            if (iRound == 0)
                continue;
            adOurs.push_back(dOurs);
            adProgram.push_back(dProgram);
            adRatios.push_back(dOurs / dProgram);
        }
        std::printf("| %s | %s | %s | %s | %zu | %.3f | %.3f | %.1f %% of %.0f KB | %.1f, %.1f, %.1f |\n", kind.pszName,
                    Figure(adOurs, 2).c_str(), Figure(adProgram, 2).c_str(), Figure(adRatios, 2).c_str(),
                    typed.aWords.size(), Accuracy(typed, strBase + ".ours.pdf"),
                    Accuracy(typed, strBase + ".tesseract.pdf"),
                    100 * (FileSize(strBase + ".ours.pdf") / FileSize(strBase + ".pdf") - 1),
                    FileSize(strBase + ".pdf") / 1024, BytesBesideImages(strBase + ".pdf") / 1024,
                    BytesBesideImages(strBase + ".ours.pdf") / 1024, BytesBesideImages(strBase + ".tesseract.pdf") / 1024);
        std::fflush(stdout);
    }
}

// The document of DOCUMENT_PAGES English pages: its path.
std::string WriteDocument(const std::string& strBin, const std::string& strFolder)
{
    std::vector<Page> aPages;
    for (DWORD i = 0; i < DOCUMENT_PAGES; ++i)
        aPages.push_back(MakePage({false, {TypedPageImage(MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, i + 1}))}}));
    const std::string strIn = strFolder + "/document.pdf";
    WriteOurPdf(strBin, strIn, aPages);
    return strIn;
}

void MeasureDocument(const std::string& strIn, const std::string& strFolder, int nRounds)
{
    std::vector<double> adOne, adSeveral, adRatios, adProcessorOne, adProcessorSeveral;
    for (int iRound = 0; iRound <= nRounds; ++iRound) {
        const double dStartOne = ProcessorSeconds();
        const double dOne = RunOurs(strIn, strFolder + "/document.1.pdf", "eng", 1);
        const double dStartSeveral = ProcessorSeconds();
        const double dSeveral = RunOurs(strIn, strFolder + "/document.n.pdf", "eng", DOCUMENT_THREADS);
        const double dEnd = ProcessorSeconds();
        if (iRound == 0)
            continue;
        adOne.push_back(dOne);
        adSeveral.push_back(dSeveral);
        adRatios.push_back(dSeveral / dOne);
        adProcessorOne.push_back(dStartSeveral - dStartOne);
        adProcessorSeveral.push_back(dEnd - dStartSeveral);
    }
    std::printf("\n| %u English pages, group 4 | 1 thread (s) | %u threads (s) | %u threads / 1 thread "
                "| processor 1 thread (s) | processor %u threads (s) |\n|---|---|---|---|---|---|\n"
                "| | %s | %s | %s | %s | %s |\n",
                static_cast<unsigned>(DOCUMENT_PAGES), DOCUMENT_THREADS, DOCUMENT_THREADS, DOCUMENT_THREADS,
                Figure(adOne, 2).c_str(), Figure(adSeveral, 2).c_str(), Figure(adRatios, 3).c_str(),
                Figure(adProcessorOne, 2).c_str(), Figure(adProcessorSeveral, 2).c_str());
}

// The process's resident set now and at its peak since the last reset (VmRSS, VmHWM), in MB.
std::pair<double, double> ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    double dNow = 0, dPeak = 0;
    for (std::string strLine; std::getline(status, strLine);) {
        if (strLine.starts_with("VmRSS:"))
            dNow = std::atof(strLine.c_str() + 6) / 1024;
        else if (strLine.starts_with("VmHWM:"))
            dPeak = std::atof(strLine.c_str() + 6) / 1024;
    }
    return {dNow, dPeak};
}

// OcrMakeSearchable on nThreads threads in a child process, whose peak counts from its start: the
// resident set before the run and at its peak, in MB.
std::pair<double, double> MeasureMemory(const std::string& strIn, const std::string& strOut, unsigned nThreads)
{
    int afd[2];
    if (pipe(afd) != 0)
        throw std::runtime_error("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(afd[0]);
        std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts from here
        const double dBefore = ResidentMegabytes().first;
        try {
            RunOurs(strIn, strOut, "eng", nThreads);
        } catch (...) {
            _exit(1);
        }
        const double adFigures[2] = {dBefore, ResidentMegabytes().second};
        _exit(write(afd[1], adFigures, sizeof adFigures) == sizeof adFigures ? 0 : 1);
    }
    close(afd[1]);
    double adFigures[2] = {};
    const bool bRead = pid > 0 && read(afd[0], adFigures, sizeof adFigures) == sizeof adFigures;
    close(afd[0]);
    int iStatus = 0;
    if (pid < 0 || waitpid(pid, &iStatus, 0) != pid || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0 || !bRead)
        throw std::runtime_error("the run of " + std::to_string(nThreads) + " threads failed");
    return {adFigures[0], adFigures[1]};
}

// Run before anything else is recognised in this process, so that each child starts from a
// process that has loaded no engine.
void MeasureDocumentMemory(const std::string& strIn, const std::string& strFolder, int nRounds)
{
    std::printf("| %u English pages, group 4 | peak resident (MB) | added by recognition (MB) | added per thread "
                "(MB) |\n|---|---|---|---|\n",
                static_cast<unsigned>(DOCUMENT_PAGES));
    for (const unsigned nThreads : MEMORY_THREADS) {
        std::vector<double> adPeak, adAdded, adPerThread;
        for (int iRound = 0; iRound < nRounds; ++iRound) {
            const auto [dBefore, dPeak] = MeasureMemory(strIn, strFolder + "/document.m.pdf", nThreads);
            adPeak.push_back(dPeak);
            adAdded.push_back(dPeak - dBefore);
            adPerThread.push_back((dPeak - dBefore) / nThreads);
        }
        std::printf("| %u threads | %s | %s | %s |\n", nThreads, Figure(adPeak, 0).c_str(), Figure(adAdded, 0).c_str(),
                    Figure(adPerThread, 0).c_str());
        std::fflush(stdout);
    }
}

double Accuracy(const TypedPage& typed, const std::string& strPdf, int iPage)
{
    return WordAccuracy(SplitWords(typed.Text()), SplitWords(PdfText(strPdf, iPage)));
}

void MeasureColumns(const std::string& strBin, const std::string& strFolder)
{
    std::printf("\n| plain pdftotext, English, group 4 | words | accuracy ours | accuracy tesseract |\n|---|---|---|---|\n");
    for (const DWORD dwColumns : {1u, 2u}) {
        const std::string strBase = strFolder + "/columns" + std::to_string(dwColumns);
        TypedPageSpec spec{ETypedLanguage::English, EInk::Bilevel, 3};
        spec.dwColumns = dwColumns;
        const TypedPage typed = MakeTypedPage(spec);
        const Image image = TypedPageImage(typed);
        const Page page = MakePage({false, {image}});
        WriteOurPdf(strBin, strBase + ".pdf", {page});
        RunOurs(strBase + ".pdf", strBase + ".ours.pdf", "eng", 1);
        RunProgram(WriteTesseractInput(page, image, strBase), "eng", strBase + ".tesseract");
        std::printf("| %u column%s | %zu | %.3f | %.3f |\n", static_cast<unsigned>(dwColumns), dwColumns > 1 ? "s" : "",
                    typed.aWords.size(), Accuracy(typed, strBase + ".ours.pdf"), Accuracy(typed, strBase + ".tesseract.pdf"));
        std::fflush(stdout);
    }
}

// A page of the orientation tables, as sent: its picture, and the typed words it holds (none for a
// page without running text).
struct SentPage {
    std::string strName;
    int iTurned = 0;       // clockwise, as it lies
    Image image;
    TypedPage typed;
};

Image ImageOf(const Picture& picture)
{
    TypedPage page;
    page.picture = picture;
    return TypedPageImage(page);
}

SentPage Sent(const std::string& strName, const TypedPage& upright, int iTurned)
{
    const TypedPage turned = TurnTypedPage(upright, iTurned);
    return {strName, iTurned, TypedPageImage(turned), upright};
}

// Typed pages of every kind, clean and worn, in each turn: where turned pages must be found; and
// pages of little text (a line, three lines), tables, small print and columns, turned too.
std::vector<SentPage> TurnedPages()
{
    std::vector<SentPage> aPages;
    const auto fnTurns = [&](const std::string& strName, const TypedPage& typed) {
        for (const int iTurn : {0, 90, 180, 270})
            aPages.push_back(Sent(strName, typed, iTurn));
    };
    for (const CKind& kind : KINDS) {
        for (const bool bWorn : {false, true}) {
            for (DWORD dwSeed = 1; dwSeed <= 2; ++dwSeed) {
                TypedPageSpec spec{kind.eLanguage, kind.eInk, dwSeed};
                spec.bWorn = bWorn;
                fnTurns(std::string(kind.pszName) + (bWorn ? ", worn" : ""), MakeTypedPage(spec));
            }
        }
        for (const DWORD dwHeight : {370u, 480u}) {
            for (const bool bWorn : {false, true}) {
                TypedPageSpec spec{kind.eLanguage, kind.eInk, 3, 1654, dwHeight};
                spec.bWorn = bWorn;
                fnTurns(std::string(kind.pszName) + (dwHeight < 400 ? ", one line" : ", three lines") + (bWorn ? ", worn" : ""),
                        MakeTypedPage(spec));
            }
        }
        TypedPageSpec small{kind.eLanguage, kind.eInk, 4, 1654, 1100};
        small.dwPoints = 8;
        fnTurns(std::string(kind.pszName) + ", 8 pt print", MakeTypedPage(small));
        fnTurns(std::string(kind.pszName) + ", a table", MakeTablePage({kind.eLanguage, kind.eInk, 5, 1654, 1100}));
        TypedPageSpec columns{kind.eLanguage, kind.eInk, 6, 1654, 1100};
        columns.dwColumns = 2;
        fnTurns(std::string(kind.pszName) + ", two columns", MakeTypedPage(columns));
    }
    return aPages;
}

// Upright pages that must never be turned.
std::vector<SentPage> UprightPages()
{
    std::vector<SentPage> aPages;
    for (const EInk eInk : {EInk::Bilevel, EInk::Grey}) {
        const char* pszInk = eInk == EInk::Bilevel ? "group 4" : "JPEG grey";
        TypedPageSpec spec{ETypedLanguage::English, eInk, 4};
        spec.dwColumns = 2;
        aPages.push_back(Sent(std::string("two columns, ") + pszInk, MakeTypedPage(spec), 0));
        aPages.push_back(Sent(std::string("a table, ") + pszInk, MakeTablePage({ETypedLanguage::German, eInk, 5}), 0));
        spec = {ETypedLanguage::French, eInk, 6};
        spec.dwPoints = 8;
        aPages.push_back(Sent(std::string("8 pt print, ") + pszInk, MakeTypedPage(spec), 0));
        aPages.push_back({std::string("shapes, ") + pszInk, 0, ImageOf(MakeShapesPicture(1654, 2339, eInk, 7)), {}});
    }
    Picture blank{1654, 2339, 1, Bytes(size_t{(1654 + 7) / 8} * 2339, 0)};
    aPages.push_back({"blank, group 4", 0, ImageOf(blank), {}});
    Picture noise = blank;
    DWORD dwState = 5;
    for (BYTE& by : noise.abyRows)
        for (int iBit = 0; iBit < 8; ++iBit)
            if (NextRandom(dwState) % 20 == 0)
                by |= static_cast<BYTE>(0x80 >> iBit);
    aPages.push_back({"noise, group 4", 0, ImageOf(noise), {}});
    return aPages;
}

// Tesseract's detection on every page, as the recognition reads the page back from our PDF.
void MeasureDetection(const std::string& strBin, const std::string& strFolder, const std::vector<SentPage>& aPages)
{
    std::vector<Page> aTiffs;
    for (const SentPage& page : aPages)
        aTiffs.push_back(MakePage({false, {page.image}}));
    const std::string strPdf = strFolder + "/orientation.pdf";
    WriteOurPdf(strBin, strPdf, aTiffs);
    const int fd = open(strPdf.c_str(), O_RDONLY | O_CLOEXEC);
    CPdfPages pages(fd);
    close(fd);
    COcrOrientationDetector detector;
    const double dStartStart = ThreadProcessorSeconds();
    detector.Start(OcrDefaultDataFolder());
    std::printf("\nthe detection's start: %.2f processor seconds\n", ThreadProcessorSeconds() - dStartStart);
    std::printf("\n| page | fed in turned | found | turn found | confidence | shown | processor seconds |\n"
                "|---|---|---|---|---|---|---|\n");
    float fLeastRight = 1e9f, fMostWrong = 0;
    for (DWORD i = 0; i < pages.Count(); ++i) {
        const CUniquePix pPix = PageImageDecode(pages.ReadImages(i));
        const double dStart = ThreadProcessorSeconds();
        const OcrOrientation orientation = detector.Detect(pPix.get(), pages.Geometry(i).iDotsPerInch);
        const double dSeconds = ThreadProcessorSeconds() - dStart;
        const int iUpright = (360 - aPages[i].iTurned) % 360;
        const bool bRight = orientation.bFound && orientation.iTurn == iUpright;
        if (bRight && iUpright != 0)
            fLeastRight = std::min(fLeastRight, orientation.fConfidence);
        if (orientation.bFound && !bRight)
            fMostWrong = std::max(fMostWrong, orientation.fConfidence);
        const int iShown = orientation.bFound && orientation.fConfidence >= OCR_UPRIGHT_CONFIDENCE ? orientation.iTurn : 0;
        const char* pszShown = iShown == iUpright ? "upright" : iShown == 0 ? "left turned" : "WRONGLY TURNED";
        std::printf("| %s | %d | %s | %d | %.2f | %s | %.2f |\n", aPages[i].strName.c_str(), aPages[i].iTurned,
                    orientation.bFound ? "yes" : "no", orientation.iTurn, orientation.fConfidence, pszShown, dSeconds);
        std::fflush(stdout);
    }
    std::printf("\nleast confidence of a turned page found rightly %.2f; most confidence of a wrong answer %.2f; "
                "floor %.2f\n", fLeastRight, fMostWrong, OCR_UPRIGHT_CONFIDENCE);
}

// Per document of four pages on one thread: upright with and without detection, and the same pages
// turned. Processor time (the recognising thread's, and this thread's waiting): on a machine others
// share, the time from start to end measures mostly their load; the least of the rounds is the
// work itself, the median what the load left of it.
void MeasureTurnedPages(const std::string& strBin, const std::string& strFolder, int nRounds)
{
    constexpr int TURNS[] = {90, 180, 270, 90};
    std::printf("\n| 4 pages, processor seconds: median [least] | upright, no detection | upright | detection adds "
                "| turned 90, 180, 270, 90 | turned / upright | accuracy upright | accuracy turned |\n"
                "|---|---|---|---|---|---|---|---|\n");
    const auto fnProcessor = [&](const std::string& strIn, const std::string& strOut, const char* pszLanguages, bool bUpright) {
        const double dStart = ProcessorSeconds();
        RunOurs(strIn, strOut, pszLanguages, 1, bUpright);
        return ProcessorSeconds() - dStart;
    };
    const auto fnFigure = [](const std::vector<double>& ad, int iDecimals) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "%.*f [%.*f]", iDecimals, Median(ad), iDecimals, *std::min_element(ad.begin(), ad.end()));
        return std::string(sz);
    };
    for (const CKind& kind : KINDS) {
        std::vector<TypedPage> aTyped;
        std::vector<Page> aUpright, aTurned;
        for (DWORD i = 0; i < std::size(TURNS); ++i) {
            aTyped.push_back(MakeTypedPage({kind.eLanguage, kind.eInk, i + 1}));
            aUpright.push_back(MakePage({false, {TypedPageImage(aTyped.back())}}));
            aTurned.push_back(MakePage({false, {TypedPageImage(TurnTypedPage(aTyped.back(), TURNS[i]))}}));
        }
        const std::string strUpright = strFolder + "/upright.pdf", strTurned = strFolder + "/turned.pdf";
        WriteOurPdf(strBin, strUpright, aUpright);
        WriteOurPdf(strBin, strTurned, aTurned);
        std::vector<double> adPlain, adUpright, adTurned;
        for (int iRound = 0; iRound <= nRounds; ++iRound) {
            const double dPlain = fnProcessor(strUpright, strFolder + "/plain.ours.pdf", kind.pszLanguages, false);
            const double dUpright = fnProcessor(strUpright, strFolder + "/upright.ours.pdf", kind.pszLanguages, true);
            const double dTurned = fnProcessor(strTurned, strFolder + "/turned.ours.pdf", kind.pszLanguages, true);
            if (iRound == 0)
                continue;
            adPlain.push_back(dPlain);
            adUpright.push_back(dUpright);
            adTurned.push_back(dTurned);
        }
        const auto fnAccuracy = [&](const std::string& strPdf) {
            double d = 0;
            for (size_t i = 0; i < aTyped.size(); ++i)
                d += Accuracy(aTyped[i], strPdf, static_cast<int>(i + 1)) / static_cast<double>(aTyped.size());
            return d;
        };
        const auto fnRatio = [](const std::vector<double>& ad1, const std::vector<double>& ad2) {
            return Median(ad1) / Median(ad2);
        };
        const double dLeastPlain = *std::min_element(adPlain.begin(), adPlain.end());
        const double dLeastUpright = *std::min_element(adUpright.begin(), adUpright.end());
        std::printf("| %s | %s | %s | %.1f %% [%.1f %%] | %s | %.3f [%.3f] | %.3f | %.3f |\n", kind.pszName,
                    fnFigure(adPlain, 2).c_str(), fnFigure(adUpright, 2).c_str(), 100 * (fnRatio(adUpright, adPlain) - 1),
                    100 * (dLeastUpright / dLeastPlain - 1), fnFigure(adTurned, 2).c_str(), fnRatio(adTurned, adUpright),
                    *std::min_element(adTurned.begin(), adTurned.end()) / dLeastUpright,
                    fnAccuracy(strFolder + "/upright.ours.pdf"), fnAccuracy(strFolder + "/turned.ours.pdf"));
        std::fflush(stdout);
    }
}

// The processor time of this process's children that have ended (and of theirs).
double ChildrenProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A document of turned pages on every core: ours against OCRmyPDF --rotate-pages, the time from
// start to end and the processor time.
void MeasureTurnedDocument(const std::string& strBin, const std::string& strFolder, int nRounds)
{
    constexpr int TURNS[] = {90, 180, 270, 90, 180};
    std::vector<TypedPage> aTyped;
    std::vector<Page> aPages;
    for (DWORD i = 0; i < std::size(TURNS); ++i) {
        aTyped.push_back(MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, 30 + i}));
        aPages.push_back(MakePage({false, {TypedPageImage(TurnTypedPage(aTyped.back(), TURNS[i]))}}));
    }
    const std::string strIn = strFolder + "/turned-document.pdf";
    WriteOurPdf(strBin, strIn, aPages);
    const auto nCores = static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN));
    std::string strOutput;
    const bool bOcrmypdf = RunTool({"ocrmypdf", "--version"}, &strOutput) == 0;
    std::vector<double> adOurs, adTheirs, adRatios, adOursProcessor, adTheirsProcessor;
    for (int iRound = 0; iRound <= nRounds; ++iRound) {
        const double dStart = ProcessorSeconds();
        const double dOurs = RunOurs(strIn, strFolder + "/turned-document.ours.pdf", "eng", nCores);
        const double dOursProcessor = ProcessorSeconds() - dStart;
        const double dChildrenStart = ChildrenProcessorSeconds();
        const auto tStart = std::chrono::steady_clock::now();
        if (bOcrmypdf && RunTool({"ocrmypdf", "--rotate-pages", "-l", "eng", "-j", std::to_string(nCores), "--quiet",
                                  strIn, strFolder + "/turned-document.ocrmypdf.pdf"},
                                 &strOutput) != 0)
            throw std::runtime_error("ocrmypdf failed: " + strOutput);
        const double dTheirs = SecondsSince(tStart);
        if (iRound == 0)
            continue;
        adOurs.push_back(dOurs);
        adOursProcessor.push_back(dOursProcessor);
        adTheirs.push_back(dTheirs);
        adTheirsProcessor.push_back(ChildrenProcessorSeconds() - dChildrenStart);
        adRatios.push_back(dOurs / dTheirs);
    }
    const auto fnAccuracies = [&](const std::string& strPdf) {
        std::string str;
        for (size_t i = 0; i < aTyped.size(); ++i) {
            char sz[16];
            std::snprintf(sz, sizeof sz, "%.3f", Accuracy(aTyped[i], strPdf, static_cast<int>(i + 1)));
            str += (str.empty() ? "" : ", ") + std::string(sz);
        }
        return str;
    };
    std::printf("\n| %zu English pages turned 90, 180, 270, 90, 180, %u threads | seconds | processor seconds "
                "| accuracy by page |\n|---|---|---|---|\n| ours | %s | %s | %s |\n",
                aTyped.size(), nCores, Figure(adOurs, 2).c_str(), Figure(adOursProcessor, 2).c_str(),
                fnAccuracies(strFolder + "/turned-document.ours.pdf").c_str());
    if (bOcrmypdf)
        std::printf("| OCRmyPDF --rotate-pages | %s | %s | %s |\n| ours / OCRmyPDF | %s | | |\n", Figure(adTheirs, 2).c_str(),
                    Figure(adTheirsProcessor, 2).c_str(), fnAccuracies(strFolder + "/turned-document.ocrmypdf.pdf").c_str(),
                    Figure(adRatios, 3).c_str());
    else
        std::printf("| OCRmyPDF | not installed | | |\n");
}

int ParseRounds(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0)
        return std::max(1, std::atoi(argv[2]));
    if (argc != 1)
        throw std::runtime_error("usage: OrvOcrBench [--rounds N]");
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const int nRounds = ParseRounds(argc, argv);
        std::string strBin;
        if (OrvProgramFolder(strBin) != ERROR_SUCCESS)
            throw std::runtime_error("no program folder");
        char szFolder[] = "/tmp/OrvOcrBench.XXXXXX";
        if (mkdtemp(szFolder) == nullptr)
            throw std::runtime_error("no temporary folder");
        double adLoad[1] = {};
        getloadavg(adLoad, 1);
        std::printf("load average %.1f on %ld processors\n\n", adLoad[0], sysconf(_SC_NPROCESSORS_ONLN));
        const std::string strDocument = WriteDocument(strBin, szFolder);
        MeasureDocumentMemory(strDocument, szFolder, nRounds);
        MeasurePages(strBin, szFolder, nRounds);
        MeasureDocument(strDocument, szFolder, nRounds);
        MeasureColumns(strBin, szFolder);
        MeasureDetection(strBin, szFolder, TurnedPages());
        MeasureDetection(strBin, szFolder, UprightPages());
        MeasureTurnedPages(strBin, szFolder, nRounds);
        MeasureTurnedDocument(strBin, szFolder, nRounds);
        std::filesystem::remove_all(szFolder);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvOcrBench: %s\n", e.what());
        return 1;
    }
}
