// The appliance as a program: its command line, and runs as a real process against recordings over
// the IrDA stand-in and a pseudo-terminal, with the exit status a script relies on.
#include "CommandLine.h"
#include "Recordings.h"

#include "PageGenerator.h"

#include <orv/platform/Folders.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <future>
#include <memory>
#include <thread>

using namespace appliance;

TEST(ApplianceCommandLine, ReadsOptionsAndRefusesWhatCannotRun)
{
    // Each --document makes one document, and commas split it into pages.
    const CommandLine cl = ParseCommandLine({"--serial", "/dev/ttyUSB0", "--document", "a.tif,b.tif", "--document",
                                             "c.tif", "--rate", "38400", "--block-sizes", "7,300", "--flip-byte", "12",
                                             "--abort-page", "2", "--wait", "3", "--verbose"});
    EXPECT_EQ(cl.ePort, EPort::Serial);
    EXPECT_EQ(cl.strPort, "/dev/ttyUSB0");
    EXPECT_EQ(cl.aastrDocuments, (std::vector<std::vector<std::string>>{{"a.tif", "b.tif"}, {"c.tif"}}));
    EXPECT_EQ(cl.irlap.dwMaxRate, 38400u);
    EXPECT_EQ(cl.session.acbBlocks, (std::vector<DWORD>{7, 300}));
    EXPECT_EQ(cl.irlap.faults.iFlipByteInFrame, 12u);
    EXPECT_EQ(cl.session.iAbortPage, 2u);
    // --wait is given in seconds and stored in milliseconds: 3 becomes 3000.
    EXPECT_EQ(cl.irlap.msReach, 3000u);
    EXPECT_EQ(cl.ePrint, EPrint::Everything);

    // "3x2" means 3 documents of 2 pages each.
    const CommandLine generated = ParseCommandLine({"--irda", "OBEX:KESTA", "--generate", "3x2", "--second-connect"});
    EXPECT_EQ(generated.irda.strService, "OBEX:KESTA");
    EXPECT_EQ(generated.nGeneratedDocuments, 3u);
    EXPECT_EQ(generated.nGeneratedPages, 2u);
    EXPECT_TRUE(generated.session.bSecondConnect);
    EXPECT_TRUE(ParseCommandLine({"--serial", "/dev/x", "--unknown-command"}).irlap.bUnknownCommand);
    EXPECT_TRUE(ParseCommandLine({"--irda", "OBEX:KESTA", "--no-disconnect"}).session.bNoDisconnect);
    // Without --generate, the page count per generated document still defaults to 1.
    EXPECT_EQ(ParseCommandLine({"--irda", "OBEX:KESTA"}).nGeneratedPages, 1u) << "one generated page by default";
    const CommandLine typed = ParseCommandLine({"--irda", "OBEX:KESTA", "--typed", "2"});
    EXPECT_EQ(typed.nTypedPages, 2u);
    EXPECT_EQ(typed.nGeneratedDocuments, 0u) << "typed pages alone";
    // --typed and --generate may be given together, and the generated document count is then kept.
    EXPECT_EQ(ParseCommandLine({"--irda", "A", "--generate", "3x2", "--typed", "1"}).nGeneratedDocuments, 3u);

    // --answers takes five entries, and "-" leaves that entry and every later one empty, even when
    // numbers follow it.
    const CommandLine firmware =
        ParseCommandLine({"--firmware", "--pty", "/tmp/x", "--answers", "2,0x83,-,1,0", "--break-in", "1024:0x85"});
    EXPECT_TRUE(firmware.bFirmware);
    EXPECT_EQ(firmware.firmware.aAnswers[1], BYTE{0x83});
    EXPECT_FALSE(firmware.firmware.aAnswers[2]) << "silent from '-' on";
    EXPECT_FALSE(firmware.firmware.aAnswers[3]);
    // --break-in gives an offset and a byte, split at the colon.
    EXPECT_EQ(firmware.firmware.breakIn, (std::pair<DWORD, BYTE>{1024, 0x85}));

    // Each bad command line must throw std::invalid_argument whose message contains pszMessage; if
    // nothing is thrown, the case fails as accepted.
    struct Case { const char* pszName; std::vector<std::string> astrArgs; const char* pszMessage; };
    const Case aBad[] = {
        {"no port", {"--generate", "1x1"}, "give one of"},
        {"two ports", {"--serial", "/dev/x", "--irda", "OBEX:KESTA"}, "give one of"},
        {"an unknown option", {"--irda", "OBEX:KESTA", "--fast"}, "unknown option --fast"},
        {"a missing value", {"--irda"}, "needs a value"},
        {"a rate the link does not know", {"--serial", "/dev/x", "--rate", "4800"}, "not a number from 9600"},
        {"a rate between the known ones", {"--serial", "/dev/x", "--rate", "10000"}, "one of 9600"},
        {"not a number", {"--serial", "/dev/x", "--flip-byte", "12a"}, "is not a number"},
        {"a zero block size", {"--serial", "/dev/x", "--block-sizes", "7,0"}, "is not a number"},
        {"generated pages without their count", {"--irda", "OBEX:KESTA", "--generate", "3"}, "DxP expected"},
        {"no typed pages", {"--irda", "OBEX:KESTA", "--typed", "0"}, "is not a number from 1"},
        {"files and generated pages", {"--irda", "A", "--document", "a.tif", "--generate", "1x1"}, "not both"},
        {"an empty file name", {"--irda", "A", "--document", "a.tif,"}, "empty file name"},
        {"firmware over IrDA", {"--firmware", "--irda", "OBEX:KESTA"}, "--firmware takes a serial line"},
        {"a serial link's fault over IrDA", {"--irda", "OBEX:KESTA", "--unknown-command"}, "a fault of the serial link"},
        {"a session option with firmware", {"--firmware", "--serial", "/dev/x", "--abort-page", "1"}, "--firmware takes"},
        {"a firmware option without firmware", {"--serial", "/dev/x", "--store", "x"}, "need --firmware"},
        {"four answers", {"--firmware", "--serial", "/dev/x", "--answers", "2,3,0,1"}, "five answers"},
        {"an answer beyond a byte", {"--firmware", "--serial", "/dev/x", "--answers", "2,3,0,1,256"}, "not a number"},
    };
    for (const Case& c : aBad) {
        SCOPED_TRACE(c.pszName);
        try {
            ParseCommandLine(c.astrArgs);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.pszMessage), std::string::npos) << e.what();
        }
    }
}

class ApplianceProgramTest : public COrvTest {
protected:
    // The path of the appliance program in the test program's folder; a lookup failure shows as a
    // failed expectation.
    std::string Program() const
    {
        std::string strFolder;
        EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
        return strFolder + "appliance";
    }

    // Writes the recorded page into the test root and returns its path; each call overwrites the
    // same file.
    std::string WritePage() const
    {
        const Bytes abyPage = RecordedPage();
        OrvWriteFile(Root() + "page.tif", std::string(abyPage.begin(), abyPage.end()));
        return Root() + "page.tif";
    }
};

TEST_F(ApplianceProgramTest, RunsASessionAndTellsByItsExitStatus)
{
    const std::vector<Exchange> rec = RecordedUpload();
    std::vector<Exchange> aDeclined = rec;
    // Replaces the answer to the last page's final PUT with one that, as the case below expects,
    // makes the program report the page as declined.
    aDeclined[PAGE_LAST].abyAnswer = H("A0 00 0D C3 00 00 00 02 49 00 05 C0 03");
    // iExit is the process exit status: 0 for a completed session, 1 when a problem was reported.
    struct Case { const char* pszName; bool bSerial; std::vector<Exchange> aExchanges; int iExit; const char* pszOutput; };
    const Case aCases[] = {
        {"over the IrDA stand-in", false, rec, 0, "session completed"},
        {"over a serial line", true, rec, 0, "session completed"},
        {"a page declined", false, aDeclined, 1, "PROBLEM: document 1 page 1 declined"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The packet size is fixed at 48 so that the program's PUTs line up with the recorded
        // exchanges the peer replays.
        const std::vector<std::string> astrCommon = {"--document", WritePage(), "--packet-size", "48", "--quiet"};
        std::vector<std::string> astrArgs = {Program()};
        CUniqueFd fdListen;
        std::unique_ptr<COrvPty> pPty;
        std::unique_ptr<CReplayPeer> pPeer;
        // The pseudo-terminal's device appears under Root()/dev/, and the peer plays serial frames
        // on its master side.
        if (c.bSerial) {
            pPty = std::make_unique<COrvPty>("ttyS9");
            pPeer = std::make_unique<CReplayPeer>(pPty->Master(), EReplay::SerialFrames, LinkSteps(c.aExchanges));
            astrArgs.insert(astrArgs.end(), {"--serial", Root() + "dev/ttyS9"});
        } else {
            // Over IrDA the peer accepts on the listening service and replays the exchanges as a
            // byte stream.
            fdListen = ListenOnIrdaService("OBEX:KESTA");
            pPeer = std::make_unique<CReplayPeer>(fdListen.Get(), EReplay::Stream, StreamSteps(c.aExchanges));
            astrArgs.insert(astrArgs.end(), {"--irda", "OBEX:KESTA"});
        }
        astrArgs.insert(astrArgs.end(), astrCommon.begin(), astrCommon.end());
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool(astrArgs, &strOutput), c.iExit) << strOutput;
        EXPECT_NE(strOutput.find(c.pszOutput), std::string::npos) << strOutput;
        // Finish returns every place where what the program sent differed from the recording.
        const std::vector<std::string> astrMismatches = pPeer->Finish();
        EXPECT_TRUE(astrMismatches.empty()) << (astrMismatches.empty() ? "" : astrMismatches[0]);
    }

    std::string strOutput;
    // An option missing its value ends with exit status 2 and the usage text.
    EXPECT_EQ(fixtures::RunTool({Program(), "--irda"}, &strOutput), 2);
    EXPECT_NE(strOutput.find("Usage: appliance"), std::string::npos) << strOutput;
    // A document that cannot be read also exits with 2, before any link is used.
    EXPECT_EQ(fixtures::RunTool({Program(), "--irda", "OBEX:KESTA", "--document", Root() + "missing.tif"}, &strOutput), 2);
    EXPECT_NE(strOutput.find("cannot read"), std::string::npos) << strOutput;
}

// Here the program creates the pseudo-terminal itself, so the test must wait for the link to
// appear before it can act as the updater.
TEST_F(ApplianceProgramTest, ReceivesAFirmwareImageOnAPseudoTerminalItMakes)
{
    const std::string strLink = Root() + "ttyS9";
    const std::string strImage = Root() + "image.bin";
    std::future<int> program = std::async(std::launch::async, [&] {
        std::string strOutput;
        return fixtures::RunTool({Program(), "--firmware", "--pty", strLink, "--image-size", "2000", "--store", strImage,
                                  "--quiet", "--wait", "10"},
                                 &strOutput);
    });
    CUniqueFd fd;
    // Tries up to 500 times, 10 ms apart, which gives the program about five seconds to make the
    // link.
    for (int iTry = 0; iTry < 500 && !fd; ++iTry) {
        fd.Reset(open(strLink.c_str(), O_RDWR | O_NOCTTY));
        if (!fd)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fd) << "the program made no link " << strLink;

    const Bytes abyHeader(44, 0x5A);
    Bytes abyImage(2000);
    for (size_t i = 0; i < abyImage.size(); ++i)
        abyImage[i] = static_cast<BYTE>(i ^ 0x3C);
    Bytes abyAnswers;
    // Writes one block, then reads exactly nAnswers reply bytes one at a time; a short read fails
    // the assertion.
    auto exchange = [&](const Bytes& aby, size_t nAnswers) {
        ASSERT_EQ(write(fd.Get(), aby.data(), aby.size()), static_cast<ssize_t>(aby.size()));
        for (size_t i = 0; i < nAnswers; ++i) {
            BYTE by = 0;
            ASSERT_EQ(read(fd.Get(), &by, 1), 1);
            abyAnswers.push_back(by);
        }
    };
    // Each of the three headers gets one answer byte.
    exchange(abyHeader, 1);
    exchange(abyHeader, 1);
    exchange(abyHeader, 1);
    // The first 1024 image bytes get no answer; the remaining 976 get two, which ends the
    // download.
    exchange(Bytes(abyImage.begin(), abyImage.begin() + 1024), 0);
    exchange(Bytes(abyImage.begin() + 1024, abyImage.end()), 2);
    EXPECT_EQ(Hex(abyAnswers), "02 03 00 01 00");
    EXPECT_EQ(program.get(), 0);
    EXPECT_EQ(OrvReadFile(strImage), std::string(abyImage.begin(), abyImage.end()));
    struct stat st{};
    // lstat failing shows that the program removed the link when it exited.
    EXPECT_NE(lstat(strLink.c_str(), &st), 0) << "the link goes with the program";
}
