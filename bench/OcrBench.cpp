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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        std::filesystem::remove_all(szFolder);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvOcrBench: %s\n", e.what());
        return 1;
    }
}
