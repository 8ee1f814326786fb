// What the end-to-end tests share: a fresh installation by the install step, the broker's line (a
// pseudo-terminal joined to the appliance's by a null-modem cable, or the infrared stand-in), the
// save action's format, the broker as a process with its windows offscreen or on a display of
// their own, the simulated appliance program, and what the broker leaves: its log, its dialogs,
// the documents in the save folder.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>
#include <orv/testing/TestEnvironment.h>

#include "BrokerProcess.h"
#include "Desktop.h"
#include "NullModem.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

constexpr const char* SERIAL_PORT = "ttyOrvE2E";
constexpr const char* APPLIANCE_LINE = "ttyOrvE2EAppliance";
constexpr const char* IRDA_SERVICE = "OBEX:KESTA";
constexpr DWORD SAVE_MS = 60000;

enum class ELine { Serial, Infrared };
enum class EFormat { Pdf, MultiPageTiff, PageTiffs };
// Where the broker's windows go: nowhere a person sees them (as the tests and the demo run it), or
// a display of their own, as a user's desktop.
enum class EDisplay { Offscreen, Xvfb };

const char* LineName(ELine eLine);
void PrintTo(ELine eLine, std::ostream* pOut);

class CEndToEnd : public COrvTest {
protected:
    static constexpr const char* TERMINATED = "Connection Terminated - ";

    void SetUp() override;
    // Ends the broker (it must end cleanly) and shows its log when the test failed.
    void TearDown() override;

    // The install step loads every plug-in into the registration program, which unloads it
    // again: what Qt's libraries allocated while they loaded is then reported as lost. The leak
    // checker cannot name an unloaded library, only the loader's initialiser call, and finds that
    // only with the slow unwinder.
    void ForgiveLibraryStartUp(COrvTestEnvironment& environment) const;

    std::string Saved() const { return Root() + "Saved"; }

    // Installs the programs for the test's user, in SetUp: by default the install step of the build
    // folder's deliverables, which the tests then run; m_strBin names the folder of those it
    // installs.
    virtual void InstallPrograms();

    // Runs a tool of the installation beside the test, which must succeed; its output shows in
    // the failure.
    void Tool(const std::vector<std::string>& astrArgs) const;

    // The broker's line: its serial port joined to the appliance's own terminal by a null-modem
    // cable, or the infrared stand-in switched on.
    void UseLine(ELine eLine);
    void UseFormat(EFormat eFormat);
    // Before the broker starts; on a display of its own, with the window manager named, if any.
    void UseDisplay(EDisplay eDisplay, const char* pszWindowManager = nullptr);
    // Once UseDisplay has given it one.
    fixtures::CDesktop& Desktop() { return *m_pDesktop; }

    void StartBroker();
    // Closes the broker as the utility does (WM_CLOSE) unless it has ended: its exit status must
    // be 0, so that a failure or a sanitizer's report at its exit fails the test.
    void StopBroker();

    // The appliance program on the line with these arguments after the line's own: its command.
    std::vector<std::string> ApplianceCommand(const std::vector<std::string>& astrArgs) const;
    // Runs it to its end: its exit code, its output in *out_pstrOutput.
    int RunAppliance(const std::vector<std::string>& astrArgs, std::string* out_pstrOutput) const;

    // The broker's log, in the temporary folder (as the test's process finds it).
    std::string BrokerLog() const;
    // Whether the broker has no session: the last state it logged is "enabled", not "connected".
    bool BrokerIdle() const;

    // The dialogs that tell the user about sessions, by their windows: "Connection Terminated"
    // dialogs and message boxes (the action's reason for declining a session).
    static std::vector<HWND> SessionDialogs();
    static std::string WindowText(HWND hWnd);
    // The user closes every such dialog.
    static void CloseSessionDialogs();

    // A session of nDocuments documents of nPages pages, sent whole and saved, once the broker has
    // ended whatever session came before.
    void ExpectSessionReceived(DWORD nDocuments, DWORD nPages);

    // The documents (files, or folders of page files) in the save folder, by name.
    std::vector<std::string> SavedEntries() const { return Entries(Saved()); }
    static std::vector<std::string> Entries(const std::string& strFolder);
    // The working files (".part") anywhere below the save folder.
    std::vector<std::string> WorkingFiles() const;

    // The saved document shows document iDocument's pages as the appliance sent them.
    void ExpectDocument(const std::string& strPath, DWORD iDocument, DWORD nPages) const;
    // Every file under a final name in the save folder is whole: qpdf accepts it.
    void ExpectOnlyWholePdfs() const;

    std::string m_strBin;   // the deliverables, with a '/'
    ELine m_eLine = ELine::Serial;
    EFormat m_eFormat = EFormat::Pdf;
    std::unique_ptr<fixtures::CBrokerProcess> m_pBroker;

private:
    COrvTestEnvironment m_environment;
    std::unique_ptr<fixtures::CDesktop> m_pDesktop;
    std::unique_ptr<COrvPty> m_pPort;
    std::unique_ptr<COrvPty> m_pApplianceLine;
    std::unique_ptr<fixtures::CNullModem> m_pCable;
};

} // namespace e2e
