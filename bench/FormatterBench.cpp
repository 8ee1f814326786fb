// The formatters against libtiff's tools, measured alike: per kind of page, one document of
// scanned-like pages written as a multi-page TIFF (our OrvK2MTF against tiffcp) and as a PDF (our
// OrvK2PDF against tiff2pdf -z, which re-compresses LZW as Flate as ours does and passes group 4
// through). The pages are what a user's appliance sends: A4 at 200 dots per inch, lines of text
// with the noise of a scan, grey with the sensor's noise on every pixel (LZW cannot pack that
// much: a grey page is about 2.4 MB), bilevel with ragged edges and specks, and the same grey as
// old-style JPEG: one stream, and a stream per strip of 16 rows (whose document takes its strips'
// streams as they are: a TIFF as new-style JPEG, a PDF as an image a strip), measured against the
// one stream. libtiff's tools take no old-style JPEG page (tiffcp cannot write one, tiff2pdf asks
// for tags the appliance does not send): for those, ours are measured alone.
// Both are run as whole processes, ours through the command-line host OrvFormatHost, which reads
// the page files and drives the plug-in as the save action does; ours is also run in this
// process (the same host code, pages already in memory). The runs are interleaved, round after
// round, their order turning each round, after one round that is not counted; each figure is the
// median of the rounds, with their range. Ratios are ours / theirs within each round.
//
// Not a test: run build-release/bin/OrvFormatterBench by hand from a release build:
//     OrvFormatterBench [--rounds N] [--pages N]
// --pages gives every kind that many pages instead of its own number (40 bilevel, 20 grey).
#include <orv/platform/Folders.h>

#include "common/LogClient.h"
#include "FormatHost.h"
#include "PageGenerator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

ORV_LOG_MODULE_TEXT("FORMATBENCH");

namespace {

using fixtures::ECompression;
using fixtures::NextRandom;
using Bytes = std::vector<BYTE>;

constexpr DWORD PAGE_WIDTH = 1654;    // A4, 8.27 inches at 200 dots per inch
constexpr DWORD PAGE_HEIGHT = 2339;   // 11.69 inches
constexpr DWORD RESOLUTION = 200;

struct CKind {
    const char* pszName;
    ECompression eCompression;
    DWORD dwBits;
    DWORD dwRowsPerStrip;   // 0: one strip
    int nPages;   // of the document
    bool bTheirs;   // whether libtiff's tools take the pages
};
constexpr CKind KINDS[] = {
    {"group 4, bilevel", ECompression::G4, 1, 0, 40, true},
    {"LZW, bilevel", ECompression::Lzw, 1, 0, 40, true},
    {"LZW, 8-bit grey", ECompression::Lzw, 8, 0, 20, true},
    {"JPEG, 8-bit grey", ECompression::Jpeg, 8, 0, 20, false},
    {"JPEG, 8-bit grey, a stream per strip", ECompression::Jpeg, 8, 16, 20, false},
};
// The kinds compared: a stream per strip against one stream.
constexpr size_t ONE_STREAM = 3;
constexpr size_t STREAM_PER_STRIP = 4;

struct CFormat {
    const char* pszName;
    const char* pszPlugIn;
    const char* pszExtension;
};
constexpr CFormat FORMATS[] = {
    {"TIFF", "OrvK2MTF.vpi", ".tif"},
    {"PDF", "OrvK2PDF.vpi", ".pdf"},
};

// ---- Text-like pages --------------------------------------------------------------------------

// A glyph: ink in a cell 24 pixels high (x-height 16 from row 8; ascenders from row 0, descenders
// below), made of stems, bars and a bowl as a serif-less face at about 10 points.
struct CGlyph {
    DWORD dwWidth = 0;
    std::vector<bool> abInk;   // dwWidth x 32, rows top down
};
constexpr DWORD GLYPH_ROWS = 32;

std::vector<CGlyph> MakeGlyphs(DWORD dwSeed)
{
    std::vector<CGlyph> aGlyphs(60);
    DWORD dwState = dwSeed * 2654435761u + 7;
    for (CGlyph& glyph : aGlyphs) {
        glyph.dwWidth = 9 + NextRandom(dwState) % 8;
        glyph.abInk.assign(glyph.dwWidth * GLYPH_ROWS, false);
        const auto fnInk = [&](int x, int y) {
            if (x >= 0 && y >= 0 && x < static_cast<int>(glyph.dwWidth) && y < static_cast<int>(GLYPH_ROWS))
                glyph.abInk[static_cast<size_t>(y) * glyph.dwWidth + static_cast<size_t>(x)] = true;
        };
        const int iRight = static_cast<int>(glyph.dwWidth) - 3;
        const DWORD dwShape = NextRandom(dwState);
        const int iTop = (dwShape & 1) != 0 ? 0 : 8;      // an ascender
        const int iBottom = (dwShape & 2) != 0 ? 31 : 24; // a descender
        if ((dwShape & 4) != 0)
            for (int y = iTop; y < iBottom; ++y) { fnInk(0, y); fnInk(1, y); }
        if ((dwShape & 8) != 0)
            for (int y = 8; y < 24; ++y) { fnInk(iRight, y); fnInk(iRight + 1, y); }
        for (int iBar = 0; iBar < 3; ++iBar) {
            if ((dwShape >> (4 + iBar) & 1) == 0)
                continue;
            const int y = 8 + iBar * 7;
            for (int x = 0; x <= iRight + 1; ++x) { fnInk(x, y); fnInk(x, y + 1); }
        }
        if ((dwShape & 0x80) != 0 || (dwShape & 0x7C) == 0) {   // a bowl, and never an empty glyph
            const double dCx = (iRight + 1) / 2.0, dCy = 16, dRx = (iRight + 1) / 2.0, dRy = 8;
            for (double dA = 0; dA < 6.3; dA += 0.05) {
                const int x = static_cast<int>(dCx + dRx * std::cos(dA));
                const int y = static_cast<int>(dCy + dRy * std::sin(dA));
                fnInk(x, y);
                fnInk(x, y - 1);
            }
        }
    }
    return aGlyphs;
}

// Ink of a page of text: paragraphs of words between 1-inch margins, lines 40 pixels apart.
std::vector<BYTE> MakeInk(DWORD dwSeed)
{
    static const std::vector<CGlyph> s_aGlyphs = MakeGlyphs(1);
    std::vector<BYTE> abyInk(static_cast<size_t>(PAGE_WIDTH) * PAGE_HEIGHT, 0);
    DWORD dwState = dwSeed * 40503u + 11;
    const DWORD dwLeft = RESOLUTION, dwRight = PAGE_WIDTH - RESOLUTION;
    DWORD dwLinesLeft = 0;
    for (DWORD dwLine = 180; dwLine + GLYPH_ROWS < PAGE_HEIGHT - 160; dwLine += 40) {
        if (dwLinesLeft == 0) {   // a new paragraph after a blank line
            dwLinesLeft = 3 + NextRandom(dwState) % 8;
            continue;
        }
        // A paragraph's last line stops short.
        const DWORD dwEnd =
            --dwLinesLeft == 0 ? dwLeft + (dwRight - dwLeft) * (20 + NextRandom(dwState) % 70) / 100 : dwRight;
        for (DWORD x = dwLeft; x < dwEnd;) {
            const DWORD nLetters = 1 + NextRandom(dwState) % 9;
            for (DWORD i = 0; i < nLetters && x < dwEnd; ++i) {
                const CGlyph& glyph = s_aGlyphs[NextRandom(dwState) % s_aGlyphs.size()];
                for (DWORD y = 0; y < GLYPH_ROWS; ++y)
                    for (DWORD gx = 0; gx < glyph.dwWidth && x + gx < dwRight; ++gx)
                        if (glyph.abInk[y * glyph.dwWidth + gx])
                            abyInk[(dwLine + y) * PAGE_WIDTH + x + gx] = 1;
                x += glyph.dwWidth + 2;
            }
            x += 10;   // between words
        }
    }
    for (DWORD i = 0; i < PAGE_WIDTH * PAGE_HEIGHT / 4000; ++i)   // specks of the scan
        abyInk[NextRandom(dwState) % abyInk.size()] = 1;
    return abyInk;
}

// The page as a scanner gives it, as TIFF rows: grey with 255 as white, the glyphs' edges smoothed
// and the sensor's noise on every pixel; bilevel with 1 as black, that grey cut at half, which
// leaves the edges ragged.
fixtures::Picture MakeScannedPicture(DWORD dwBits, DWORD dwSeed)
{
    constexpr DWORD PAPER = 236, INK = 28, NOISE = 5;   // grey levels; the noise is within +-NOISE
    const std::vector<BYTE> abyInk = MakeInk(dwSeed);
    fixtures::Picture picture{PAGE_WIDTH, PAGE_HEIGHT, dwBits, {}};
    picture.abyRows.assign(static_cast<size_t>(picture.RowBytes()) * PAGE_HEIGHT, 0);
    DWORD dwState = dwSeed + 3;
    for (DWORD y = 0; y < PAGE_HEIGHT; ++y) {
        BYTE* const pbyRow = picture.abyRows.data() + static_cast<size_t>(y) * picture.RowBytes();
        for (DWORD x = 0; x < PAGE_WIDTH; ++x) {
            DWORD nInk = 0;
            for (DWORD dy = y == 0 ? 0 : y - 1; dy <= std::min(y + 1, PAGE_HEIGHT - 1); ++dy)
                for (DWORD dx = x == 0 ? 0 : x - 1; dx <= std::min(x + 1, PAGE_WIDTH - 1); ++dx)
                    nInk += abyInk[dy * PAGE_WIDTH + dx];
            const int iNoise = static_cast<int>(NextRandom(dwState) % (2 * NOISE + 1)) - static_cast<int>(NOISE);
            const int iGrey = static_cast<int>(PAPER - nInk * (PAPER - INK) / 9) + iNoise;
            if (dwBits == 1) {
                if (iGrey < 128)
                    pbyRow[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            } else {
                pbyRow[x] = static_cast<BYTE>(std::clamp(iGrey, 0, 255));
            }
        }
    }
    return picture;
}

Bytes MakeScannedPage(const CKind& kind, DWORD dwSeed)
{
    fixtures::Image image;
    image.picture = MakeScannedPicture(kind.dwBits, dwSeed);
    image.eCompression = kind.eCompression;
    image.dwRowsPerStrip = kind.dwRowsPerStrip;
    image.wPhotometric = kind.dwBits == 1 ? 0 : 1;
    image.adwXResolution[0] = RESOLUTION;
    image.adwYResolution[0] = RESOLUTION;
    return fixtures::MakePage({false, {image}}).aby;
}

// ---- Measuring ----------------------------------------------------------------------------------

struct CSample {
    double dMs = 0;
    long lPeakKb = 0;   // 0 when not measured (in this process)
};

double MillisecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Starts the programs measured, from a process of its own forked while the benchmark is small: a
// program's peak memory (ru_maxrss) includes that of the process that started it, whose memory
// it shares until it runs its own program.
class CLauncher {
public:
    CLauncher()
    {
        int afdRequest[2], afdAnswer[2];
        if (pipe(afdRequest) != 0 || pipe(afdAnswer) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            close(afdRequest[1]);
            close(afdAnswer[0]);
            Serve(afdRequest[0], afdAnswer[1]);
            _exit(0);
        }
        close(afdRequest[0]);
        close(afdAnswer[1]);
        m_fdRequest = afdRequest[1];
        m_fdAnswer = afdAnswer[0];
    }
    ~CLauncher()
    {
        close(m_fdRequest);   // the launcher's end of input: it leaves
        close(m_fdAnswer);
        waitpid(m_pid, nullptr, 0);
    }
    CLauncher(const CLauncher&) = delete;
    CLauncher& operator=(const CLauncher&) = delete;

    // Runs a program (no shell) with its output thrown away; fails when it does.
    CSample Run(const std::vector<std::string>& aArgs)
    {
        std::string strRequest;
        for (const std::string& str : aArgs)
            strRequest += str + '\0';
        const DWORD cbRequest = static_cast<DWORD>(strRequest.size());
        CAnswer answer{};
        if (!WriteAll(m_fdRequest, &cbRequest, sizeof cbRequest) ||
            !WriteAll(m_fdRequest, strRequest.data(), cbRequest) || !ReadAll(m_fdAnswer, &answer, sizeof answer) ||
            !answer.bSucceeded)
            throw std::runtime_error(aArgs[0] + " failed");
        return {answer.dMs, answer.lPeakKb};
    }

private:
    struct CAnswer {
        double dMs;
        long lPeakKb;
        bool bSucceeded;
    };

    static bool WriteAll(int fd, const void* pv, size_t cb)
    {
        return write(fd, pv, cb) == static_cast<ssize_t>(cb);   // pipes take small pieces whole
    }
    static bool ReadAll(int fd, void* pv, size_t cb)
    {
        for (size_t cbDone = 0; cbDone < cb;) {
            const ssize_t cbRead = read(fd, static_cast<char*>(pv) + cbDone, cb - cbDone);
            if (cbRead <= 0)
                return false;
            cbDone += static_cast<size_t>(cbRead);
        }
        return true;
    }

    static void Serve(int fdRequest, int fdAnswer)
    {
        for (DWORD cbRequest = 0; ReadAll(fdRequest, &cbRequest, sizeof cbRequest);) {
            std::string strRequest(cbRequest, '\0');
            if (!ReadAll(fdRequest, strRequest.data(), cbRequest))
                return;
            std::vector<char*> apszArgs;
            for (size_t i = 0; i < strRequest.size(); i = strRequest.find('\0', i) + 1)
                apszArgs.push_back(strRequest.data() + i);
            apszArgs.push_back(nullptr);
            const CAnswer answer = Spawn(apszArgs);
            if (!WriteAll(fdAnswer, &answer, sizeof answer))
                return;
        }
    }

    static CAnswer Spawn(std::vector<char*>& apszArgs)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto tStart = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int iSpawn = posix_spawnp(&pid, apszArgs[0], &actions, nullptr, apszArgs.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int iStatus = 0;
        rusage usage{};
        const bool bSucceeded = iSpawn == 0 && wait4(pid, &iStatus, 0, &usage) == pid && WIFEXITED(iStatus) &&
                                WEXITSTATUS(iStatus) == 0;
        return {MillisecondsSince(tStart), usage.ru_maxrss, bSucceeded};
    }

    pid_t m_pid = -1;
    int m_fdRequest = -1;
    int m_fdAnswer = -1;
};

// One way of writing one document, and what its rounds gave.
struct CRun {
    std::string strName;
    std::string strOutput;
    std::function<CSample()> fnRun;
    std::vector<CSample> aSamples;

    std::vector<double> Times() const
    {
        std::vector<double> ad;
        for (const CSample& sample : aSamples)
            ad.push_back(sample.dMs);
        return ad;
    }
};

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

std::vector<double> Ratios(const CRun& ours, const CRun& theirs)
{
    std::vector<double> ad;
    for (size_t i = 0; i < ours.aSamples.size(); ++i)
        ad.push_back(ours.aSamples[i].dMs / theirs.aSamples[i].dMs);
    return ad;
}

double PeakMb(const CRun& run)
{
    std::vector<double> ad;
    for (const CSample& sample : run.aSamples)
        ad.push_back(sample.lPeakKb / 1024.0);
    return Median(ad);
}

double FileSize(const std::string& strPath)
{
    return static_cast<double>(std::filesystem::file_size(strPath));
}

struct COptions {
    int nRounds = 11;
    int nPages = 0;   // 0: each kind's own number
};

COptions ParseOptions(int argc, char** argv)
{
    COptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            options.nRounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--pages") == 0)
            options.nPages = std::max(1, std::atoi(argv[i + 1]));
        else
            throw std::runtime_error(std::string("unknown option ") + argv[i]);
    }
    if (argc % 2 == 0)
        throw std::runtime_error("usage: OrvFormatterBench [--rounds N] [--pages N]");
    return options;
}

void WriteFile(const std::string& strPath, const Bytes& aby)
{
    std::ofstream file(strPath, std::ios::binary);
    file.write(reinterpret_cast<const char*>(aby.data()), static_cast<std::streamsize>(aby.size()));
    if (!file.flush())
        throw std::runtime_error("writing " + strPath + " failed");
}

// The three runs of one kind of page and one document format: ours as a process, theirs as a
// process (none where libtiff's tools do not take the pages), ours in this process.
std::vector<CRun> MakeRuns(CLauncher& launcher, const std::string& strFolder, const std::string& strBin,
                           const CKind& kind, const CFormat& format, const std::vector<Bytes>& aPages,
                           const std::vector<std::string>& astrPageFiles, const std::string& strAllPages)
{
    const std::string strBase = strFolder + "/" + std::to_string(&kind - KINDS) + format.pszExtension;
    const std::string strPlugIn = strBin + format.pszPlugIn;
    std::vector<std::string> aOurs = {strBin + "OrvFormatHost", strPlugIn, strBase + ".ours"};
    aOurs.insert(aOurs.end(), astrPageFiles.begin(), astrPageFiles.end());
    std::vector<std::string> aTheirs;
    if (std::strcmp(format.pszName, "TIFF") == 0) {
        aTheirs = {"tiffcp"};
        aTheirs.insert(aTheirs.end(), astrPageFiles.begin(), astrPageFiles.end());
        aTheirs.push_back(strBase + ".theirs");
    } else {
        aTheirs = {"tiff2pdf", "-z", "-o", strBase + ".theirs", strAllPages};
    }
    const std::string strInProcess = strBase + ".inprocess";
    std::function<CSample()> fnTheirs;
    if (kind.bTheirs)
        fnTheirs = [&launcher, aTheirs] { return launcher.Run(aTheirs); };
    return {
        {"ours", strBase + ".ours", [&launcher, aOurs] { return launcher.Run(aOurs); }, {}},
        {"theirs", strBase + ".theirs", fnTheirs, {}},
        {"ours in process", strInProcess,
         [strPlugIn, strInProcess, aPageSpans = std::vector<std::span<const BYTE>>(aPages.begin(), aPages.end())] {
             const auto tStart = std::chrono::steady_clock::now();
             if (FAILED(FormatHostWrite(strPlugIn, strInProcess, aPageSpans)))
                 throw std::runtime_error("writing " + strInProcess + " failed");
             return CSample{MillisecondsSince(tStart), 0};
         },
         {}},
    };
}

void PrintTable(const std::vector<std::vector<CRun>>& aaRuns)
{
    std::printf("| pages | document | ours, process (ms) | theirs, process (ms) | ours / theirs | "
                "ours, in process (ms) | in process / theirs | size ours / theirs | peak MB ours / theirs |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < aaRuns.size(); ++i) {
        const CKind& kind = KINDS[i / std::size(FORMATS)];
        const CFormat& format = FORMATS[i % std::size(FORMATS)];
        const CRun& ours = aaRuns[i][0];
        const CRun& theirs = aaRuns[i][1];
        const CRun& inProcess = aaRuns[i][2];
        if (theirs.aSamples.empty()) {
            std::printf("| %s | %s | %s | - | - | %s | - | - | %.1f / - |\n", kind.pszName, format.pszName,
                        Figure(ours.Times(), 1).c_str(), Figure(inProcess.Times(), 1).c_str(), PeakMb(ours));
            continue;
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %.2f | %.1f / %.1f |\n", kind.pszName, format.pszName,
                    Figure(ours.Times(), 1).c_str(), Figure(theirs.Times(), 1).c_str(),
                    Figure(Ratios(ours, theirs), 2).c_str(), Figure(inProcess.Times(), 1).c_str(),
                    Figure(Ratios(inProcess, theirs), 2).c_str(),
                    FileSize(ours.strOutput) / FileSize(theirs.strOutput), PeakMb(ours), PeakMb(theirs));
    }
}

// A stream per strip against one stream, in each format: the ratios of their times, round by round.
void PrintStripsAgainstOneStream(const std::vector<std::vector<CRun>>& aaRuns)
{
    std::printf("\n| document | a stream per strip / one stream, process | in process |\n|---|---|---|\n");
    for (size_t iFormat = 0; iFormat < std::size(FORMATS); ++iFormat) {
        const std::vector<CRun>& aStrips = aaRuns[STREAM_PER_STRIP * std::size(FORMATS) + iFormat];
        const std::vector<CRun>& aOne = aaRuns[ONE_STREAM * std::size(FORMATS) + iFormat];
        std::printf("| %s | %s | %s |\n", FORMATS[iFormat].pszName, Figure(Ratios(aStrips[0], aOne[0]), 2).c_str(),
                    Figure(Ratios(aStrips[2], aOne[2]), 2).c_str());
    }
}

void Run(CLauncher& launcher, const COptions& options, const std::string& strFolder)
{
    std::string strBin;
    if (OrvProgramFolder(strBin) != ERROR_SUCCESS)
        throw std::runtime_error("no program folder");
    std::vector<std::vector<Bytes>> aaPages;
    aaPages.reserve(std::size(KINDS));   // the in-process runs hold on to their pages
    std::vector<std::vector<CRun>> aaRuns;
    for (const CKind& kind : KINDS) {
        const size_t iKind = &kind - KINDS;
        std::vector<Bytes>& aPages = aaPages.emplace_back();
        std::vector<std::string> astrPageFiles;
        const int nPages = options.nPages != 0 ? options.nPages : kind.nPages;
        double cbPages = 0;
        for (int i = 0; i < nPages; ++i) {
            aPages.push_back(MakeScannedPage(kind, static_cast<DWORD>(i + 1)));
            astrPageFiles.push_back(strFolder + "/page" + std::to_string(iKind) + "-" + std::to_string(i) + ".tif");
            WriteFile(astrPageFiles.back(), aPages.back());
            cbPages += static_cast<double>(aPages.back().size());
        }
        const std::string strAllPages = strFolder + "/pages" + std::to_string(iKind) + ".tif";
        if (kind.bTheirs) {   // tiff2pdf's input: the pages in one file
            std::vector<std::string> aArgs = {"tiffcp"};
            aArgs.insert(aArgs.end(), astrPageFiles.begin(), astrPageFiles.end());
            aArgs.push_back(strAllPages);
            launcher.Run(aArgs);
        }
        std::printf("%s: %d pages of %lu x %lu at %lu dpi, %.0f KB a page\n", kind.pszName, nPages, UL(PAGE_WIDTH),
                    UL(PAGE_HEIGHT), UL(RESOLUTION), cbPages / nPages / 1024);
        for (const CFormat& format : FORMATS)
            aaRuns.push_back(
                MakeRuns(launcher, strFolder, strBin, kind, format, aaPages.back(), astrPageFiles, strAllPages));
    }
    for (int iRound = -1; iRound < options.nRounds; ++iRound) {   // round -1 is not counted
        for (std::vector<CRun>& aRuns : aaRuns) {
            for (size_t i = 0; i < aRuns.size(); ++i) {
                CRun& run = aRuns[(i + static_cast<size_t>(iRound + 1)) % aRuns.size()];
                if (!run.fnRun)
                    continue;
                const CSample sample = run.fnRun();
                if (iRound >= 0)
                    run.aSamples.push_back(sample);
            }
        }
    }
    std::printf("\n%d rounds; figures: median [min-max] of the rounds; wall-clock time per document\n\n",
                options.nRounds);
    PrintTable(aaRuns);
    PrintStripsAgainstOneStream(aaRuns);
}

} // namespace

int main(int argc, char** argv)
{
    char szFolder[] = "/tmp/orv-formatter-bench-XXXXXX";
    if (mkdtemp(szFolder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("ORV_ROOT", szFolder, 1);   // the plug-ins' logs stay in the bench's folder
    int iExit = 0;
    try {
        const COptions options = ParseOptions(argc, argv);
        CLauncher launcher;
        Run(launcher, options, szFolder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvFormatterBench: %s\n", e.what());
        iExit = 1;
    }
    std::error_code error;
    std::filesystem::remove_all(szFolder, error);
    return iExit;
}
