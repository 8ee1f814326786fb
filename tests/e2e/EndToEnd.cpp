/*
 * Implements the fixture that the end-to-end tests share. SetUp points Qt, the desktop folders and
 * D-Bus into the test's root and runs the install step. UseLine, UseFormat and UseDisplay
 * configure the installation before StartBroker. ExpectSessionReceived tracks the broker's
 * progress by reading its log file, runs the appliance program, and then compares the save folder
 * with how it was before. TearDown stops the broker before releasing the cable and the display it
 * used, and restores the environment last.
 */
#include "EndToEnd.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "GeneratedPages.h"
#include "PageGenerator.h"
#include "PdfTools.h"
#include "TiffTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace e2e {

const char* LineName(ELine eLine)
{
    // Any value that is not Serial is named Infrared.
    return eLine == ELine::Serial ? "Serial" : "Infrared";
}

// Googletest finds this overload by argument-dependent lookup and prints parameters by name, not
// as a number.
void PrintTo(ELine eLine, std::ostream* pOut)
{
    *pOut << LineName(eLine);
}

void CEndToEnd::SetUp()
{
    COrvTest::SetUp();
    // Sets m_strBin. If it fails, the ASSERT leaves SetUp before anything is installed.
    ASSERT_EQ(OrvProgramFolder(m_strBin), ERROR_SUCCESS);
    // The programs' windows off the screen; the desktop entries inside the test's root.
    m_environment.Set("QT_QPA_PLATFORM", "offscreen");
    m_environment.Set("XDG_DATA_HOME", Root() + "share");
    m_environment.Set("XDG_CONFIG_HOME", Root() + "config");
    // No session bus: Qt's D-Bus thread is refused at once. It reaches neither the machine's own
    // bus nor, on a display, libdbus's autolaunch through X11, which forks the program from that
    // thread, waits for the child, and on failure leaves buffers that the leak checker reports.
    m_environment.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Root() + "no-session-bus");
    // The pseudo-terminals' names appear under this folder; ApplianceCommand and the demo test
    // open them there.
    fs::create_directories(Root() + "dev");
    fs::create_directories(Saved());
    // Runs last, so that the install step already sees XDG_DATA_HOME and XDG_CONFIG_HOME and
    // writes its desktop entries inside the test's root.
    InstallPrograms();
}

void CEndToEnd::InstallPrograms()
{
    // Lives only for this call, so the leak suppression applies to the install step and not to
    // later programs.
    COrvTestEnvironment installStep;
    ForgiveLibraryStartUp(installStep);
    std::string strOutput;
    ASSERT_EQ(fixtures::RunTool({m_strBin + "orv-setup", "register"}, &strOutput), 0) << strOutput;
}

void CEndToEnd::TearDown()
{
    // The broker is stopped first, so that the log shown below is complete and the cable and
    // desktop outlive it.
    StopBroker();
    if (HasFailure())
        std::cout << "The broker's log:\n" << BrokerLog();
    m_pCable.reset();
    m_pDesktop.reset();
    m_environment.Restore();
    COrvTest::TearDown();
}

void CEndToEnd::ForgiveLibraryStartUp(COrvTestEnvironment& environment) const
{
    environment.SuppressLeaks(Root() + "lsan.supp", "leak:_dl_init\n");
}

void CEndToEnd::Tool(const std::vector<std::string>& astrArgs) const
{
    std::vector<std::string> astrCommand = astrArgs;
    // Only the first argument gets the installation folder prefixed: {"orv-config", "save", ...}
    // runs m_strBin + "orv-config". EXPECT rather than ASSERT lets the test go on after a failure.
    astrCommand.front() = m_strBin + astrCommand.front();
    std::string strOutput;
    EXPECT_EQ(fixtures::RunTool(astrCommand, &strOutput), 0) << strOutput;
}

void CEndToEnd::UseLine(ELine eLine)
{
    // ApplianceCommand reads this value to pick the appliance's side of the line.
    m_eLine = eLine;
    if (eLine == ELine::Serial) {
        m_pPort = std::make_unique<COrvPty>(SERIAL_PORT);
        m_pApplianceLine = std::make_unique<COrvPty>(APPLIANCE_LINE);
        // Relays bytes between the two masters, so the broker's port and the appliance's terminal
        // talk as over a crossed cable.
        m_pCable = std::make_unique<fixtures::CNullModem>(m_pPort->Master(), m_pApplianceLine->Master());
        // The link ends after a short silence (three watchdog periods of 300 ms), so a silent
        // appliance is dropped soon; yet not before the appliance has polled again after an
        // answer it waited for in vain (500 ms), nor while a busy machine holds it back briefly.
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv3001.dll", "WatchdogTimeout", 300);
        Tool({"orv-config", "serial", SERIAL_PORT});
    } else {
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", 1);
        OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", 1);
        Tool({"orv-config", "infrared"});
    }
}

void CEndToEnd::UseFormat(EFormat eFormat)
{
    // Indexed by the enum's value, so this order must follow EFormat's: Pdf, MultiPageTiff,
    // PageTiffs.
    const char* const apszFormats[] = {"pdf", "mtiff", "tiff"};
    m_eFormat = eFormat;
    Tool({"orv-config", "save", apszFormats[static_cast<int>(eFormat)], Saved()});
}

void CEndToEnd::UseDisplay(EDisplay eDisplay, const char* pszWindowManager)
{
    // Offscreen needs nothing more, since SetUp already set QT_QPA_PLATFORM to offscreen.
    if (eDisplay == EDisplay::Offscreen)
        return;
    m_pDesktop = std::make_unique<fixtures::CDesktop>(Root(), pszWindowManager);
    // An empty failure text means the display came up.
    ASSERT_EQ(m_pDesktop->Failure(), "");
}

void CEndToEnd::StartBroker()
{
    // Stopping first means a second call never leaves two brokers running, and the earlier
    // broker's exit status is still checked.
    StopBroker();
    m_pBroker = std::make_unique<fixtures::CBrokerProcess>(m_strBin);
    ASSERT_TRUE(m_pBroker->Started());
}

void CEndToEnd::StopBroker()
{
    if (m_pBroker) {
        EXPECT_EQ(m_pBroker->Stop(), 0) << "the broker's exit status";
    }
    // Reset even when Stop reported a failure, so TearDown does not stop the broker twice.
    m_pBroker.reset();
}

std::vector<std::string> CEndToEnd::ApplianceCommand(const std::vector<std::string>& astrArgs) const
{
    std::string strTests;   // the appliance is the build's, beside the tests, wherever the programs are
    EXPECT_EQ(OrvProgramFolder(strTests), ERROR_SUCCESS);
    std::vector<std::string> astrCommand = {strTests + "appliance"};
    // A serial appliance opens its own pseudo-terminal under dev; an infrared one is addressed by
    // the service name.
    if (m_eLine == ELine::Serial)
        astrCommand.insert(astrCommand.end(), {"--serial", Root() + "dev/" + APPLIANCE_LINE});
    else
        astrCommand.insert(astrCommand.end(), {"--irda", IRDA_SERVICE});
    // The caller's arguments follow the line's arguments and --wait.
    astrCommand.insert(astrCommand.end(), {"--wait", "60"});
    astrCommand.insert(astrCommand.end(), astrArgs.begin(), astrArgs.end());
    return astrCommand;
}

int CEndToEnd::RunAppliance(const std::vector<std::string>& astrArgs, std::string* out_pstrOutput) const
{
    return fixtures::RunTool(ApplianceCommand(astrArgs), out_pstrOutput);
}

std::string CEndToEnd::BrokerLog() const
{
    std::string strTemp;
    // Without a temporary folder the log reads as empty, so BrokerIdle is false.
    return OrvTempFolder(strTemp) == ERROR_SUCCESS ? OrvReadFile(strTemp + "OrvIOB1.log") : "";
}

bool CEndToEnd::BrokerIdle() const
{
    const std::string strLog = BrokerLog();
    const size_t iEnabled = strLog.rfind("CIOManager::UpdateStateEnabled");
    const size_t iConnected = strLog.rfind("CIOManager::UpdateStateConnected");
    // Only the last line of each kind counts. For the sequence Enabled, Connected, Enabled the
    // broker is idle; for Enabled, Connected it is not; with no Enabled line it never is.
    return iEnabled != std::string::npos && (iConnected == std::string::npos || iConnected < iEnabled);
}

std::vector<HWND> CEndToEnd::SessionDialogs()
{
    std::vector<HWND> ahDialogs;
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            // Longer class names are truncated to 63 characters.
            char szClass[64] = "";
            GetClassName(hWnd, szClass, sizeof szClass);
            if (WindowText(hWnd).starts_with(TERMINATED) || std::string(szClass) == "QMessageBox")
                reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ahDialogs));
    return ahDialogs;
}

std::string CEndToEnd::WindowText(HWND hWnd)
{
    // Titles longer than 511 characters are cut, which still leaves enough for the prefix test.
    char szText[512] = "";
    GetWindowText(hWnd, szText, sizeof szText);
    return szText;
}

void CEndToEnd::CloseSessionDialogs()
{
    for (const HWND hDialog : SessionDialogs())
        EXPECT_TRUE(PostMessage(hDialog, WM_CLOSE, 0, 0));
    EXPECT_TRUE(OrvEventually([] { return SessionDialogs().empty(); }, SAVE_MS));
}

void CEndToEnd::ExpectSessionReceived(DWORD nDocuments, DWORD nPages)
{
    // Waiting first makes the snapshot include everything the previous session saved.
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    const std::vector<std::string> astrBefore = SavedEntries();
    std::string strOutput;
    EXPECT_EQ(RunAppliance({"--generate", std::to_string(nDocuments) + "x" + std::to_string(nPages)}, &strOutput), 0)
        << strOutput;
    // The appliance may exit while the broker is still saving, so this waits again.
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    std::vector<std::string> astrNew;
    for (const std::string& strEntry : SavedEntries()) {
        // Working files are not documents, even when they are new.
        if (std::find(astrBefore.begin(), astrBefore.end(), strEntry) == astrBefore.end() && !strEntry.ends_with(".part"))
            astrNew.push_back(strEntry);
    }
    // astrNew keeps SavedEntries' sorted order, so document i is matched to the i-th new name.
    ASSERT_EQ(astrNew.size(), nDocuments);
    for (DWORD iDocument = 1; iDocument <= nDocuments; ++iDocument)
        ExpectDocument(astrNew[iDocument - 1], iDocument, nPages);
}

std::vector<std::string> CEndToEnd::Entries(const std::string& strFolder)
{
    std::vector<std::string> astrEntries;
    for (const auto& entry : fs::directory_iterator(strFolder))
        astrEntries.push_back(entry.path().string());
    // Directory iteration order is unspecified; sorting makes indexes stable.
    std::sort(astrEntries.begin(), astrEntries.end());
    return astrEntries;
}

std::vector<std::string> CEndToEnd::WorkingFiles() const
{
    std::vector<std::string> astrWorking;
    // Recursive, because page TIFFs lie in a folder per document.
    for (const auto& entry : fs::recursive_directory_iterator(Saved())) {
        if (entry.path().extension() == ".part")
            astrWorking.push_back(entry.path().string());
    }
    return astrWorking;
}

void CEndToEnd::ExpectDocument(const std::string& strPath, DWORD iDocument, DWORD nPages) const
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
        // The sorted page files are matched to pages 1..nPages by position.
        const std::vector<std::string> astrPages = Entries(strPath);
        ASSERT_EQ(astrPages.size(), nPages);
        for (DWORD iPage = 0; iPage < nPages; ++iPage)
            fixtures::ExpectTiffHoldsImages(astrPages[iPage], {aImages[iPage]});
        break;
    }
    }
}

void CEndToEnd::ExpectOnlyWholePdfs() const
{
    for (const std::string& strEntry : SavedEntries()) {
        // Only PDFs are checked; TIFF entries pass here unexamined.
        if (!strEntry.ends_with(".PDF"))
            continue;
        std::string strQpdf;
        EXPECT_TRUE(fixtures::PdfPassesQpdf(strEntry, &strQpdf)) << strEntry << ": " << strQpdf;
    }
}

} // namespace e2e
