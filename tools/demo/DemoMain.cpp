// OrvDemo: the receiving chain as a person meets it, on an installation registered in $ORV_ROOT.
// Sets the save action to PDF files, starts the broker on a pseudo-terminal (serial IrLAP) or on
// the infrared stand-in, lets the simulated appliance send a session of generated pages, waits
// until the broker has saved them, checks every file (qpdf, and each page's pixels against the
// page sent), prints the files and the broker's log, and stops the broker.
//     OrvDemo --programs FOLDER [--infrared] [--stay] [--generate DxP]
// --stay leaves the broker running with its tray icon and dialogs until Ctrl-C, which ends it in
// order. Exit status 0 when the session arrived whole, every check passed and the broker ended
// cleanly.
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include "BrokerProcess.h"
#include "common/LogClient.h"
#include "GeneratedPages.h"
#include "NullModem.h"
#include "PdfTools.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The demo links the shared helpers, whose log lines name the module.
ORV_LOG_MODULE_TEXT("ORVDEMO");

namespace {

constexpr const char* RECEIVED_DOCUMENTS_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr const char* PORT_NAME = "ttyOrvDemo";
constexpr const char* APPLIANCE_LINE = "ttyOrvDemoAppliance";
constexpr const char* IRDA_SERVICE = "OBEX:KESTA";
constexpr DWORD WAIT_MS = 60000;
constexpr DWORD SESSION_MS = 600000;

struct Options {
    std::string strPrograms;
    bool bInfrared = false;
    bool bStay = false;
    DWORD nDocuments = 3;
    DWORD nPages = 2;
};

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "--programs" && i + 1 < argc) {
            options.strPrograms = argv[++i];
        } else if (strArg == "--infrared") {
            options.bInfrared = true;
        } else if (strArg == "--stay") {
            options.bStay = true;
        } else if (strArg == "--generate" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &options.nDocuments, &options.nPages) != 2 || options.nDocuments == 0 ||
                options.nPages == 0 || options.nDocuments > 999)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (options.strPrograms.empty() || std::getenv("ORV_ROOT") == nullptr)
        return std::nullopt;
    return options;
}

int RunToEnd(const std::string& strProgram, const std::vector<std::string>& astrArgs, DWORD dwTimeoutMs = WAIT_MS)
{
    const CUniqueHandle hProcess(OrvCreateProcess(strProgram, astrArgs, nullptr, nullptr));
    if (!hProcess)
        return -1;
    if (WaitForSingleObject(hProcess.Get(), dwTimeoutMs) == WAIT_TIMEOUT) {
        TerminateProcess(hProcess.Get(), 1);
        WaitForSingleObject(hProcess.Get(), INFINITE);
        return -1;
    }
    DWORD dwExitCode = 1;
    GetExitCodeProcess(hProcess.Get(), &dwExitCode);
    return static_cast<int>(dwExitCode);
}

// Whether the file is a PDF that qpdf accepts and whose pages show the pictures of document
// iDocument as the appliance sent them.
bool CheckPdf(const std::string& strPath, DWORD iDocument, DWORD nPages)
{
    std::string strQpdf;
    if (!fixtures::PdfPassesQpdf(strPath, &strQpdf)) {
        std::cout << "  qpdf --check FAILED:\n" << strQpdf << std::endl;
        return false;
    }
    if (fixtures::PdfPageCount(strPath) != static_cast<int>(nPages)) {
        std::cout << "  " << fixtures::PdfPageCount(strPath) << " pages instead of " << nPages << std::endl;
        return false;
    }
    for (DWORD iPage = 1; iPage <= nPages; ++iPage) {
        const fixtures::Image image = appliance::GeneratedImage(iDocument, iPage);
        const fixtures::Picture& picture = image.picture;
        const fixtures::Bytes abyExpected = fixtures::Appearance(
            {picture.dwWidth, picture.dwHeight, picture.dwBitsPerSample, 0, {}, {}, picture.abyRows, {}},
            image.wPhotometric);
        if (fixtures::RenderPdfPage(strPath, static_cast<int>(iPage), picture.dwWidth, picture.dwHeight) != abyExpected) {
            std::cout << "  page " << iPage << ": the pixels differ from the page sent" << std::endl;
            return false;
        }
    }
    std::cout << "  qpdf --check: no faults; " << nPages << " pages, every pixel as sent" << std::endl;
    return true;
}

// The PDF files of the folder, by name.
std::vector<std::string> SavedFiles(const std::string& strFolder)
{
    std::vector<std::string> astrFiles;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
        astrFiles.push_back(entry.path().string());
    std::sort(astrFiles.begin(), astrFiles.end());
    return astrFiles;
}

void PrintFile(const std::string& strPath)
{
    std::ifstream file(strPath);
    for (std::string strLine; std::getline(file, strLine);)
        std::cout << "  " << strLine << '\n';
    std::cout.flush();
}

int RunDemo(const Options& options)
{
    const std::string strRoot = std::getenv("ORV_ROOT");
    const std::string strPrograms = options.strPrograms + "/";
    const std::string strSaved = strRoot + "/Saved";
    std::filesystem::create_directories(strSaved);
    std::filesystem::create_directories(strRoot + "/dev");
    if (RunToEnd(strPrograms + "orv-config", {"save", "pdf", strSaved}) != 0)
        return 1;

    // The line: the broker's port and the appliance's own terminal joined by a null-modem cable,
    // or the infrared stand-in switched on.
    std::unique_ptr<COrvPty> pPort;
    std::unique_ptr<COrvPty> pApplianceLine;
    std::unique_ptr<fixtures::CNullModem> pCable;
    std::vector<std::string> astrApplianceArgs;
    if (options.bInfrared) {
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", 1);
        OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", 1);
        if (RunToEnd(strPrograms + "orv-config", {"infrared"}) != 0)
            return 1;
        astrApplianceArgs = {"--irda", IRDA_SERVICE};
    } else {
        pPort = std::make_unique<COrvPty>(PORT_NAME);
        pApplianceLine = std::make_unique<COrvPty>(APPLIANCE_LINE);
        pCable = std::make_unique<fixtures::CNullModem>(pPort->Master(), pApplianceLine->Master());
        if (RunToEnd(strPrograms + "orv-config", {"serial", PORT_NAME}) != 0)
            return 1;
        astrApplianceArgs = {"--serial", strRoot + "/dev/" + APPLIANCE_LINE};
    }

    const DWORD nBefore = OrvTestReadDword(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "NumRecvDocs");
    std::cout << "demo: starting the broker " << strPrograms << "OrvIOB1" << std::endl;
    fixtures::CBrokerProcess broker(options.strPrograms);
    if (!broker.Started()) {
        std::cerr << "demo: the broker did not start" << std::endl;
        return 1;
    }

    std::string strAppliance;
    if (OrvProgramFolder(strAppliance) != ERROR_SUCCESS)
        return 1;
    strAppliance += "appliance";
    const std::string strGenerate = std::to_string(options.nDocuments) + "x" + std::to_string(options.nPages);
    astrApplianceArgs.insert(astrApplianceArgs.end(), {"--generate", strGenerate, "--wait", "60", "--quiet"});
    std::cout << "demo: the appliance sends " << options.nDocuments << " documents of " << options.nPages
              << " pages" << std::endl;
    const ULONGLONG ullStart = GetTickCount64();
    const int iAppliance = RunToEnd(strAppliance, astrApplianceArgs, SESSION_MS);
    const DWORD nExpected = nBefore + options.nDocuments;
    const bool bSaved = OrvEventually(
        [&] { return OrvTestReadDword(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "NumRecvDocs") == nExpected; }, WAIT_MS);
    std::cout << "demo: session of " << (GetTickCount64() - ullStart) << " ms; appliance exit status " << iAppliance
              << std::endl;

    bool bChecked = bSaved && iAppliance == 0;
    std::cout << "\nSaved in " << strSaved << ":" << std::endl;
    const std::vector<std::string> astrFiles = SavedFiles(strSaved);
    for (DWORD i = 0; i < astrFiles.size(); ++i) {
        std::cout << astrFiles[i] << std::endl;
        // The names count on from the documents received before: the last ones are this session's.
        const size_t iFirstOfSession = astrFiles.size() - std::min<size_t>(astrFiles.size(), options.nDocuments);
        if (i >= iFirstOfSession)
            bChecked = CheckPdf(astrFiles[i], static_cast<DWORD>(i - iFirstOfSession + 1), options.nPages) && bChecked;
    }
    if (astrFiles.size() < options.nDocuments)
        bChecked = false;

    std::cout << "\nThe broker's log (" << strRoot << "/tmp/OrvIOB1.log):" << std::endl;
    PrintFile(strRoot + "/tmp/OrvIOB1.log");

    if (options.bStay && broker.Running()) {
        std::cout << "\ndemo: the broker runs on; Ctrl-C ends it in order. Another session:\n"
                  << "  ORV_ROOT=" << strRoot << " " << strAppliance;
        for (const std::string& strArg : astrApplianceArgs)
            std::cout << " '" << strArg << "'";
        std::cout << std::endl;
        // Ctrl-C reaches the broker too, which closes as when it is closed; the demo waits for that.
        std::signal(SIGINT, SIG_IGN);
        broker.WaitForEnd();
    }
    const int iBroker = broker.Stop();
    std::cout << "demo: the broker ended with exit status " << iBroker << std::endl;
    bChecked = bChecked && iBroker == 0;
    std::cout << (bChecked ? "\ndemo: every document arrived whole" : "\ndemo: FAILED") << std::endl;
    return bChecked ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: ORV_ROOT=FOLDER OrvDemo --programs FOLDER [--infrared] [--stay] [--generate DxP]\n";
        return 2;
    }
    return RunDemo(*options);
}
