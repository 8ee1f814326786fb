// The receiving chain as installed, with the real programs as processes: the install step
// (orv-setup), the settings command (orv-config), the broker OrvIOB1 on a pseudo-terminal (serial
// IrLAP) or on the infrared stand-in with the save action, and the simulated appliance program.
#include <orv/platform/Registry.h>
#include <orv/testing/OrvPty.h>

#include "EndToEnd.h"
#include "PageGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

using namespace e2e;

namespace fs = std::filesystem;

// The install step registers the servers and plug-ins, writes the programs' defaults and adds the
// desktop entries; its undo takes all of it back.
TEST_F(CEndToEnd, TheInstallStepRegistersEverythingAndItsUndoTakesItBack)
{
    const std::string strGenericDriver = "SOFTWARE\\Classes\\CLSID\\{6E2A9110-7D31-11D0-9C55-02A1B3C4D5E6}";
    const std::vector<std::string> astrKeys = {
        strGenericDriver,
        "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\Communication",
        "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl",
        "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil",
        "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer",
    };
    const std::vector<std::string> astrFiles = {
        Root() + "share/applications/orvane-OrvKUtil.desktop",
        Root() + "share/applications/orvane-OrvKSTFA.desktop",
        Root() + "config/autostart/orvane-OrvIOB1.desktop",
        Root() + "share/icons/hicolor/48x48/apps/orvane-OrvKUtil.png",
        Root() + "share/icons/hicolor/48x48/apps/orvane-OrvKSTFA.png",
    };
    for (const std::string& strKey : astrKeys)
        EXPECT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, strKey)) << strKey;
    for (const std::string& strFile : astrFiles)
        EXPECT_TRUE(fs::is_regular_file(strFile)) << strFile;
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, strGenericDriver + "\\InProcServer32", ""), m_strBin + "Orv0001.so");
    EXPECT_THAT(OrvReadFile(Root() + "config/autostart/orvane-OrvIOB1.desktop"),
                testing::HasSubstr("\nExec=\"" + m_strBin + "OrvIOB1\" /BusServer\n"));
    EXPECT_THAT(OrvReadFile(Root() + "share/applications/orvane-OrvKUtil.desktop"),
                testing::HasSubstr("\nIcon=orvane-OrvKUtil\n"));
    EXPECT_THAT(OrvReadFile(Root() + "share/applications/orvane-OrvKUtil.desktop"),
                testing::HasSubstr("\nName[de]=OV Vellora-Dienstprogramm\nName[fr]=Utilitaire OV Vellora\n"));

    {
        COrvTestEnvironment uninstallStep;
        ForgiveLibraryStartUp(uninstallStep);
        Tool({"orv-setup", "unregister"});
    }
    for (const std::string& strKey : astrKeys)
        EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, strKey)) << strKey;
    for (const std::string& strFile : astrFiles)
        EXPECT_FALSE(fs::exists(strFile)) << strFile;
}

// The broker's start at login, as the user turns it off: the install step of an install over it
// keeps it off; choosing a port turns it on again.
TEST_F(CEndToEnd, TheBrokersStartAtLoginStaysAsTheUserChoseIt)
{
    const std::string strEntry = Root() + "config/autostart/orvane-OrvIOB1.desktop";
    const std::string strStart = "\nExec=\"" + m_strBin + "OrvIOB1\" /BusServer\n";
    Tool({"orv-config", "autostart", "off"});
    EXPECT_THAT(OrvReadFile(strEntry), testing::HasSubstr("\nHidden=true\n"));
    {
        COrvTestEnvironment installStep;
        ForgiveLibraryStartUp(installStep);
        Tool({"orv-setup", "register"});
    }
    EXPECT_THAT(OrvReadFile(strEntry), testing::HasSubstr("\nHidden=true\n")) << "an install over it keeps it off";
    EXPECT_THAT(OrvReadFile(strEntry), testing::HasSubstr(strStart));
    const COrvPty port(SERIAL_PORT);
    std::string strOutput;
    EXPECT_EQ(fixtures::RunTool({m_strBin + "orv-config", "serial", SERIAL_PORT}, &strOutput), 0) << strOutput;
    EXPECT_THAT(strOutput, testing::HasSubstr("the broker starts at login again"));
    EXPECT_THAT(OrvReadFile(strEntry), testing::Not(testing::HasSubstr("Hidden=")));
    EXPECT_THAT(OrvReadFile(strEntry), testing::HasSubstr(strStart));
}

// orv-config refuses what it cannot set, naming what there is.
TEST_F(CEndToEnd, TheSettingsCommandRefusesWhatItCannotSet)
{
    const COrvPty port("ttyUSB7");
    struct Case { std::vector<std::string> astrArgs; std::string strSays; };
    const Case aCases[] = {
        {{"serial", "ttyUSB9"}, "no serial port ttyUSB9 (found: ttyUSB7)"},
        {{"serial", "ttyUSB7", "14400"}, "the rate must be 9600, 19200, 38400, 57600 or 115200"},
        {{"save", "pdf", Root() + "missing"}, "no folder " + Root() + "missing"},
        {{"save", "gif", Saved()}, "usage:"},
        {{"guide", Root() + "missing.html"}, "no user guide " + Root() + "missing.html"},
        {{"reboot"}, "usage:"},
    };
    for (const Case& c : aCases) {
        std::vector<std::string> astrCommand = {m_strBin + "orv-config"};
        astrCommand.insert(astrCommand.end(), c.astrArgs.begin(), c.astrArgs.end());
        std::string strOutput;
        EXPECT_NE(fixtures::RunTool(astrCommand, &strOutput), 0) << c.strSays;
        EXPECT_THAT(strOutput, testing::HasSubstr(c.strSays));
    }
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\Communication", "SelPortName"), " ")
        << "nothing was set";
}

std::string SessionName(const testing::TestParamInfo<std::tuple<ELine, EFormat>>& info)
{
    const char* const apszFormats[] = {"Pdf", "MultiPageTiff", "PageTiffs"};
    return std::string(LineName(std::get<0>(info.param))) + apszFormats[static_cast<int>(std::get<1>(info.param))];
}

class CEndToEndSession : public CEndToEnd, public testing::WithParamInterface<std::tuple<ELine, EFormat>> {};

// Two documents of two pages saved as PDF, multi-page TIFF or one TIFF a page, over either line:
// every page as the appliance sent it.
TEST_P(CEndToEndSession, ReceivesASessionWhole)
{
    UseLine(std::get<0>(GetParam()));
    UseFormat(std::get<1>(GetParam()));
    StartBroker();
    ExpectSessionReceived(2, 2);
    EXPECT_EQ(m_pBroker->Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(, CEndToEndSession,
                         testing::Combine(testing::Values(ELine::Serial, ELine::Infrared),
                                          testing::Values(EFormat::Pdf, EFormat::MultiPageTiff, EFormat::PageTiffs)),
                         SessionName);

struct Fault {
    const char* pszName;
    ELine eLine;
    std::vector<std::string> astrArgs;
};

void PrintTo(const Fault& fault, std::ostream* pOut)
{
    *pOut << fault.pszName;
}

std::string FaultName(const testing::TestParamInfo<Fault>& info)
{
    return info.param.pszName;
}

class CEndToEndFault : public CEndToEnd, public testing::WithParamInterface<Fault> {};

// A session with a fault of the appliance, then a good one: whatever the fault left, no partial
// file stands under a final name, and the next session arrives whole.
TEST_P(CEndToEndFault, TheSessionAfterTheFaultArrivesWhole)
{
    UseLine(GetParam().eLine);
    UseFormat(EFormat::Pdf);
    StartBroker();
    std::vector<std::string> astrArgs = {"--generate", "2x2", "--answer-timeout", "10"};
    astrArgs.insert(astrArgs.end(), GetParam().astrArgs.begin(), GetParam().astrArgs.end());
    std::string strOutput;
    RunAppliance(astrArgs, &strOutput);
    SCOPED_TRACE(strOutput);
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    ExpectOnlyWholePdfs();
    ExpectSessionReceived(1, 2);
    ExpectOnlyWholePdfs();
}

INSTANTIATE_TEST_SUITE_P(
    , CEndToEndFault,
    testing::Values(Fault{"SerialFlippedByte", ELine::Serial, {"--flip-byte", "30"}},
                    Fault{"SerialSilence", ELine::Serial, {"--silent-after", "30", "--hold", "5"}},
                    Fault{"SerialAbort", ELine::Serial, {"--abort-page", "3"}},
                    Fault{"SerialSecondConnect", ELine::Serial, {"--second-connect"}},
                    Fault{"SerialOddSplits", ELine::Serial, {"--packet-size", "999", "--block-sizes", "1,7,300,61"}},
                    Fault{"InfraredFlippedByte", ELine::Infrared, {"--flip-byte", "12"}},
                    Fault{"InfraredSilence", ELine::Infrared, {"--silent-after", "12", "--hold", "3"}},
                    Fault{"InfraredAbort", ELine::Infrared, {"--abort-page", "3"}},
                    Fault{"InfraredSecondConnect", ELine::Infrared, {"--second-connect"}},
                    Fault{"InfraredOddSplits", ELine::Infrared, {"--block-sizes", "1,7,300,61"}}),
    FaultName);
