// What the updater's tests share: firmware image files, the simulated appliance on the far side of
// a pseudo-terminal, and a stand-in for the I/O broker (a real process with a window of the
// broker's class) registered in the broker description.
#pragma once

#include <orv/platform/Handle.h>
#include <orv/platform/Types.h>
#include <orv/testing/OrvPty.h>

#include "Bytes.h"
#include "FirmwareDevice.h"
#include "SerialPort.h"
#include "Transcript.h"

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

// Writes a firmware file: a 44-byte header with the version at 20, 24 and 28 (big-endian) and
// cbImage image bytes; answers the whole file.
appliance::Bytes WriteFirmwareFile(const std::string& strPath, size_t cbImage,
                                   std::array<DWORD, 3> adwVersion = {3, 1, 4});

class CProgDlg;

// Plays the appliance by hand on the pseudo-terminal: answers the three headers with 2, 3 and 0,
// takes the first image block, calls fnAfterFirstBlock, then takes what comes (a block every
// msPerBlock, or as fast as it comes) until the line has been quiet for half a second; answers the
// image bytes taken. It never answers the image: the PC ends the download before its end.
size_t PlayImageByHand(const COrvPty& pty, const std::function<void()>& fnAfterFirstBlock = {},
                       DWORD msPerBlock = 0);

// Runs the progress dialog on a plain window of the layer, as its view does, until it ends (at
// most a minute); fnOnChange runs after each of its changes. Answers its final status.
DWORD RunProgDlgHeadless(CProgDlg& dlg, const std::function<void()>& fnOnChange = {});

// The appliance in its download mode on the far side of the port strPort ($ORV_ROOT/dev/strPort),
// running from construction until Result().
class CApplianceOnPty {
public:
    CApplianceOnPty(const std::string& strPort, const appliance::FirmwareOptions& options);
    ~CApplianceOnPty();
    CApplianceOnPty(const CApplianceOnPty&) = delete;
    CApplianceOnPty& operator=(const CApplianceOnPty&) = delete;

    // Waits for the appliance to end its part (at most its own waits).
    const appliance::FirmwareResult& Result();
    // After Result(): the cable is pulled, the far side gone.
    void PullCable();

private:
    appliance::FirmwareOptions m_options;
    COrvPty m_pty;
    appliance::CTranscript m_transcript;
    std::unique_ptr<appliance::CSerialPort> m_pPort;
    std::future<appliance::FirmwareResult> m_device;
    std::unique_ptr<appliance::FirmwareResult> m_pResult;
};

// The broker's stand-in program (StandInBroker beside the tests), registered as the broker to
// start, through a link in a folder whose name holds a blank: "<root>/Orvane Vellora/OrvIOB1".
class CStandInBroker {
public:
    static constexpr const char* CLASS_NAME = "OVVelloraIOB-Class";

    // Writes the broker description; without bWithWindowName its "WindowName" is missing.
    explicit CStandInBroker(const std::string& strRoot, bool bWithWindowName = true);
    // Ends every stand-in still running.
    ~CStandInBroker();
    CStandInBroker(const CStandInBroker&) = delete;
    CStandInBroker& operator=(const CStandInBroker&) = delete;

    // Starts one with these arguments and waits for its window; answers its process id.
    DWORD Start(const std::vector<std::string>& astrArgs = {"/BusServer"});
    // The process id of the running stand-in's window, 0 when there is none.
    static DWORD RunningPid();
    // Waits up to 10 s for a broker window to appear (or to go); answers RunningPid().
    static DWORD AwaitRunning();
    static bool AwaitGone();
    // The arguments of every start so far, one line each.
    std::vector<std::string> Starts() const;

private:
    std::string m_strRoot;
    std::vector<std::pair<CUniqueHandle, DWORD>> m_aStarted;   // by this object: process and id
};
