// The download worker against the simulated appliance on a pseudo-terminal: the worker runs on
// its own thread as under the progress dialog, whose window is played by a test window.
#include "updater/WorkerThrd.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>

#include "LoggedTest.h"
#include "UpdaterTestSupport.h"
#include "common/Helper.h"
#include "common/LastHr.h"
#include "common/Port1.h"
#include "platform/tests/WindowTestSupport.h"
#include "updater/UpdaterResource.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace appliance;

namespace {

constexpr DWORD DOWNLOAD_MS = 60000;   // a test's whole download, never reached when it works

using Progress = std::pair<WPARAM, LPARAM>;

} // namespace

// Fixture for the worker tests: SetUp gives each test fresh events and default timings, and m_info
// is shared between Download and the test bodies, which read it again afterwards (the version,
// hCancelAck, hProgressWnd).
class WorkerThrd : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        // Message boxes raised by the worker take their caption from IDS_TITLE through this setup,
        // which is the caption the version-question cases check.
        ASSERT_EQ(HelpStatusMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE), S_OK);
        // Several tests shorten the worker's timings; resetting them here and again in TearDown
        // keeps one test's times from reaching the next.
        WorkerThrdSetTimes(WorkerThrdTimes{});
        // Auto-reset events, created unsignalled: a successful wait consumes the signal, so a
        // zero-timeout check of hCancelAck both tests it and clears it.
        for (CUniqueHandle* phEvent : {&m_hStarted, &m_hCancelAck, &m_hCancelRequest})
            phEvent->Reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
        m_info.hStarted = m_hStarted.Get();
        m_info.hCancelAck = m_hCancelAck.Get();
        m_info.hCancelRequest = m_hCancelRequest.Get();
    }

    void TearDown() override
    {
        WorkerThrdSetTimes(WorkerThrdTimes{});
        CLoggedTest::TearDown();
    }

    // hrInit is what WorkerThrdInit returned; dwStatus is the thread's exit code, or the status
    // Init left when no thread ran; aProgress keeps the progress messages in arrival order.
    struct Outcome {
        HRESULT hrInit = E_FAIL;
        DWORD dwStatus = 0;
        std::vector<Progress> aProgress;
    };

    // Runs one download as the progress dialog does: WorkerThrdInit here, WorkerThrdProc on a
    // thread of its own, the progress messages taken here until the thread ends.
    Outcome Download(const std::string& strPort, const std::string& strFile,
                     const std::function<void(const Progress&)>& fnOnProgress = {})
    {
        Outcome outcome;
        // The test window plays the progress dialog. Its handler records each WM_UPDATE_PROGRESS
        // pair (wParam, lParam), and the tests read the second element as the status the worker
        // reports.
        orvtest::CTestWindow window("WorkerThrdTestProgress", "progress");
        window.Recorder().fnHandler = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            // Every other message goes to DefWindowProc, so the window is created and destroyed as
            // usual.
            if (uMsg != WM_UPDATE_PROGRESS)
                return DefWindowProc(hWnd, uMsg, wParam, lParam);
            outcome.aProgress.emplace_back(wParam, lParam);
            // The optional callback runs while the worker is still going, so a test can sample
            // state during the download, as the broker test does on the first message.
            if (fnOnProgress)
                fnOnProgress(outcome.aProgress.back());
            return LRESULT{0};
        };
        // Test loops reuse the same events, so a cancel request or an acknowledgement left by an
        // earlier case would otherwise reach this download.
        for (const HANDLE hEvent : {m_info.hStarted, m_info.hCancelAck, m_info.hCancelRequest})
            ResetEvent(hEvent);
        m_info.strPortName = strPort;
        m_info.strFileName = strFile;
        m_info.hProgressWnd = window.Hwnd();
        // Cleared so that, when Init fails, the status read back comes from this call alone.
        m_info.dwStatus = 0;
        // Init runs on the calling thread, as it does under the dialog. When it fails, no thread
        // is started and the status it stored is the outcome.
        outcome.hrInit = WorkerThrdInit(&m_info);
        if (FAILED(outcome.hrInit)) {
            outcome.dwStatus = m_info.dwStatus;
            return outcome;
        }
        // The thread gets no parameter: it works from what WorkerThrdInit stored.
        // OneDownloadAtATime shows that a non-null parameter is refused.
        CUniqueHandle hThread(CreateThread(nullptr, 0, WorkerThrdProc, nullptr, 0, nullptr));
        EXPECT_TRUE(hThread);
        // The queue is watched in short rounds: the thread's end posts nothing.
        const ULONGLONG ullDeadline = GetTickCount64() + DOWNLOAD_MS;
        // A blocking wait for the thread would starve the window of the messages the worker posts,
        // and a blocking wait for a message could hang. So the handle is polled with a zero
        // timeout and the queue is pumped for 5 ms between polls, up to DOWNLOAD_MS.
        while (WaitForSingleObject(hThread.Get(), 0) != WAIT_OBJECT_0 && GetTickCount64() < ullDeadline)
            orvtest::PumpUntil([] { return false; }, 5);
        // The last messages the worker posted, including the one with the final status, may still
        // be queued after the thread ends; draining them lets aProgress end with that status.
        for (MSG msg; PeekMessage(&msg, 0, 0, 0, PM_REMOVE);)
            DispatchMessage(&msg);
        DWORD dwExit = 0;
        EXPECT_TRUE(GetExitCodeThread(hThread.Get(), &dwExit));
        // The exit code must equal the status the worker stored in the shared info, which is read
        // atomically.
        EXPECT_EQ(dwExit, m_info.dwStatus.load());
        outcome.dwStatus = dwExit;
        return outcome;
    }

    // Writes update.bin under Root on every call, replacing the previous one. The tests split the
    // returned bytes into a 44-byte header and the image after it.
    std::string FirmwareFile(size_t cbImage, Bytes* pabyFile = nullptr) const
    {
        const std::string strPath = Root() + "update.bin";
        const Bytes abyFile = WriteFirmwareFile(strPath, cbImage);
        if (pabyFile != nullptr)
            *pabyFile = abyFile;
        return strPath;
    }

    // The handles own the events; m_info holds raw copies made in SetUp, valid for the fixture's
    // lifetime.
    CUniqueHandle m_hStarted, m_hCancelAck, m_hCancelRequest;
    ThreadInfo m_info;
};

TEST_F(WorkerThrd, TheAppliancesAnswersDecideTheOutcome)
{
    constexpr size_t CB_IMAGE = 10000;
    Bytes abyFile;
    const std::string strFile = FirmwareFile(CB_IMAGE, &abyFile);
    // The appliance must receive this header unchanged in every case, including those that fail or
    // are declined later.
    const Bytes abyHeader(abyFile.begin(), abyFile.begin() + 44);
    const Bytes abyImage(abyFile.begin() + 44, abyFile.end());
    // The second case names the file through this link and still expects the exact same bytes to
    // arrive.
    std::filesystem::create_symlink(strFile, Root() + "shortcut to update");

    struct Case {
        const char* pszName;
        std::function<void(FirmwareOptions&)> fnOptions;
        int iBoxAnswer;           // the user's answer to the version question; 0: no question
        DWORD dwStatus;
        bool bWholeImage;         // the appliance received every image byte
        bool bDeclined;           // the appliance received 44 zero bytes as the third header
        std::string strFile = "update.bin";
    };
    // Builds an option setter that replaces the appliance's reply at one step. From the case
    // names, step 0 is the first header, 1 the version comparison, 2 the third header, 3 the
    // image's receipt and 4 the update's end; std::nullopt makes the appliance stay silent at that
    // step.
    const auto answer = [](size_t iStep, std::optional<BYTE> byAnswer) {
        return [=](FirmwareOptions& o) { o.aAnswers[iStep] = byAnswer; };
    };
    const Case aCases[] = {
        {"the appliance takes the image", nullptr, 0, UpdateStatusComplete, true, false},
        {"the file named through a shortcut", nullptr, 0, UpdateStatusComplete, true, false, "shortcut to update"},
        {"another download protocol", answer(0, 1), 0, UpdateStatusOtherProtocol, false, false},
        {"a CRC error reported to the first header", answer(0, 0x85), 0, 0xF5, false, false},
        {"a parity error reported to the third header", answer(2, 0x83), 0, 0xF3, false, false},
        {"the same version, the user goes on", answer(1, 2), IDOK, UpdateStatusComplete, true, false},
        {"an older version, the user declines", answer(1, 1), IDCANCEL, UpdateStatusCancelled, false, true},
        {"an unknown comparison", answer(1, 4), 0, UpdateStatusFailed, false, false},
        {"an image error reported at the image's end", answer(3, 0x8A), 0, 0xFA, true, false},
        {"a 0 for the image's receipt", answer(3, 0), 0, UpdateStatusSyncError, true, false},
        {"a 2 for the image's receipt", answer(3, 2), 0, 0xF2, true, false},
        {"a 1 for the update's end", answer(4, 1), 0, UpdateStatusSyncError, true, false},
        {"a flash error at the update's end", answer(4, 0x87), 0, 0xF7, true, false},
        // Where the worker meets the byte, before a block or as the image's receipt, gives the
        // same status: a device error.
        {"a CRC error sent in the middle of the image", [](FirmwareOptions& o) { o.breakIn.emplace(4096, 0x85); }, 0,
         0xF5, false, false},
    };
    // Each case gets its own port name, so every appliance gets a fresh pseudo-terminal.
    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        // Clears scripted answers and recorded boxes, so a box count or answer never comes from an
        // earlier case.
        OrvUiReset();
        if (c.iBoxAnswer != 0)
            OrvUiScriptAnswer(c.iBoxAnswer);
        FirmwareOptions options;
        options.cbImage = CB_IMAGE;
        if (c.fnOptions)
            c.fnOptions(options);
        const std::string strPort = "ttyS" + std::to_string(iCase);
        // Built before Download so that the port exists when WorkerThrdInit opens it.
        CApplianceOnPty appliance(strPort, options);
        const Outcome outcome = Download(strPort, Root() + c.strFile);
        const FirmwareResult& result = appliance.Result();

        EXPECT_EQ(outcome.hrInit, S_OK);
        EXPECT_EQ(outcome.dwStatus, c.dwStatus);
        EXPECT_EQ(result.abyHeader, abyHeader);
        EXPECT_EQ(result.abyImage == abyImage, c.bWholeImage) << result.abyImage.size() << " image bytes";
        EXPECT_EQ(result.bDeclined, c.bDeclined);
        ASSERT_FALSE(outcome.aProgress.empty());
        // The dialog learns the end from the last progress message alone, so its status must match
        // the exit status.
        EXPECT_EQ(outcome.aProgress.back().second, static_cast<LPARAM>(c.dwStatus)) << "the dialog learns the end";
        // The port must be closed again in every outcome, whether success, device error, decline
        // or failure.
        EXPECT_EQ(Port1GetState(), Port1StateUninitialized) << "the port is closed";

        const std::vector<OrvUiBox> aBoxes = OrvUiLastBoxes();
        // Exactly one box when a user answer is scripted, and none otherwise.
        ASSERT_EQ(aBoxes.size(), c.iBoxAnswer != 0 ? 1u : 0u);
        if (c.iBoxAnswer != 0) {
            EXPECT_EQ(aBoxes[0].hWnd, m_info.hProgressWnd);
            EXPECT_EQ(aBoxes[0].strCaption, "OV Vellora Appliance Updater");
            EXPECT_EQ(aBoxes[0].uType, MB_OKCANCEL | MB_ICONEXCLAMATION);
            // The box's wording follows the appliance's comparison answer: 2 gives the
            // same-version text, and the other scripted value, 1, gives the older-version text.
            EXPECT_NE(aBoxes[0].strText.find(options.aAnswers[1] == 2 ? "is the same as" : "is older than"),
                      std::string::npos);
        }
    }
}

TEST_F(WorkerThrd, ReportsProgressUpToEightyWhileTheImageGoesOut)
{
    struct Case { const char* pszName; size_t cbImage; std::vector<Progress> aProgress; };
    const Case aCases[] = {
        {"one byte: one block", 1, {{80, 17}, {80, 17}, {80, 18}, {80, 20}}},
        {"three blocks, the last short", 2100,
         {{40, 17}, {79, 17}, {80, 17}, {80, 17}, {80, 18}, {80, 20}}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        FirmwareOptions options;
        options.cbImage = static_cast<DWORD>(c.cbImage);
        const std::string strPort = "ttyS" + std::to_string(c.cbImage);
        CApplianceOnPty appliance(strPort, options);
        const Outcome outcome = Download(strPort, FirmwareFile(c.cbImage));
        EXPECT_TRUE(appliance.Result().bCompleted);
        EXPECT_EQ(outcome.aProgress, c.aProgress);
        // The version the simulated appliance reports by default ends up in the shared info after
        // the download.
        EXPECT_EQ(m_info.adwVersion[0], 3u);
        EXPECT_EQ(m_info.adwVersion[1], 1u);
        EXPECT_EQ(m_info.adwVersion[2], 4u);
    }
}

TEST_F(WorkerThrd, AnApplianceThatFallsSilentIsNotAnsweringInTime)
{
    // Only the wait for the silent answer is short: the others are never reached.
    for (size_t iStep : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(iStep);
        WorkerThrdTimes times;
        times.dwTickMs = 10;
        // The header-answer wait covers steps 0 and 2; each wait is short only when its step is
        // the silent one.
        times.dwHeaderAnswerMs = iStep <= 2 ? 40 : 60000;
        times.dwImageReceivedMs = iStep == 3 ? 40 : 60000;
        times.dwUpdateDoneMs = iStep == 4 ? 60 : 60000;
        WorkerThrdSetTimes(times);
        FirmwareOptions options;
        options.cbImage = 3000;
        options.aAnswers[iStep] = std::nullopt;
        const std::string strPort = "ttyS" + std::to_string(iStep);
        CApplianceOnPty appliance(strPort, options);
        const Outcome outcome = Download(strPort, FirmwareFile(3000));
        EXPECT_EQ(outcome.dwStatus, UpdateStatusNoAnswer);
        EXPECT_FALSE(appliance.Result().bCompleted);
    }
    // The log names the length of the wait that ran out: 40 ms for the header and receipt waits,
    // 60 ms for the update's end.
    EXPECT_TRUE(LogHas("KUpdt   --ReadFeedback - Timeout - 40 ms"));
    EXPECT_TRUE(LogHas("KUpdt   --ReadFeedback - Timeout - 60 ms"));
}

TEST_F(WorkerThrd, ACancelWhileAnAnswerIsAwaitedIsAcknowledged)
{
    WorkerThrdTimes times;
    times.dwTickMs = 20;
    times.dwHeaderAnswerMs = 60000;
    // dwImageReceivedMs stays at its default, because neither case goes silent at the image's
    // receipt.
    times.dwUpdateDoneMs = 60000;
    WorkerThrdSetTimes(times);
    struct Case { const char* pszName; size_t iSilentStep; DWORD dwStatus; };
    const Case aCases[] = {
        {"waiting for the third header's answer", 2, UpdateStatusCancelled},
        {"waiting for the update to end", 4, UpdateStatusCancelledWaiting},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        FirmwareOptions options;
        options.cbImage = 3000;
        options.aAnswers[c.iSilentStep] = std::nullopt;
        const std::string strPort = "ttyS" + std::to_string(c.iSilentStep);
        CApplianceOnPty appliance(strPort, options);
        // Once the appliance has fallen silent, the worker waits for its answer.
        auto canceller = std::async(std::launch::async, [&] {
            appliance.Result();
            SetEvent(m_info.hCancelRequest);
        });
        const Outcome outcome = Download(strPort, FirmwareFile(3000));
        // Joined before the next case, which resets and reuses the same events.
        canceller.get();
        EXPECT_EQ(outcome.dwStatus, c.dwStatus);
        // Zero-timeout wait: the acknowledgement must already be set when the worker thread ends.
        EXPECT_EQ(WaitForSingleObject(m_info.hCancelAck, 0), WAIT_OBJECT_0);
    }
}

// The appliance played by hand, which acts after the first image block.
TEST_F(WorkerThrd, AByteOrACancelDuringTheImageEndsItBeforeTheNextBlock)
{
    // 60 MB (sparse): 80 times the bytes left overflows 32 bits; the first block is 1 percent.
    const std::string strFile = Root() + "large.bin";
    // A header-only file grown to 60 MiB by truncate leaves a sparse image of 62914516 zero bytes.
    // 80 times that is about 5.03 billion, past 4294967295.
    WriteFirmwareFile(strFile, 0);
    ASSERT_EQ(truncate(strFile.c_str(), 60 << 20), 0);
    struct Case { const char* pszName; std::optional<BYTE> bySent; DWORD dwStatus; };
    const Case aCases[] = {
        {"the appliance sends 1", BYTE{1}, UpdateStatusSyncError},
        {"the appliance sends 0", BYTE{0}, UpdateStatusSyncError},
        {"the user cancels", std::nullopt, UpdateStatusCancelled},
    };
    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        const std::string strPort = "ttyS" + std::to_string(iCase);
        // No simulated appliance here: the test's own thread reads the port and acts after the
        // first block.
        const COrvPty pty(strPort);
        auto device = std::async(std::launch::async, [&] {
            return PlayImageByHand(pty, [&] {
                if (c.bySent)
                    pty.Send(Bytes{*c.bySent});
                else
                    SetEvent(m_info.hCancelRequest);
            });
        });
        const Outcome outcome = Download(strPort, strFile);
        const size_t cbReceived = device.get();
        EXPECT_EQ(outcome.dwStatus, c.dwStatus);
        ASSERT_GE(outcome.aProgress.size(), 2u);
        // With 64-bit arithmetic, after the first block 80·62913492/62914516 truncates to 79, so
        // the first progress is 80−79 = 1.
        EXPECT_EQ(outcome.aProgress.front(), Progress(1, UpdateStatusSendingImage));
        // Far short of the 60 MiB image, and a multiple of 1024, so the worker stopped between
        // blocks and never part-way through one.
        EXPECT_LT(cbReceived, 1u << 20) << "the image stopped early";
        EXPECT_EQ(cbReceived % 1024, 0u) << "whole blocks only";
    }
}

TEST_F(WorkerThrd, ACablePulledMidImageFailsTheWrite)
{
    FirmwareOptions options;
    // The appliance goes silent after 64 KiB (no answer at step 3), while the 300 KiB file keeps
    // the worker writing.
    options.cbImage = 64 * 1024;          // the appliance stops listening after this ...
    options.aAnswers[3] = std::nullopt;
    CApplianceOnPty appliance("ttyS0", options);
    auto puller = std::async(std::launch::async, [&] {
        appliance.Result();
        // The cable is pulled only once the appliance has stopped, so the worker's next write
        // fails.
        appliance.PullCable();            // ... and the cable comes out
    });
    const Outcome outcome = Download("ttyS0", FirmwareFile(300 * 1024));
    puller.get();
    EXPECT_EQ(outcome.dwStatus, UpdateStatusWriteFailed);
    // Exactly the 64 KiB taken before the pull arrived.
    EXPECT_EQ(appliance.Result().abyImage.size(), 64u * 1024);
    EXPECT_EQ(Port1GetState(), Port1StateUninitialized);
}

TEST_F(WorkerThrd, AStartThatFailsLeavesNothingOpenAndSendsNothing)
{
    const std::string strShort = Root() + "short.bin";
    // 43 bytes: one short of the 44-byte header.
    OrvWriteFile(strShort, std::string(43, 'h'));
    const std::string strEmpty = Root() + "empty-image.bin";
    WriteFirmwareFile(strEmpty, 0);
    const std::string strHuge = Root() + "huge.bin";
    WriteFirmwareFile(strHuge, 100);
    // 5 GiB, beyond 32 bits, without using the disk.
    ASSERT_EQ(truncate(strHuge.c_str(), 5LL << 30), 0);   // sparse: 5 GiB
    // The link's target is never created.
    std::filesystem::create_symlink(Root() + "gone.bin", Root() + "dangling shortcut");
    const std::string strGood = Root() + "good.bin";
    WriteFirmwareFile(strGood, 10);
    // The port exists throughout, so only the cases that name another port fail at the port; the
    // check after the loop proves that none of the cases wrote to it.
    const COrvPty pty("ttyS0");
    const std::string strPort = "ttyS0";

    struct Case { const char* pszName; std::string strPort, strFile; HRESULT hr; DWORD dwStatus; const char* pszLog; };
    const Case aCases[] = {
        {"no file", strPort, Root() + "missing.bin", ORVERR1_HR_API_FAILED, UpdateStatusFailed, nullptr},
        {"no file name", strPort, "", E_INVALIDARG, UpdateStatusFailed, "KUpdt   --OpenFWData - Empty in_pszFileName"},
        {"a shortcut that leads nowhere", strPort, Root() + "dangling shortcut", HR_INVALID_DATA,
         UpdateStatusFailed, nullptr},
        {"a header cut short", strPort, strShort, HR_INVALID_DATA, UpdateStatusFailed,
         "KUpdt   --WorkerThrdInit - Invalid File Size"},
        // A file of the header alone would flash an empty image; one beyond 32 bits would wrap
        // every count.
        {"a header without an image", strPort, strEmpty, HR_INVALID_DATA, UpdateStatusFailed, nullptr},
        {"a file too large for 32-bit sizes", strPort, strHuge, HR_INVALID_DATA, UpdateStatusFailed,
         nullptr},
        {"no port name", "", strGood, E_INVALIDARG, UpdateStatusFailed, "KUpdt   --SerEnable - Invalid in_pszPortName"},
        {"no such port", "ttyS9", strGood, ORVERR1_HR_API_FAILED, UpdateStatusFailed, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // In every case Init fails, no thread starts and the port is left closed.
        const Outcome outcome = Download(c.strPort, c.strFile);
        EXPECT_EQ(outcome.hrInit, c.hr);
        EXPECT_EQ(outcome.dwStatus, c.dwStatus);
        EXPECT_EQ(Port1GetState(), Port1StateUninitialized);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog));
        }
    }
    EXPECT_FALSE(pty.Readable(0)) << "nothing reached the appliance";

    // Another program holds the port.
    CUniqueHandle hOther(CreateFileA("ttyS0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Opened with share mode 0 and held until the test ends, so the worker's open of the same port
    // finds it in use.
    ASSERT_TRUE(hOther);
    const Outcome inUse = Download(strPort, FirmwareFile(10));
    // A port held by another program gets its own HRESULT and status, distinct from a missing
    // port.
    EXPECT_EQ(inUse.hrInit, PORT1_HR_PORT_IN_USE);
    EXPECT_EQ(inUse.dwStatus, UpdateStatusPortInUse);
    EXPECT_TRUE(LogHas("KUpdt   --SerEnable - Port 'ttyS0' In Use"));
}

TEST_F(WorkerThrd, OneDownloadAtATime)
{
    const COrvPty pty("ttyS0");
    // Set directly, with no window: Init alone is checked, and no thread is started here.
    m_info.strPortName = "ttyS0";
    m_info.strFileName = FirmwareFile(10);
    EXPECT_EQ(WorkerThrdInit(nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("KUpdt   --WorkerThrdInit - Invalid inout_pThreadInfo"));
    // A successful Init leaves the port open and the status at UpdateStatusInitialised.
    ASSERT_EQ(WorkerThrdInit(&m_info), S_OK);
    EXPECT_EQ(m_info.dwStatus, UpdateStatusInitialised);

    ThreadInfo second;
    second.strPortName = "ttyS0";
    second.strFileName = m_info.strFileName;
    // A second Init while the first is active is refused. The first keeps its port, and the
    // second's status is left untouched.
    EXPECT_EQ(WorkerThrdInit(&second), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    EXPECT_EQ(Port1GetState(), Port1StateOpen) << "the first download keeps its port";
    EXPECT_EQ(second.dwStatus, 0u);

    // The thread procedure takes no parameter; one passed in makes it fail without touching the
    // active download.
    EXPECT_EQ(WorkerThrdProc(&second), UpdateStatusFailed) << "a parameter is refused";
    // Uninit closes the port the first Init opened.
    EXPECT_EQ(WorkerThrdUninit(), S_OK);
    EXPECT_EQ(Port1GetState(), Port1StateUninitialized);
    // After Uninit there is nothing to run, even with the expected null parameter.
    EXPECT_EQ(WorkerThrdProc(nullptr), UpdateStatusFailed) << "nothing initialised";
}

// The broker's stand-in is a real process with a window of the broker's class.
class WorkerThrdBroker : public WorkerThrd {};

TEST_F(WorkerThrdBroker, TheBrokerIsClosedBeforeAndStartedAgainAfterWhateverTheOutcome)
{
    struct Case { const char* pszName; bool bAppliance; HRESULT hrInit; DWORD dwStatus; };
    const Case aCases[] = {
        {"a download that works", true, S_OK, UpdateStatusComplete},
        {"a start that fails at the port", false, ORVERR1_HR_API_FAILED, UpdateStatusFailed},
    };
    CStandInBroker broker(Root());
    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        // The first case starts the broker; the second waits for the one the first download
        // started again.
        const DWORD dwBefore = iCase == 0 ? broker.Start() : CStandInBroker::AwaitRunning();
        ASSERT_NE(dwBefore, 0u);
        const std::string strPort = "ttyS" + std::to_string(iCase);
        FirmwareOptions options;
        options.cbImage = 2000;
        // Without an appliance the port does not exist, so the second case's Init fails at the
        // port, after the broker has already been closed.
        std::unique_ptr<CApplianceOnPty> pAppliance;
        if (c.bAppliance)
            pAppliance = std::make_unique<CApplianceOnPty>(strPort, options);
        std::optional<DWORD> dwDuring;
        // Samples the broker's process id on the first progress message; 0 means no broker is
        // running.
        const Outcome outcome = Download(strPort, FirmwareFile(2000), [&](const Progress&) {
            if (!dwDuring)
                dwDuring = CStandInBroker::RunningPid();
        });
        EXPECT_EQ(outcome.hrInit, c.hrInit);
        EXPECT_EQ(outcome.dwStatus, c.dwStatus);
        if (pAppliance) {
            EXPECT_TRUE(pAppliance->Result().bCompleted);
            EXPECT_EQ(dwDuring, 0u) << "no broker while the image goes out";
        }
        // A broker must be running again after either outcome, and under a new process id.
        const DWORD dwAfter = CStandInBroker::AwaitRunning();
        EXPECT_NE(dwAfter, 0u);
        EXPECT_NE(dwAfter, dwBefore) << "a new broker";
    }
    // Started from a folder whose name holds a blank, with the registered argument.
    EXPECT_EQ(broker.Starts(), (std::vector<std::string>{"/BusServer", "/BusServer", "/BusServer"}));
}

// Before, the file was read only once the broker had closed: a file cut short cost the user the
// broker for nothing. Now the file goes first.
TEST_F(WorkerThrdBroker, AFileThatCannotBeSentLeavesTheBrokerRunning)
{
    const std::string strShort = Root() + "short.bin";
    // 27 bytes, short of the header.
    OrvWriteFile(strShort, std::string(27, 'h'));
    const std::string strEmpty = Root() + "empty-image.bin";
    WriteFirmwareFile(strEmpty, 0);
    CStandInBroker broker(Root());
    const DWORD dwBefore = broker.Start();
    const COrvPty pty("ttyS0");
    // Each of these files fails Init before the broker is touched, so the same process keeps
    // running.
    for (const std::string& strFile : {strShort, strEmpty, Root() + "missing.bin"}) {
        SCOPED_TRACE(strFile);
        const Outcome outcome = Download("ttyS0", strFile);
        EXPECT_TRUE(FAILED(outcome.hrInit));
        EXPECT_EQ(outcome.dwStatus, UpdateStatusFailed);
        EXPECT_EQ(CStandInBroker::RunningPid(), dwBefore) << "the same broker, never closed";
    }
    // Only the test's own start: the broker was never started again.
    EXPECT_EQ(broker.Starts(), (std::vector<std::string>{"/BusServer"}));
    EXPECT_FALSE(pty.Readable(0));
}

TEST_F(WorkerThrdBroker, ABrokerNotRunningOrNotFullyDescribedIsLeftAlone)
{
    struct Case { const char* pszName; bool bRunning, bWithWindowName; std::vector<std::string> astrStarts; };
    const Case aCases[] = {
        {"not running: not started", false, true, {}},
        {"no WindowName: neither closed nor started", true, false, {"/BusServer"}},
    };
    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        // Each case starts from a clean broker folder and an empty start record.
        std::filesystem::remove_all(Root() + "Orvane Vellora");
        std::filesystem::remove(Root() + "broker-starts.txt");
        // The second argument decides whether a WindowName is described for the broker.
        CStandInBroker broker(Root(), c.bWithWindowName);
        // When no broker runs, dwBefore is 0, which is what RunningPid reports when there is none.
        const DWORD dwBefore = c.bRunning ? broker.Start() : 0;
        const std::string strPort = "ttyS" + std::to_string(iCase);
        FirmwareOptions options;
        options.cbImage = 100;
        CApplianceOnPty appliance(strPort, options);
        const Outcome outcome = Download(strPort, FirmwareFile(100));
        EXPECT_EQ(outcome.dwStatus, UpdateStatusComplete);
        EXPECT_EQ(CStandInBroker::RunningPid(), dwBefore);
        EXPECT_EQ(broker.Starts(), c.astrStarts);
    }
}

TEST_F(WorkerThrdBroker, ABrokerThatDoesNotCloseStopsTheStart)
{
    WorkerThrdTimes times;
    // Three polls 10 ms apart: the worker gives up on the broker after about 30 ms.
    times.dwBrokerPollMs = 10;
    times.nBrokerPolls = 3;
    WorkerThrdSetTimes(times);
    CStandInBroker broker(Root());
    // Started with /Stuck, so it does not close when asked.
    broker.Start({"/Stuck"});
    const COrvPty pty("ttyS0");
    const Outcome outcome = Download("ttyS0", FirmwareFile(100));
    // Init aborts before the port is used, so nothing reaches the appliance.
    EXPECT_EQ(outcome.hrInit, E_ABORT);
    EXPECT_EQ(outcome.dwStatus, UpdateStatusFailed);
    EXPECT_TRUE(LogHas("KUpdt   --WorkerThrdInit - Bus Server Did Not Close - Failed"));
    EXPECT_FALSE(pty.Readable(0));
}
