// The receiving chain as installed, with the real programs as processes: the install step
// (orv-setup), the settings command (orv-config), the broker OrvIOB1 on a pseudo-terminal (serial
// IrLAP) or on the infrared stand-in with the save action, and the simulated appliance program.
#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>
#include <orv/testing/TestEnvironment.h>

#include "BrokerProcess.h"
#include "GeneratedPages.h"
#include "NullModem.h"
#include "PdfTools.h"
#include "TiffTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* SERIAL_PORT = "ttyOrvE2E";
constexpr const char* APPLIANCE_LINE = "ttyOrvE2EAppliance";
constexpr const char* IRDA_SERVICE = "OBEX:KESTA";
constexpr DWORD SAVE_MS = 60000;

enum class ELine { Serial, Infrared };
enum class EFormat { Pdf, MultiPageTiff, PageTiffs };

const char* LineName(ELine eLine)
{
    return eLine == ELine::Serial ? "Serial" : "Infrared";
}

void PrintTo(ELine eLine, std::ostream* pOut)
{
    *pOut << LineName(eLine);
}

class CEndToEnd : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        ASSERT_EQ(OrvProgramFolder(m_strBin), ERROR_SUCCESS);
        // The programs' windows off the screen; the desktop entries inside the test's root.
        m_environment.Set("QT_QPA_PLATFORM", "offscreen");
        m_environment.Set("XDG_DATA_HOME", Root() + "share");
        m_environment.Set("XDG_CONFIG_HOME", Root() + "config");
        fs::create_directories(Root() + "dev");
        fs::create_directories(Saved());
        COrvTestEnvironment installStep;
        ForgiveLibraryStartUp(installStep);
        std::string strOutput;
        ASSERT_EQ(fixtures::RunTool({m_strBin + "orv-setup", "register"}, &strOutput), 0) << strOutput;
    }

    void TearDown() override
    {
        m_pBroker.reset();
        if (HasFailure())
            std::cout << "The broker's log:\n" << OrvReadFile(Root() + "tmp/OrvIOB1.log");
        m_pCable.reset();
        m_environment.Restore();
        COrvTest::TearDown();
    }

    // The install step loads every plug-in into the registration program, which unloads it
    // again: what Qt's libraries allocated while they loaded is then reported as lost. The leak
    // checker cannot name an unloaded library, only the loader's initialiser call, and finds that
    // only with the slow unwinder.
    void ForgiveLibraryStartUp(COrvTestEnvironment& environment) const
    {
        OrvWriteFile(Root() + "lsan.supp", "leak:_dl_init\n");
        environment.Set("LSAN_OPTIONS", "suppressions=" + Root() + "lsan.supp");
        const char* const pszAsan = std::getenv("ASAN_OPTIONS");
        environment.Set("ASAN_OPTIONS", std::string(pszAsan != nullptr ? pszAsan : "") + ":fast_unwind_on_malloc=0");
    }

    std::string Saved() const { return Root() + "Saved"; }

    // Runs a tool of the installation beside the test, which must succeed; its output shows in
    // the failure.
    void Tool(const std::vector<std::string>& astrArgs) const
    {
        std::vector<std::string> astrCommand = astrArgs;
        astrCommand.front() = m_strBin + astrCommand.front();
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool(astrCommand, &strOutput), 0) << strOutput;
    }

    // The broker's line: its serial port joined to the appliance's own terminal by a null-modem
    // cable, or the infrared stand-in switched on.
    void UseLine(ELine eLine)
    {
        m_eLine = eLine;
        if (eLine == ELine::Serial) {
            m_pPort = std::make_unique<COrvPty>(SERIAL_PORT);
            m_pApplianceLine = std::make_unique<COrvPty>(APPLIANCE_LINE);
            m_pCable = std::make_unique<fixtures::CNullModem>(m_pPort->Master(), m_pApplianceLine->Master());
            // The link ends after a short silence (100 ms a watchdog period), so a silent appliance
            // is dropped soon.
            OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv3001.dll", "WatchdogTimeout", 100);
            Tool({"orv-config", "serial", SERIAL_PORT});
        } else {
            OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", 1);
            OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", 1);
            Tool({"orv-config", "infrared"});
        }
    }

    void UseFormat(EFormat eFormat)
    {
        const char* const apszFormats[] = {"pdf", "mtiff", "tiff"};
        m_eFormat = eFormat;
        Tool({"orv-config", "save", apszFormats[static_cast<int>(eFormat)], Saved()});
    }

    void StartBroker()
    {
        m_pBroker = std::make_unique<fixtures::CBrokerProcess>(m_strBin);
        ASSERT_TRUE(m_pBroker->Started());
    }

    // The appliance program on the line with these arguments: its exit code, its output in
    // *out_pstrOutput.
    int RunAppliance(const std::vector<std::string>& astrArgs, std::string* out_pstrOutput) const
    {
        std::vector<std::string> astrCommand = {m_strBin + "appliance"};
        if (m_eLine == ELine::Serial)
            astrCommand.insert(astrCommand.end(), {"--serial", Root() + "dev/" + APPLIANCE_LINE});
        else
            astrCommand.insert(astrCommand.end(), {"--irda", IRDA_SERVICE});
        astrCommand.insert(astrCommand.end(), {"--wait", "60"});
        astrCommand.insert(astrCommand.end(), astrArgs.begin(), astrArgs.end());
        return fixtures::RunTool(astrCommand, out_pstrOutput);
    }

    // Whether the broker has no session: the last state it logged is "enabled", not "connected".
    bool BrokerIdle() const
    {
        const std::string strLog = OrvReadFile(Root() + "tmp/OrvIOB1.log");
        const size_t iEnabled = strLog.rfind("CIOManager::UpdateStateEnabled");
        const size_t iConnected = strLog.rfind("CIOManager::UpdateStateConnected");
        return iEnabled != std::string::npos && (iConnected == std::string::npos || iConnected < iEnabled);
    }

    // The "Connection Terminated" dialog the broker shows after a session that ended abnormally, or
    // 0. While it is open the broker declines new sessions.
    static HWND TerminatedDialog()
    {
        for (const char* pszReason : {"Host Not Responding", "Invalid Data", "Unexpected Error", "Configuration Error"}) {
            const HWND hDialog = FindWindow(nullptr, (std::string("Connection Terminated - ") + pszReason).c_str());
            if (hDialog != 0)
                return hDialog;
        }
        return 0;
    }

    // The user closes the dialog, once it has come.
    static void CloseTerminatedDialog()
    {
        HWND hDialog = 0;
        ASSERT_TRUE(OrvEventually([&] { return (hDialog = TerminatedDialog()) != 0; }, SAVE_MS));
        ASSERT_TRUE(PostMessage(hDialog, WM_CLOSE, 0, 0));
        ASSERT_TRUE(OrvEventually([] { return TerminatedDialog() == 0; }, SAVE_MS));
    }

    // A session of nDocuments documents of nPages pages, sent whole and saved, once the broker has
    // ended whatever session came before.
    void ExpectSessionReceived(DWORD nDocuments, DWORD nPages)
    {
        ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
        const std::vector<std::string> astrBefore = SavedEntries();
        std::string strOutput;
        EXPECT_EQ(RunAppliance({"--generate", std::to_string(nDocuments) + "x" + std::to_string(nPages)}, &strOutput), 0)
            << strOutput;
        ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
        std::vector<std::string> astrNew;
        for (const std::string& strEntry : SavedEntries()) {
            if (std::find(astrBefore.begin(), astrBefore.end(), strEntry) == astrBefore.end() && !strEntry.ends_with(".part"))
                astrNew.push_back(strEntry);
        }
        ASSERT_EQ(astrNew.size(), nDocuments);
        for (DWORD iDocument = 1; iDocument <= nDocuments; ++iDocument)
            ExpectDocument(astrNew[iDocument - 1], iDocument, nPages);
    }

    // The documents (files, or folders of page files) in the save folder, by name.
    std::vector<std::string> SavedEntries() const { return Entries(Saved()); }

    static std::vector<std::string> Entries(const std::string& strFolder)
    {
        std::vector<std::string> astrEntries;
        for (const auto& entry : fs::directory_iterator(strFolder))
            astrEntries.push_back(entry.path().string());
        std::sort(astrEntries.begin(), astrEntries.end());
        return astrEntries;
    }

    // The saved document shows document iDocument's pages as the appliance sent them.
    void ExpectDocument(const std::string& strPath, DWORD iDocument, DWORD nPages) const
    {
        SCOPED_TRACE(strPath);
        std::vector<fixtures::Image> aImages;
        for (DWORD iPage = 1; iPage <= nPages; ++iPage)
            aImages.push_back(appliance::GeneratedImage(iDocument, iPage));
        switch (m_eFormat) {
        case EFormat::Pdf:
            EXPECT_THAT(strPath, testing::EndsWith(".PDF"));
            fixtures::ExpectPdfShowsImages(strPath, aImages);
            break;
        case EFormat::MultiPageTiff:
            EXPECT_THAT(strPath, testing::EndsWith(".TIF"));
            fixtures::ExpectTiffHoldsImages(strPath, aImages);
            break;
        case EFormat::PageTiffs: {
            const std::vector<std::string> astrPages = Entries(strPath);
            ASSERT_EQ(astrPages.size(), nPages);
            for (DWORD iPage = 0; iPage < nPages; ++iPage)
                fixtures::ExpectTiffHoldsImages(astrPages[iPage], {aImages[iPage]});
            break;
        }
        }
    }

    // Every file under a final name in the save folder is whole: qpdf accepts it.
    void ExpectOnlyWholePdfs() const
    {
        for (const std::string& strEntry : SavedEntries()) {
            if (!strEntry.ends_with(".PDF"))
                continue;
            std::string strQpdf;
            EXPECT_TRUE(fixtures::PdfPassesQpdf(strEntry, &strQpdf)) << strEntry << ": " << strQpdf;
        }
    }

    std::string m_strBin;   // the deliverables, with a '/'
    ELine m_eLine = ELine::Serial;
    EFormat m_eFormat = EFormat::Pdf;
    std::unique_ptr<fixtures::CBrokerProcess> m_pBroker;

private:
    COrvTestEnvironment m_environment;
    std::unique_ptr<COrvPty> m_pPort;
    std::unique_ptr<COrvPty> m_pApplianceLine;
    std::unique_ptr<fixtures::CNullModem> m_pCable;
};

} // namespace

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

class CEndToEndKill : public CEndToEnd, public testing::WithParamInterface<ELine> {};

// The broker killed while a document is being written leaves no partial file under a final name;
// started again, it receives the next session whole.
TEST_P(CEndToEndKill, ABrokerKilledMidDocumentLeavesNoPartialFileAndReceivesTheNextSession)
{
    UseLine(GetParam());
    UseFormat(EFormat::Pdf);
    StartBroker();
    std::string strOutput;
    std::future<int> appliance = std::async(std::launch::async, [&] {
        return RunAppliance({"--generate", "1x12", "--answer-timeout", "5"}, &strOutput);
    });
    // The document's file has begun to fill.
    const bool bWriting = OrvEventually(
        [&] {
            for (const auto& entry : fs::recursive_directory_iterator(Saved()))
                if (entry.is_regular_file() && entry.file_size() > 0)
                    return true;
            return false;
        },
        SAVE_MS);
    m_pBroker->Kill();
    EXPECT_NE(appliance.get(), 0) << strOutput;
    ASSERT_TRUE(bWriting);
    ExpectOnlyWholePdfs();

    StartBroker();
    ExpectSessionReceived(1, 2);
    ExpectOnlyWholePdfs();
}

std::string KillName(const testing::TestParamInfo<ELine>& info)
{
    return LineName(info.param);
}

INSTANTIATE_TEST_SUITE_P(, CEndToEndKill, testing::Values(ELine::Serial, ELine::Infrared), KillName);

struct Fault {
    const char* pszName;
    ELine eLine;
    std::vector<std::string> astrArgs;
    bool bTerminated;   // the broker tells the user the connection was terminated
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
    if (GetParam().bTerminated)
        CloseTerminatedDialog();
    ExpectOnlyWholePdfs();
    ExpectSessionReceived(1, 2);
    ExpectOnlyWholePdfs();
}

INSTANTIATE_TEST_SUITE_P(
    , CEndToEndFault,
    testing::Values(Fault{"SerialFlippedByte", ELine::Serial, {"--flip-byte", "30"}, true},
                    Fault{"SerialSilence", ELine::Serial, {"--silent-after", "30", "--hold", "5"}, true},
                    Fault{"SerialAbort", ELine::Serial, {"--abort-page", "3"}, false},
                    Fault{"SerialSecondConnect", ELine::Serial, {"--second-connect"}, false},
                    Fault{"SerialOddSplits", ELine::Serial, {"--packet-size", "999", "--block-sizes", "1,7,300,61"}, false},
                    Fault{"InfraredFlippedByte", ELine::Infrared, {"--flip-byte", "12"}, false},
                    Fault{"InfraredSilence", ELine::Infrared, {"--silent-after", "12", "--hold", "3"}, true},
                    Fault{"InfraredAbort", ELine::Infrared, {"--abort-page", "3"}, false},
                    Fault{"InfraredSecondConnect", ELine::Infrared, {"--second-connect"}, false},
                    Fault{"InfraredOddSplits", ELine::Infrared, {"--block-sizes", "1,7,300,61"}, false}),
    FaultName);
