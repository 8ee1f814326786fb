// The receive path with the real programs: the broker OrvIOB1 with an action that keeps nothing
// (OrvNullAction.vpi) and the simulated appliance, in an installation of its own
// (orv-setup register in a fresh ORV_ROOT). Reported, each the median of the rounds:
//   - a session over the infrared stand-in's socket: the pages' megabytes a second, against what a
//     serial line carries at 115200 bit/s (11 bits a byte, as the port is set);
//   - the demo's session (3 documents of 2 pages) over a pseudo-terminal (serial IrLAP, 115200):
//     its time against the time the line rate alone would take. A pseudo-terminal gives bytes no
//     line time, so this shows how far the chain keeps up, not a cable's figure;
//   - the broker's memory around two sessions, one after the other, of one large grey page over
//     the socket (26.4 MB, 600 dots per inch, uncompressed): resident when idle, its peak during
//     the session and resident after it, as the kernel counts them for the broker (VmRSS, VmHWM);
//     and the same with the save action writing the page as a PDF, uncompressed and LZW-compressed
//     (which the PDF formatter decodes whole and compresses again);
//   - sessions of typed pages saved as PDF over the pseudo-terminal, one after the other, with text
//     recognition off and on: with it on, the worker recognises the documents of the sessions
//     before while the next is received, and the sessions must take as long as without it.
// The appliance plays its side in this process, from the library the appliance program runs, with
// its pages made before the clock starts: a session's time is the session alone, from the link's
// set-up to its end.
// Not a test: run by hand, from a release build for figures that mean something:
//     OrvReceiveBench [--rounds N] [--pages N]
#include <orv/platform/Folders.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include "BrokerProcess.h"
#include "TypedPage.h"
#include "common/LogClient.h"
#include "GeneratedPages.h"
#include "IrdaLink.h"
#include "IrlapPrimary.h"
#include "NullModem.h"
#include "SerialPort.h"
#include "Transcript.h"
#include "UploadSession.h"
#include "ocr/OcrJobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("RECEIVEBENCH");

namespace {

constexpr double LINE_BYTES_PER_SECOND = 115200.0 / 11;
constexpr const char* SERIAL_PORT = "ttyOrvBench";
constexpr const char* APPLIANCE_LINE = "ttyOrvBenchAppliance";
constexpr DWORD REACH_MS = 60000;   // how long the appliance looks for the broker's port
constexpr const char* BROKER_CLASS = "OVVelloraIOB-Class";

// 8.64 by 8.49 inches at 600 dots per inch, 8 bits a pixel: 26.4 MB of pixels.
constexpr DWORD LARGE_PAGE_WIDTH = 5184;
constexpr DWORD LARGE_PAGE_HEIGHT = 5093;

void Check(bool bOk, const std::string& strWhat)
{
    if (!bOk)
        throw std::runtime_error(strWhat);
}

double Median(std::vector<double> ad)
{
    std::sort(ad.begin(), ad.end());
    return ad[ad.size() / 2];
}

// The pages the appliance program generates for a session of nDocuments x nPages (--generate).
std::vector<std::vector<fixtures::Bytes>> GeneratedDocuments(DWORD nDocuments, DWORD nPages)
{
    std::vector<std::vector<fixtures::Bytes>> aaDocuments(nDocuments);
    for (DWORD iDocument = 1; iDocument <= nDocuments; ++iDocument)
        for (DWORD iPage = 1; iPage <= nPages; ++iPage)
            aaDocuments[iDocument - 1].push_back(
                fixtures::MakePage({false, {appliance::GeneratedImage(iDocument, iPage)}}).aby);
    return aaDocuments;
}

double SessionBytes(const std::vector<std::vector<fixtures::Bytes>>& aaDocuments)
{
    double cb = 0;
    for (const std::vector<fixtures::Bytes>& aPages : aaDocuments)
        for (const fixtures::Bytes& abyPage : aPages)
            cb += static_cast<double>(abyPage.size());
    return cb;
}

// Seconds one session takes over the link, which it sets up and ends itself.
double TimedSession(appliance::IObexLink& link, appliance::CTranscript& transcript,
                    const std::vector<std::vector<fixtures::Bytes>>& aaDocuments)
{
    appliance::SessionOptions options;
    options.aaDocuments = aaDocuments;
    const auto tStart = std::chrono::steady_clock::now();
    const appliance::SessionResult result = appliance::RunUploadSession(link, options, transcript);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - tStart;
    Check(result.bCompleted && result.Ok(),
          "the session failed: " + (result.aProblems.empty() ? std::string("not completed") : result.aProblems.front()));
    return seconds.count();
}

// A value of /proc/<pid>/status ("VmRSS", "VmHWM", in kB there) in megabytes, -1 when missing.
double StatusMegabytes(DWORD dwProcessId, const std::string& strField)
{
    std::ifstream status("/proc/" + std::to_string(dwProcessId) + "/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.starts_with(strField + ':'))
            return std::atof(strLine.c_str() + strField.size() + 1) * 1024 / 1e6;
    }
    return -1;
}

struct CMemory {
    double dIdleMB = 0;
    double dPeakMB = 0;
    double dAfterMB = 0;
};

class CBench {
public:
    CBench()
    {
        char szRoot[] = "/tmp/orvbench-XXXXXX";
        Check(mkdtemp(szRoot) != nullptr, "no temporary folder");
        m_strRoot = szRoot;
        setenv("ORV_ROOT", szRoot, 1);
        setenv("XDG_DATA_HOME", (m_strRoot + "/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_strRoot + "/config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::filesystem::create_directories(m_strRoot + "/dev");
        Check(OrvProgramFolder(m_strBin) == ERROR_SUCCESS, "no program folder");
        Run({"orv-setup", "register"});
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments",
                       "SelActionPlugin", "OrvNullAction.vpi");
    }
    ~CBench() { std::filesystem::remove_all(m_strRoot); }
    CBench(const CBench&) = delete;
    CBench& operator=(const CBench&) = delete;

    // Seconds a session of the appliance takes with the broker on the line, median of the rounds.
    double SessionSeconds(bool bInfrared, const std::vector<std::vector<fixtures::Bytes>>& aaDocuments, int nRounds)
    {
        std::unique_ptr<COrvPty> pPort;
        std::unique_ptr<COrvPty> pApplianceLine;
        std::unique_ptr<fixtures::CNullModem> pCable;
        if (bInfrared) {
            UseInfrared();
        } else {
            pPort = std::make_unique<COrvPty>(SERIAL_PORT);
            pApplianceLine = std::make_unique<COrvPty>(APPLIANCE_LINE);
            pCable = std::make_unique<fixtures::CNullModem>(pPort->Master(), pApplianceLine->Master());
            Run({"orv-config", "serial", SERIAL_PORT});
        }
        const fixtures::CBrokerProcess broker(m_strBin);
        Check(broker.Started(), "the broker did not start");
        std::vector<double> adSeconds;
        for (int i = 0; i < nRounds; ++i) {
            appliance::CTranscript transcript;
            if (bInfrared) {
                appliance::IrdaOptions irda;
                irda.msReach = REACH_MS;
                appliance::CIrdaLink link(irda, transcript);
                adSeconds.push_back(TimedSession(link, transcript, aaDocuments));
            } else {
                appliance::CSerialPort port = appliance::CSerialPort::Open(m_strRoot + "/dev/" + APPLIANCE_LINE);
                appliance::IrlapOptions irlap;
                irlap.msReach = REACH_MS;
                appliance::CIrlapPrimary link(port, irlap, transcript);
                adSeconds.push_back(TimedSession(link, transcript, aaDocuments));
                port.Drain();
            }
        }
        std::filesystem::remove(m_strRoot + "/dev/" + SERIAL_PORT);
        std::filesystem::remove(m_strRoot + "/dev/" + APPLIANCE_LINE);
        return Median(adSeconds);
    }

    // The broker's memory around each of nSessions sessions of one page over the infrared
    // stand-in, in one broker: its peak is counted from each session's start (clear_refs), or
    // from the broker's start where that is refused.
    std::vector<CMemory> SessionMemory(const fixtures::Bytes& abyPage, int nSessions)
    {
        UseInfrared();
        const fixtures::CBrokerProcess broker(m_strBin);
        Check(broker.Started(), "the broker did not start");
        DWORD dwBroker = 0;
        GetWindowThreadProcessId(FindWindow(BROKER_CLASS, nullptr), &dwBroker);
        Check(dwBroker != 0, "the broker's window has no process");
        Sleep(1000);   // the broker's start settles (its port opened, its icon shown)
        std::vector<CMemory> aMemory;
        for (int i = 0; i < nSessions; ++i) {
            CMemory memory;
            memory.dIdleMB = StatusMegabytes(dwBroker, "VmRSS");
            std::ofstream("/proc/" + std::to_string(dwBroker) + "/clear_refs") << "5";
            appliance::CTranscript transcript;
            appliance::IrdaOptions irda;
            irda.msReach = REACH_MS;
            appliance::CIrdaLink link(irda, transcript);
            TimedSession(link, transcript, {{abyPage}});
            Sleep(1000);   // the session's end is handled after the appliance has its last answer
            memory.dPeakMB = StatusMegabytes(dwBroker, "VmHWM");
            memory.dAfterMB = StatusMegabytes(dwBroker, "VmRSS");
            aMemory.push_back(memory);
        }
        return aMemory;
    }

    // Text recognition of the PDF documents saved, on or off.
    static void Recognise(bool bOn)
    {
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, bOn ? 1 : 0);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, "eng");
    }

    // The save action writes every document as a PDF into a folder of its own.
    void SaveAsPdf() const
    {
        const std::string strFolder = m_strRoot + "/saved";
        std::filesystem::create_directories(strFolder);
        Run({"orv-config", "save", "pdf", strFolder});
    }

private:
    void UseInfrared() const
    {
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", 1);
        OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", 1);
        Run({"orv-config", "infrared"});
    }

    void Run(std::vector<std::string> astrArgs) const
    {
        const std::string strTool = astrArgs.front();
        astrArgs.front() = m_strBin + strTool;
        std::string strOutput;
        Check(fixtures::RunTool(astrArgs, &strOutput) == 0, strTool + " failed:\n" + strOutput);
    }

    std::string m_strRoot;
    std::string m_strBin;
};

} // namespace

int main(int argc, char** argv)
{
    int nRounds = 3;
    DWORD nPages = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string strOption = argv[i];
        if (strOption == "--rounds")
            nRounds = std::max(1, std::atoi(argv[i + 1]));
        else if (strOption == "--pages")
            nPages = static_cast<DWORD>(std::max(1, std::atoi(argv[i + 1])));
    }
    try {
        CBench bench;
        const std::vector<std::vector<fixtures::Bytes>> aaSocket = GeneratedDocuments(1, nPages);
        const double cbSocket = SessionBytes(aaSocket);
        const double dSocket = bench.SessionSeconds(true, aaSocket, nRounds);
        const double dMBps = cbSocket / dSocket / 1e6;
        std::printf("socket (infrared stand-in), null action: %.2f MB in %.3f s = %.2f MB/s, %.0f times the serial "
                    "line's %.4f MB/s\n",
                    cbSocket / 1e6, dSocket, dMBps, dMBps * 1e6 / LINE_BYTES_PER_SECOND, LINE_BYTES_PER_SECOND / 1e6);
        const std::vector<std::vector<fixtures::Bytes>> aaDemo = GeneratedDocuments(3, 2);
        const double cbDemo = SessionBytes(aaDemo);
        const double dDemo = bench.SessionSeconds(false, aaDemo, nRounds);
        std::printf("demo session over a pseudo-terminal (serial IrLAP): %.2f MB in %.3f s; the line rate alone would "
                    "take %.1f s (%.1f%% of it)\n",
                    cbDemo / 1e6, dDemo, cbDemo / LINE_BYTES_PER_SECOND, 100 * dDemo * LINE_BYTES_PER_SECOND / cbDemo);
        const fixtures::Bytes abyLarge =
            fixtures::MakeSimplePage(fixtures::ECompression::None, LARGE_PAGE_WIDTH, LARGE_PAGE_HEIGHT, 8).aby;
        const fixtures::Bytes abyLargeLzw =
            fixtures::MakeSimplePage(fixtures::ECompression::Lzw, LARGE_PAGE_WIDTH, LARGE_PAGE_HEIGHT, 8).aby;
        const auto printMemory = [](const char* pszSession, const fixtures::Bytes& abyPage,
                                    const std::vector<CMemory>& aMemory) {
            for (size_t i = 0; i < aMemory.size(); ++i) {
                const CMemory& memory = aMemory[i];
                std::printf("broker's memory, %s, session %zu (a page of %.1f MB over the socket): %.1f MB idle, peak "
                            "%.1f MB (%.1f MB above idle), %.1f MB after the session\n",
                            pszSession, i + 1, static_cast<double>(abyPage.size()) / 1e6, memory.dIdleMB,
                            memory.dPeakMB, memory.dPeakMB - memory.dIdleMB, memory.dAfterMB);
            }
        };
        std::printf("a grey page of %u x %u pixels, 8 bits: %.1f MB of pixels\n", LARGE_PAGE_WIDTH, LARGE_PAGE_HEIGHT,
                    static_cast<double>(LARGE_PAGE_WIDTH) * LARGE_PAGE_HEIGHT / 1e6);
        printMemory("null action, uncompressed", abyLarge, bench.SessionMemory(abyLarge, 2));
        bench.SaveAsPdf();
        printMemory("saved as PDF, uncompressed", abyLarge, bench.SessionMemory(abyLarge, 1));
        printMemory("saved as PDF, LZW", abyLargeLzw, bench.SessionMemory(abyLargeLzw, 1));

        std::vector<std::vector<fixtures::Bytes>> aaTyped(3);
        for (DWORD i = 0; i < 6; ++i) {
            const fixtures::TypedPage typed = fixtures::MakeTypedPage({fixtures::ETypedLanguage::English,
                                                                        fixtures::EInk::Bilevel, i + 1});
            aaTyped[i / 2].push_back(fixtures::MakePage({false, {fixtures::TypedPageImage(typed)}}).aby);
        }
        // Off: no worker at all. On: the session right after one whose documents the worker is then
        // recognising. The rounds alternate, so that the machine's other work weighs on both alike.
        std::vector<double> adOff, adOn;
        for (int i = 0; i < std::max(nRounds, 3); ++i) {
            while (!OcrJobsWaiting().empty())
                Sleep(200);
            CBench::Recognise(false);
            adOff.push_back(bench.SessionSeconds(false, aaTyped, 1));
            CBench::Recognise(true);
            bench.SessionSeconds(false, aaTyped, 1);
            adOn.push_back(bench.SessionSeconds(false, aaTyped, 1));
        }
        std::printf("typed pages saved as PDF over a pseudo-terminal (%.2f MB, %zu rounds): %.3f s without text "
                    "recognition, %.3f s while the worker recognises the session before\n",
                    SessionBytes(aaTyped) / 1e6, adOff.size(), Median(adOff), Median(adOn));
        while (!OcrJobsWaiting().empty())
            Sleep(200);   // the worker's last documents, before the installation goes
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvReceiveBench: %s\n", e.what());
        return 1;
    }
}
