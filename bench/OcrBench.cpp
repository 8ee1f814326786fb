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
//   - Reading order: a page in one column and in two, read back by plain pdftotext from our PDF and
//     from the program's.
//
// Not a test: run it by hand from a release build:
//     build-rel/bin/OrvOcrBench [--rounds N]
#include <orv/platform/Folders.h>

#include "common/LogClient.h"
#include "FormatHost.h"
#include "PdfTools.h"
#include "TesseractProgram.h"
#include "TypedPage.h"
#include "ocr/OcrSearchable.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("OCRBENCH");

namespace {

using namespace fixtures;

constexpr DWORD DOCUMENT_PAGES = 12;
constexpr unsigned DOCUMENT_THREADS = 4;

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

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// OcrMakeSearchable from one file into another: seconds taken.
double RunOurs(const std::string& strIn, const std::string& strOut, const char* pszLanguages, unsigned nThreads)
{
    const int fdIn = open(strIn.c_str(), O_RDONLY | O_CLOEXEC);
    const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fdIn < 0 || fdOut < 0)
        throw std::runtime_error("cannot open " + strIn + " or " + strOut);
    const auto tStart = std::chrono::steady_clock::now();
    const OcrResult result = OcrMakeSearchable(fdIn, fdOut, {pszLanguages, "", nThreads});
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
    std::printf("| page | ours (s) | tesseract (s) | ours / tesseract | words | accuracy ours | accuracy tesseract "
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

void MeasureDocument(const std::string& strBin, const std::string& strFolder, int nRounds)
{
    std::vector<Page> aPages;
    for (DWORD i = 0; i < DOCUMENT_PAGES; ++i)
        aPages.push_back(MakePage({false, {TypedPageImage(MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, i + 1}))}}));
    const std::string strIn = strFolder + "/document.pdf";
    WriteOurPdf(strBin, strIn, aPages);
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
        MeasurePages(strBin, szFolder, nRounds);
        MeasureDocument(strBin, szFolder, nRounds);
        MeasureColumns(strBin, szFolder);
        std::filesystem::remove_all(szFolder);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvOcrBench: %s\n", e.what());
        return 1;
    }
}
