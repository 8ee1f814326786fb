// OrvDemo: the receiving chain as a person meets it, on an installation registered in $ORV_ROOT.
// Sets the save action to PDF files made searchable (text recognition in English), starts the
// broker on a pseudo-terminal (serial IrLAP) or on the infrared stand-in, lets the simulated
// appliance send a session of generated pages (shapes) and a document of typed pages, waits until
// the broker has saved them and the text recognition worker has done them, checks every file (qpdf,
// each page of shapes against the page sent, the words a PDF reader finds on the typed pages),
// prints the broker's log and every PDF with its pages and words, how long the session and the
// recognition took, and stops the broker.
//     OrvDemo --programs FOLDER [--infrared] [--stay] [--generate DxP]
// --stay leaves the broker running with its tray icon and dialogs until Ctrl-C, which ends it in
// order. Exit status 0 when the session arrived whole, every check passed, the typed document is
// searchable and the broker ended cleanly; 1 when a step failed, with its reason.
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
#include "RecognitionWorker.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The demo links the shared helpers, whose log lines name the module.
ORV_LOG_MODULE_TEXT("ORVDEMO");

namespace {

constexpr const char* RECEIVED_DOCUMENTS_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr const char* PORT_NAME = "ttyOrvDemo";
constexpr const char* APPLIANCE_LINE = "ttyOrvDemoAppliance";
constexpr const char* IRDA_SERVICE = "OBEX:KESTA";
constexpr const char* LANGUAGES = "eng";     // the typed pages are English
constexpr DWORD TYPED_PAGES = 2;             // one black and white (group 4), one grey (JPEG)
constexpr DWORD WAIT_MS = 60000;
constexpr DWORD SESSION_MS = 600000;
constexpr DWORD RECOGNITION_MS = 900000;     // a slow machine's recognition of every page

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

// Whether the programs that check the documents are installed; names the package of each missing.
bool CheckersInstalled()
{
    struct Checker { const char* pszProgram; const char* pszPackage; };
    const Checker aCheckers[] = {
        {"qpdf", "qpdf"}, {"pdfinfo", "poppler-utils"}, {"pdftoppm", "poppler-utils"}, {"pdftotext", "poppler-utils"}};
    const char* pszPath = std::getenv("PATH");
    std::istringstream folders(pszPath != nullptr ? pszPath : "");
    std::vector<std::string> astrFolders;
    for (std::string strFolder; std::getline(folders, strFolder, ':');)
        astrFolders.push_back(strFolder.empty() ? "." : strFolder);
    bool bAll = true;
    for (const Checker& checker : aCheckers) {
        const bool bFound = std::any_of(astrFolders.begin(), astrFolders.end(), [&](const std::string& strFolder) {
            return access((strFolder + '/' + checker.pszProgram).c_str(), X_OK) == 0;
        });
        if (!bFound)
            std::cerr << "demo: no " << checker.pszProgram << ", which checks the documents: install the package "
                      << checker.pszPackage << std::endl;
        bAll = bAll && bFound;
    }
    return bAll;
}

// Runs a settings command of the installation; it says itself why it failed.
bool Configure(const std::string& strPrograms, const std::vector<std::string>& astrArgs)
{
    if (RunToEnd(strPrograms + "orv-config", astrArgs) == 0)
        return true;
    std::cerr << "demo: orv-config";
    for (const std::string& strArg : astrArgs)
        std::cerr << ' ' << strArg;
    std::cerr << " failed" << std::endl;
    return false;
}

std::string Seconds(ULONGLONG ullMs)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << static_cast<double>(ullMs) / 1000 << " s";
    return out.str();
}

// Whether the PDF passes qpdf's check and has nPages pages; says what it found.
bool CheckStructure(const std::string& strPath, DWORD nPages)
{
    std::string strQpdf;
    if (!fixtures::PdfPassesQpdf(strPath, &strQpdf)) {
        std::cout << "  qpdf --check FAILED:\n" << strQpdf << std::endl;
        return false;
    }
    const int iPages = fixtures::PdfPageCount(strPath);
    std::cout << "  " << iPages << (iPages == 1 ? " page" : " pages") << "; qpdf --check: no faults";
    if (iPages != static_cast<int>(nPages)) {
        std::cout << "; " << nPages << " pages were sent" << std::endl;
        return false;
    }
    return true;
}

// Whether the pages of the PDF show the pictures of generated document iDocument as the
// appliance sent them.
bool CheckPixels(const std::string& strPath, DWORD iDocument, DWORD nPages)
{
    for (DWORD iPage = 1; iPage <= nPages; ++iPage) {
        const fixtures::Image image = appliance::GeneratedImage(iDocument, iPage);
        const fixtures::Picture& picture = image.picture;
        const fixtures::Bytes abyExpected = fixtures::Appearance(
            {picture.dwWidth, picture.dwHeight, picture.dwBitsPerSample, 0, {}, {}, picture.abyRows, {}},
            image.wPhotometric);
        if (fixtures::RenderPdfPage(strPath, static_cast<int>(iPage), picture.dwWidth, picture.dwHeight) != abyExpected) {
            std::cout << "; page " << iPage << ": the pixels differ from the page sent" << std::endl;
            return false;
        }
    }
    std::cout << "; every pixel as sent" << std::endl;
    return true;
}

// What the text recognition worker logged of a document: how long it took, and why it stayed
// without text. Its lines: "OrvKOcr - PATH: N pages, N words, S seconds", with " - Left As It Was"
// when it stayed without text, after "OrvKOcr - PATH: WHY - Kept Without Text" when it failed.
struct Recognition {
    std::string strSeconds;   // "52.8 s"; empty without its line
    std::string strWhyNot;
};

Recognition RecognitionOf(const std::string& strLogs, const std::string& strPath)
{
    constexpr std::string_view FAILED = " - Kept Without Text";
    const std::string strPrefix = "OrvKOcr - " + strPath + ": ";
    Recognition recognition{"", "text recognition did not take it"};
    std::istringstream lines(strLogs);
    for (std::string strLine; std::getline(lines, strLine);) {
        const size_t i = strLine.find(strPrefix);
        if (i == std::string::npos)
            continue;
        const std::string strText = strLine.substr(i + strPrefix.size());
        const size_t iSeconds = strText.rfind(", ");
        const size_t iEnd = strText.find(" seconds", iSeconds);
        if (strText.ends_with(FAILED)) {
            recognition.strWhyNot = "text recognition failed: " + strText.substr(0, strText.size() - FAILED.size());
        } else if (strText.find(" words, ") != std::string::npos && iEnd != std::string::npos) {
            recognition.strSeconds = strText.substr(iSeconds + 2, iEnd - iSeconds - 2) + " s";
            if (strText.find(", 0 words, ") != std::string::npos)
                recognition.strWhyNot = "text recognition found no words on its pages";
        } else {
            recognition.strWhyNot = "text recognition: " + strText;
        }
    }
    return recognition;
}

// The words a PDF reader finds on the document's pages; says how many, for the typed document how
// many of the words typed on its pages, and how long recognition took, as the worker logged it.
size_t ReportWords(const std::string& strPath, const std::string& strLogs, bool bTyped)
{
    const std::vector<std::string> aRead = fixtures::SplitWords(fixtures::PdfText(strPath));
    const Recognition recognition = RecognitionOf(strLogs, strPath);
    if (aRead.empty()) {
        std::cout << "  searchable: no, " << recognition.strWhyNot;
    } else {
        std::cout << "  searchable: " << aRead.size() << " words";
        if (bTyped) {
            std::vector<std::string> aTyped;
            for (DWORD iPage = 1; iPage <= TYPED_PAGES; ++iPage) {
                const std::string strPage = appliance::TypedDocumentPage(iPage).Text();
                const std::vector<std::string> aPage = fixtures::SplitWords(strPage);
                aTyped.insert(aTyped.end(), aPage.begin(), aPage.end());
            }
            std::cout << ", " << static_cast<int>(fixtures::WordAccuracy(aTyped, aRead) * 100 + 0.5)
                      << "% of the words typed on its pages";
        }
    }
    if (!recognition.strSeconds.empty())
        std::cout << " (recognition took " << recognition.strSeconds << ")";
    std::cout << std::endl;
    return aRead.size();
}

// The files of the folder, by name.
std::vector<std::string> Files(const std::string& strFolder)
{
    std::vector<std::string> astrFiles;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
        astrFiles.push_back(entry.path().string());
    std::sort(astrFiles.begin(), astrFiles.end());
    return astrFiles;
}

std::string ReadFile(const std::string& strPath)
{
    std::ifstream file(strPath);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The log files of the folder, joined.
std::string ReadLogs(const std::string& strFolder)
{
    std::string strLogs;
    for (const std::string& strFile : Files(strFolder)) {
        if (strFile.ends_with(".log"))
            strLogs += ReadFile(strFile);
    }
    return strLogs;
}

void PrintLog(const std::string& strPath)
{
    std::istringstream lines(ReadFile(strPath));
    for (std::string strLine; std::getline(lines, strLine);)
        std::cout << "  " << strLine << '\n';
    std::cout.flush();
}

// Checks and describes every PDF of the session: the generated documents first, the typed one
// last, as the appliance sent them. False when one is not as sent or the typed one has no text.
bool ReportDocuments(const std::string& strSaved, const std::string& strLogs, const Options& options)
{
    const std::vector<std::string> astrFiles = Files(strSaved);
    const size_t nSession = options.nDocuments + 1;
    bool bChecked = astrFiles.size() >= nSession;
    std::cout << "\nThe PDF documents in " << strSaved << ":" << std::endl;
    // The names count on from the documents received before: the last ones are this session's.
    const size_t iFirstOfSession = astrFiles.size() - std::min(astrFiles.size(), nSession);
    for (size_t i = 0; i < astrFiles.size(); ++i) {
        std::cout << astrFiles[i] << std::endl;
        if (i < iFirstOfSession)
            continue;
        const DWORD iDocument = static_cast<DWORD>(i - iFirstOfSession + 1);
        const bool bTyped = iDocument == nSession;
        const DWORD nPages = bTyped ? TYPED_PAGES : options.nPages;
        if (!CheckStructure(astrFiles[i], nPages)) {
            bChecked = false;
            continue;
        }
        if (bTyped)
            std::cout << std::endl;
        else
            bChecked = CheckPixels(astrFiles[i], iDocument, nPages) && bChecked;
        const size_t nWords = ReportWords(astrFiles[i], strLogs, bTyped);
        bChecked = bChecked && (!bTyped || nWords > 0);
    }
    return bChecked;
}

// The broker's port: open and listening, or a reason why not from the broker's log. A port that
// cannot be used puts up the dialog that says so (its port list logged), and the state that
// follows is logged once the dialog is closed.
bool WaitForPort(const std::string& strBrokerLog, const std::string& strPort)
{
    const char* const apszFailed[] = {"CCommInitErr::EnumIOPorts()", "CIOManager::UpdateStateErrorNotSetup",
                                      "CIOManager::UpdateStateErrorNotAvailable",
                                      "CIOManager::UpdateStateErrorCantListen", "CIOManager::UpdateStateSelfDisabled"};
    std::string strLog;
    const auto failed = [&] {
        return std::any_of(std::begin(apszFailed), std::end(apszFailed),
                           [&](const char* psz) { return strLog.find(psz) != std::string::npos; });
    };
    const bool bEnded = OrvEventually(
        [&] {
            strLog = ReadFile(strBrokerLog);
            return strLog.find("CIOManager::UpdateStateEnabled") != std::string::npos || failed();
        },
        WAIT_MS);
    if (bEnded && !failed())
        return true;
    std::cout.flush();
    std::cerr << "demo: the broker could not open its port " << strPort << "; its log (" << strBrokerLog << "):\n";
    PrintLog(strBrokerLog);
    return false;
}

int RunDemo(const Options& options)
{
    const std::string strRoot = std::getenv("ORV_ROOT");
    const std::string strPrograms = options.strPrograms + "/";
    const std::string strSaved = strRoot + "/Saved";
    const std::string strBrokerLog = strRoot + "/tmp/OrvIOB1.log";
    if (!CheckersInstalled())
        return 1;
    std::filesystem::create_directories(strSaved);
    std::filesystem::create_directories(strRoot + "/dev");
    if (!Configure(strPrograms, {"save", "pdf", strSaved}) || !Configure(strPrograms, {"ocr", "on", LANGUAGES}))
        return 1;

    // The line: the broker's port and the appliance's own terminal joined by a null-modem cable,
    // or the infrared stand-in switched on.
    std::unique_ptr<COrvPty> pPort;
    std::unique_ptr<COrvPty> pApplianceLine;
    std::unique_ptr<fixtures::CNullModem> pCable;
    std::vector<std::string> astrApplianceArgs;
    std::string strPort;
    if (options.bInfrared) {
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", 1);
        OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", 1);
        if (!Configure(strPrograms, {"infrared"}))
            return 1;
        astrApplianceArgs = {"--irda", IRDA_SERVICE};
        strPort = "infrared (the stand-in's service " + std::string(IRDA_SERVICE) + ")";
    } else {
        pPort = std::make_unique<COrvPty>(PORT_NAME);
        pApplianceLine = std::make_unique<COrvPty>(APPLIANCE_LINE);
        pCable = std::make_unique<fixtures::CNullModem>(pPort->Master(), pApplianceLine->Master());
        if (!Configure(strPrograms, {"serial", PORT_NAME}))
            return 1;
        astrApplianceArgs = {"--serial", strRoot + "/dev/" + APPLIANCE_LINE};
        strPort = std::string(PORT_NAME) + " (a pseudo-terminal, serial IrLAP)";
    }

    const DWORD nBefore = OrvTestReadDword(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "NumRecvDocs");
    std::cout << "demo: starting the broker " << strPrograms << "OrvIOB1 on " << strPort
              << ", saving PDF files made searchable" << std::endl;
    fixtures::CBrokerProcess broker(options.strPrograms);
    if (!broker.Started()) {
        std::cerr << "demo: the broker did not start" << std::endl;
        return 1;
    }
    if (!WaitForPort(strBrokerLog, strPort))
        return 1;

    std::string strAppliance;
    if (OrvProgramFolder(strAppliance) != ERROR_SUCCESS)
        return 1;
    strAppliance += "appliance";
    const std::string strGenerate = std::to_string(options.nDocuments) + "x" + std::to_string(options.nPages);
    astrApplianceArgs.insert(astrApplianceArgs.end(), {"--generate", strGenerate, "--typed", std::to_string(TYPED_PAGES),
                                                       "--wait", "60", "--quiet"});
    std::cout << "demo: the appliance sends " << options.nDocuments << " documents of " << options.nPages
              << " pages of shapes, and one of " << TYPED_PAGES << " typed pages" << std::endl;
    const ULONGLONG ullStart = GetTickCount64();
    const int iAppliance = RunToEnd(strAppliance, astrApplianceArgs, SESSION_MS);
    const DWORD nExpected = nBefore + options.nDocuments + 1;
    const bool bSaved = OrvEventually(
        [&] { return OrvTestReadDword(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "NumRecvDocs") == nExpected; }, WAIT_MS);
    const ULONGLONG ullSession = GetTickCount64() - ullStart;
    std::cout << "demo: the session took " << Seconds(ullSession) << "; appliance exit status " << iAppliance
              << std::endl;

    std::cout << "demo: text recognition (OrvKOcr) makes the documents searchable, in the background" << std::endl;
    const bool bRecognised = OrvEventually([] { return fixtures::RecognitionDone(); }, RECOGNITION_MS);
    const ULONGLONG ullRecognition = GetTickCount64() - ullStart - ullSession;
    std::cout << (bRecognised ? "demo: text recognition took " : "demo: text recognition has not ended after ")
              << Seconds(ullRecognition) << std::endl;

    std::cout << "\nThe broker's log (" << strBrokerLog << "):" << std::endl;
    PrintLog(strBrokerLog);
    bool bChecked = ReportDocuments(strSaved, ReadLogs(strRoot + "/tmp"), options) && bSaved && iAppliance == 0 &&
                    bRecognised;
    std::cout << "\nThe session took " << Seconds(ullSession) << ", text recognition after it "
              << Seconds(ullRecognition) << "." << std::endl;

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
    std::cout << (bChecked ? "\ndemo: every document arrived whole, the typed one searchable" : "\ndemo: FAILED")
              << std::endl;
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
