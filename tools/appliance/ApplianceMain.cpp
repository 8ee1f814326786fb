// The simulated appliance as a program: plays the appliance's side of a serial cable or of the
// IrDA stand-in for a person, a demo or a test, prints what it sends and every answer, and exits
// with 1 when an answer was not what the protocol requires (see APPLIANCE_USAGE).
#include "CommandLine.h"
#include "GeneratedPages.h"
#include "SerialPort.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <thread>

using namespace appliance;

namespace {

// Runs the simulated appliance's side of a link and reports the outcome. main parses the
// arguments; an std::invalid_argument there prints the usage and exits with EXIT_CANNOT_RUN. Over
// IrDA a CIrdaLink carries an upload session. Otherwise a serial port is created as a pty or
// opened, and it carries either a firmware download or a session through a CIrlapPrimary. Sessions
// take their documents from Documents, and every outcome passes through Report, which returns 0 or
// EXIT_ANSWERS_DIFFER. Any std::exception ends the run with EXIT_CANNOT_RUN.
constexpr int EXIT_ANSWERS_DIFFER = 1;
constexpr int EXIT_CANNOT_RUN = 2;

Bytes ReadPageFile(const std::string& strFile)
{
    std::ifstream file(strFile, std::ios::binary);
    if (!file)
        throw std::invalid_argument("cannot read " + strFile);
    Bytes aby((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A TIFF header is at least 8 bytes and starts with "II" followed by 42 in little-endian
    // order, or "MM" followed by 42 in big-endian order.
    const bool bTiff = aby.size() >= 8 && ((aby[0] == 'I' && aby[1] == 'I' && aby[2] == 42 && aby[3] == 0) ||
                                           (aby[0] == 'M' && aby[1] == 'M' && aby[2] == 0 && aby[3] == 42));
    if (!bTiff)
        throw std::invalid_argument(strFile + " is not a TIFF file");
    return aby;
}

// Documents come in a fixed order: one per file list given on the command line, then
// nGeneratedDocuments documents of nGeneratedPages pages each, then a single typed document. With
// 2 and 3, for example, the generated images are numbered (1,1) to (2,3).
std::vector<std::vector<Bytes>> Documents(const CommandLine& cl)
{
    std::vector<std::vector<Bytes>> aaDocuments;
    for (const std::vector<std::string>& astrFiles : cl.aastrDocuments) {
        aaDocuments.emplace_back();
        for (const std::string& strFile : astrFiles)
            aaDocuments.back().push_back(ReadPageFile(strFile));
    }
    for (DWORD iDocument = 1; iDocument <= cl.nGeneratedDocuments; ++iDocument) {
        aaDocuments.emplace_back();
        for (DWORD iPage = 1; iPage <= cl.nGeneratedPages; ++iPage)
            aaDocuments.back().push_back(fixtures::MakePage({false, {GeneratedImage(iDocument, iPage)}}).aby);
    }
    // All typed pages share one added document. Without this emplace, back() would append them to
    // the last document, or be undefined if there were none.
    if (cl.nTypedPages != 0)
        aaDocuments.emplace_back();
    for (DWORD iPage = 1; iPage <= cl.nTypedPages; ++iPage)
        aaDocuments.back().push_back(fixtures::MakePage({false, {fixtures::TypedPageImage(TypedDocumentPage(iPage))}}).aby);
    return aaDocuments;
}

int Report(const std::vector<std::string>& astrProblems, const std::string& strOutcome)
{
    std::cout << strOutcome << "; " << astrProblems.size() << " problem(s)" << std::endl;
    return astrProblems.empty() ? EXIT_SUCCESS : EXIT_ANSWERS_DIFFER;
}

int RunFirmware(const CommandLine& cl, CSerialPort& port, CTranscript& transcript)
{
    const FirmwareResult result = RunFirmwareDevice(port, cl.firmware, transcript);
    // The image is written only when a file is named and bytes arrived. A failed flush returns
    // EXIT_CANNOT_RUN and skips Report.
    if (!cl.strStore.empty() && !result.abyImage.empty()) {
        std::ofstream file(cl.strStore, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(result.abyImage.data()), static_cast<std::streamsize>(result.abyImage.size()));
        if (!file.flush()) {
            std::cerr << "appliance: cannot write " << cl.strStore << std::endl;
            return EXIT_CANNOT_RUN;
        }
    }
    // bCompleted is tested first, so a completed download is never reported as declined.
    return Report(result.aProblems, result.bCompleted   ? "firmware received: " + std::to_string(result.abyImage.size()) + " image bytes"
                                    : result.bDeclined ? "firmware download declined by the PC"
                                                       : "firmware download ended early");
}

int RunSession(const CommandLine& cl, IObexLink& link, CTranscript& transcript)
{
    SessionOptions options = cl.session;
    options.aaDocuments = Documents(cl);
    const SessionResult result = RunUploadSession(link, options, transcript);
    std::string strOutcome = result.bCompleted ? "session completed" : "session ended early";
    // A silenced session holds the link for msHold before it reports. The printed seconds are
    // truncated, so 2500 ms shows as "2 s".
    if (result.bSilenced) {
        strOutcome = "went silent on purpose";
        std::cout << "holding the link for " << cl.msHold / 1000 << " s" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(cl.msHold));
    }
    const LinkStats& stats = result.stats;
    strOutcome += "; " + std::to_string(stats.nFramesSent) + " frames sent, " + std::to_string(stats.nRetransmissions) +
                  " sent again, " + std::to_string(stats.nTimeouts) + " polls unanswered";
    return Report(result.aProblems, strOutcome);
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine cl;
    try {
        cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "appliance: " << e.what() << "\n\n" << APPLIANCE_USAGE;
        return EXIT_CANNOT_RUN;
    }
    CTranscript transcript(std::cout, cl.ePrint);
    try {
        // The IrDA path opens no serial port, so it has nothing to drain.
        if (cl.ePort == EPort::Irda) {
            CIrdaLink link(cl.irda, transcript);
            return RunSession(cl, link, transcript);
        }
        CSerialPort port = cl.ePort == EPort::Pty ? CSerialPort::CreatePty(cl.strPort) : CSerialPort::Open(cl.strPort);
        int iExit = EXIT_SUCCESS;
        if (cl.bFirmware) {
            iExit = RunFirmware(cl, port, transcript);
        } else {
            CIrlapPrimary link(port, cl.irlap, transcript);
            iExit = RunSession(cl, link, transcript);
        }
        // The port is drained after either run, before the port goes out of scope on return; an
        // exception skips this step.
        port.Drain();
        return iExit;
    } catch (const std::exception& e) {
        std::cerr << "appliance: " << e.what() << std::endl;
        return EXIT_CANNOT_RUN;
    }
}
