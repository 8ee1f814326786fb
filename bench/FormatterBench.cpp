// The formatters' writers against libtiff's tools: one set of generated pages converted to PDF by
// CKes2PDF and by tiff2pdf, and to one multi-page TIFF by CKes2TIF and by tiffcp. Our time is
// reported as a ratio of theirs at the end. The tools' times include starting their process
// (about a millisecond), ours run in this process; all times are wall-clock times.
//
// Not a test: run build/bin/OrvFormatterBench by hand (Google Benchmark's options apply).
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LogClient.h"
#include "formatters/Kes2PDF.h"
#include "formatters/Kes2TIF.h"
#include "PageGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("FORMATBENCH");

namespace {

using fixtures::ECompression;

// Appliance-like pages: letter-size fax pages in group 4 (one strip, as the appliance sends them)
// and grey pages in LZW at 100 dots per inch.
constexpr DWORD G4_PAGES = 8;
constexpr DWORD LZW_PAGES = 4;

struct CPageSet {
    std::string strFolder;
    std::vector<fixtures::Page> aPages;
    std::vector<std::string> astrPageFiles;   // one TIFF per page, for tiffcp
    std::string strAllPages;                  // the pages in one TIFF, for tiff2pdf
};

void Run(const std::vector<std::string>& aArgs)
{
    std::string strOutput;
    if (fixtures::RunTool(aArgs, &strOutput) != 0)
        throw std::runtime_error(aArgs[0] + " failed: " + strOutput);
}

fixtures::Image MakeImage(ECompression eCompression, DWORD dwWidth, DWORD dwHeight, DWORD dwBits, DWORD dwResolution,
                          DWORD dwSeed)
{
    fixtures::Image image;
    image.picture = fixtures::MakePicture(dwWidth, dwHeight, dwBits, dwSeed);
    image.eCompression = eCompression;
    image.wPhotometric = dwBits == 1 ? 0 : 1;
    image.adwXResolution[0] = dwResolution;
    image.adwYResolution[0] = dwResolution;
    return image;
}

CPageSet MakePageSet()
{
    CPageSet set;
    char szFolder[] = "/tmp/orv-formatter-bench-XXXXXX";
    if (mkdtemp(szFolder) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    set.strFolder = szFolder;
    setenv("ORV_ROOT", szFolder, 1);   // the writers' log stays in the bench's folder
    for (DWORD i = 0; i < G4_PAGES + LZW_PAGES; ++i) {
        const bool bG4 = i < G4_PAGES;
        set.aPages.push_back(fixtures::MakePage(
            {false, {bG4 ? MakeImage(ECompression::G4, 1728, 2200, 1, 200, i) : MakeImage(ECompression::Lzw, 850, 1100, 8, 100, i)}}));
        const fixtures::Page& page = set.aPages.back();
        set.astrPageFiles.push_back(set.strFolder + "/page" + std::to_string(i) + ".tif");
        std::ofstream file(set.astrPageFiles.back(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(page.aby.data()), static_cast<std::streamsize>(page.aby.size()));
        if (!file.flush())
            throw std::runtime_error("writing " + set.astrPageFiles.back() + " failed");
    }
    set.strAllPages = set.strFolder + "/all.tif";
    std::vector<std::string> aArgs = {"tiffcp"};
    aArgs.insert(aArgs.end(), set.astrPageFiles.begin(), set.astrPageFiles.end());
    aArgs.push_back(set.strAllPages);
    Run(aArgs);
    return set;
}

CPageSet& Pages()
{
    static CPageSet s_set = MakePageSet();
    return s_set;
}

// The size of the document written, beside the times.
void CountBytes(benchmark::State& state, const std::string& strPath)
{
    std::error_code error;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(strPath, error));
}

template <class TWriter>
void WriteDocument(const std::string& strPath, std::vector<fixtures::Page>& aPages)
{
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    TWriter writer;
    const DocInfo docInfo{1, hFile.Get()};
    HRESULT hr = hFile ? writer.BeginDoc(&docInfo) : E_FAIL;
    for (size_t i = 0; SUCCEEDED(hr) && i < aPages.size(); ++i) {
        const PageInfo pageInfo{1, 0, 0, static_cast<DWORD>(aPages[i].aby.size()), aPages[i].aby.data()};
        hr = writer.NewPage(&pageInfo);
    }
    DWORD dwSize = 0;
    if (FAILED(hr) || FAILED(writer.EndDoc(&dwSize)))
        throw std::runtime_error("writing " + strPath + " failed");
}

void BM_Kes2PDF(benchmark::State& state)
{
    CPageSet& set = Pages();
    for (auto _ : state)
        WriteDocument<CKes2PDF>(set.strFolder + "/ours.pdf", set.aPages);
    CountBytes(state, set.strFolder + "/ours.pdf");
}

void BM_tiff2pdf(benchmark::State& state)
{
    CPageSet& set = Pages();
    for (auto _ : state)
        Run({"tiff2pdf", "-o", set.strFolder + "/theirs.pdf", set.strAllPages});
    CountBytes(state, set.strFolder + "/theirs.pdf");
}

void BM_Kes2TIF(benchmark::State& state)
{
    CPageSet& set = Pages();
    for (auto _ : state)
        WriteDocument<CKes2TIF>(set.strFolder + "/ours.tif", set.aPages);
    CountBytes(state, set.strFolder + "/ours.tif");
}

void BM_tiffcp(benchmark::State& state)
{
    CPageSet& set = Pages();
    std::vector<std::string> aArgs = {"tiffcp"};
    aArgs.insert(aArgs.end(), set.astrPageFiles.begin(), set.astrPageFiles.end());
    aArgs.push_back(set.strFolder + "/theirs.tif");
    for (auto _ : state)
        Run(aArgs);
    CountBytes(state, set.strFolder + "/theirs.tif");
}

BENCHMARK(BM_Kes2PDF)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tiff2pdf)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kes2TIF)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tiffcp)->UseRealTime()->Unit(benchmark::kMillisecond);

// The console's report, and each benchmark's time per iteration kept for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& aRuns) override
    {
        for (const Run& run : aRuns) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_mapTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(aRuns);
    }

    void PrintRatio(const char* pszOurs, const char* pszTheirs) const
    {
        const auto itOurs = m_mapTimes.find(pszOurs);
        const auto itTheirs = m_mapTimes.find(pszTheirs);
        if (itOurs == m_mapTimes.end() || itTheirs == m_mapTimes.end() || itTheirs->second <= 0)
            return;
        printf("%s / %s: %.2f (our time as a ratio of theirs)\n", pszOurs + 3, pszTheirs + 3,
               itOurs->second / itTheirs->second);
    }

private:
    std::map<std::string, double> m_mapTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    int iExit = 0;
    try {
        Pages();
        printf("%lu G4 pages of 1728 x 2200 and %lu LZW pages of 850 x 1100 (8-bit)\n",
               static_cast<unsigned long>(G4_PAGES), static_cast<unsigned long>(LZW_PAGES));
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("BM_Kes2PDF", "BM_tiff2pdf");
        reporter.PrintRatio("BM_Kes2TIF", "BM_tiffcp");
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        iExit = 1;
    }
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(Pages().strFolder, error);
    return iExit;
}
