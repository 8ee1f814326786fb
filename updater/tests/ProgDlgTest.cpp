// The progress dialog's logic on a plain window, with the worker against the simulated
// appliance on a pseudo-terminal.
#include "updater/ProgDlg.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Time.h>

#include "LoggedTest.h"
#include "UpdaterTestSupport.h"
#include "common/Helper.h"
#include "common/Port1.h"
#include "platform/tests/WindowTestSupport.h"
#include "updater/UpdaterResource.h"
#include "updater/WorkerThrd.h"

#include <filesystem>

using namespace appliance;

namespace {

// What the dialog showed after one of its changes.
struct Shown {
    std::string strTitle, strText, strVersion;
    int iFirst, iLast;
    bool bPlaying;
    int iPos;

    bool operator==(const Shown&) const = default;
};

Shown ShownBy(const CProgDlg& dlg)
{
    const CProgDlg::Animation& animation = dlg.AnimationState();
    return {dlg.Title(), dlg.Text(), dlg.Version(), animation.iFirst, animation.iLast, animation.bPlaying, dlg.Pos()};
}

void PrintTo(const Shown& shown, std::ostream* pOut)
{
    *pOut << '"' << shown.strTitle << "\" \"" << shown.strText << "\" \"" << shown.strVersion << "\" " << shown.iFirst
          << '-' << shown.iLast << (shown.bPlaying ? " playing " : " still ") << shown.iPos;
}

constexpr const char* CONNECTING = "Connecting ...";
constexpr const char* COPYING = "Copying the new operating system to the appliance ...";
constexpr const char* INSTALLING = "Installing the new operating system into appliance memory ...";
constexpr const char* UPDATING = "Updating the OV Vellora appliance operating system.";

} // namespace

class ProgDlg : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        ASSERT_EQ(HelpStatusMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE), S_OK);
        WorkerThrdSetTimes(WorkerThrdTimes{});
        m_strFile = Root() + "update.bin";
    }

    void TearDown() override
    {
        CProgDlg::AwaitWorkers([] { orvtest::PumpUntil([] { return false; }, 5); });
        WorkerThrdSetTimes(WorkerThrdTimes{});
        CLoggedTest::TearDown();
    }

    std::string m_strFile;
};

TEST_F(ProgDlg, FollowsTheDownloadFromConnectingToTheEnd)
{
    const Bytes abyFile = WriteFirmwareFile(m_strFile, 5000, {7, 0, 12});
    FirmwareOptions options;
    options.cbImage = 5000;
    CApplianceOnPty appliance("ttyS0", options);
    CProgDlg dlg("ttyS0", m_strFile);
    std::vector<Shown> aShown;
    EXPECT_EQ(RunProgDlgHeadless(dlg, [&] { aShown.push_back(ShownBy(dlg)); }), UpdateStatusComplete);
    EXPECT_EQ(appliance.Result().abyImage, Bytes(abyFile.begin() + 44, abyFile.end()));

    ASSERT_GE(aShown.size(), 5u);
    EXPECT_EQ(aShown.front(), (Shown{CONNECTING, "", "", 0, 0, false, 0}));
    // The copying: the bar follows the worker up to 80.
    const Shown copying{COPYING, UPDATING, "New version 7.0.12", 0, 55, true, 0};
    std::vector<int> aiCopyPos;
    size_t i = 1;
    for (; i < aShown.size() && aShown[i].strTitle != INSTALLING; ++i) {
        if (aShown[i].strTitle == CONNECTING)
            continue;   // the worker started
        Shown shown = aShown[i];
        aiCopyPos.push_back(shown.iPos);
        shown.iPos = 0;
        EXPECT_EQ(shown, copying);
    }
    EXPECT_TRUE(std::is_sorted(aiCopyPos.begin(), aiCopyPos.end()));
    ASSERT_FALSE(aiCopyPos.empty());
    EXPECT_EQ(aiCopyPos.back(), 80);
    // The appliance installs it, then the full bar ends the dialog.
    ASSERT_EQ(aShown.size(), i + 3);
    EXPECT_EQ(aShown[i], (Shown{INSTALLING, UPDATING, "New version 7.0.12", 56, 79, true, 85}));
    EXPECT_EQ(aShown[i + 1].iPos, 100);
    EXPECT_FALSE(aShown[i + 2].bPlaying) << "ended";
}

TEST_F(ProgDlg, AStartThatFailsEndsItAtOnce)
{
    WriteFirmwareFile(m_strFile, 10);
    const COrvPty pty0("ttyS0"), pty1("ttyS1");
    CUniqueHandle hOther(CreateFileA("ttyS0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    struct Case { const char* pszName; const char* pszPort; std::string strFile; DWORD dwStatus; };
    const Case aCases[] = {
        {"the port held by another program", "ttyS0", m_strFile, UpdateStatusPortInUse},
        {"no such port", "ttyS7", m_strFile, UpdateStatusFailed},
        {"no such file", "ttyS1", Root() + "missing.bin", UpdateStatusFailed},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CProgDlg dlg(c.pszPort, c.strFile);
        EXPECT_EQ(RunProgDlgHeadless(dlg), c.dwStatus);
        EXPECT_EQ(dlg.Title(), CONNECTING);
    }
}

TEST_F(ProgDlg, CancelWaitsForTheWorkerToStop)
{
    // Cancelled while the image goes out (a large one: the worker is far from its end).
    {
        WriteFirmwareFile(m_strFile, 0);
        ASSERT_EQ(truncate(m_strFile.c_str(), 60 << 20), 0);
        const COrvPty pty("ttyS0");
        auto device = std::async(std::launch::async, [&] { return PlayImageByHand(pty); });
        CProgDlg dlg("ttyS0", m_strFile);
        EXPECT_EQ(RunProgDlgHeadless(dlg, [&] {
                      if (dlg.Pos() > 0)
                          dlg.OnCancel();
                  }),
                  UpdateStatusCancelled);
        EXPECT_TRUE(dlg.IsCancelling());
        EXPECT_LT(device.get(), 1u << 20);
    }
    // Cancelled while the appliance installs the image: the worker says so.
    {
        WriteFirmwareFile(m_strFile, 3000);
        FirmwareOptions options;
        options.cbImage = 3000;
        options.aAnswers[4] = std::nullopt;
        CApplianceOnPty appliance("ttyS1", options);
        CProgDlg dlg("ttyS1", m_strFile);
        EXPECT_EQ(RunProgDlgHeadless(dlg, [&] {
                      if (dlg.Title() == INSTALLING)
                          dlg.OnCancel();
                  }),
                  UpdateStatusCancelledWaiting);
    }
    EXPECT_TRUE(LogHas("KUpdt   --ReadFeedback - User Cancelled"));
    EXPECT_TRUE(LogHas("KUpdt   --WriteImage - User Cancelled"));
}

// Fixed: a dialog that gave up on its worker used to free the worker's block and events while the
// worker still ran, and the program could end before the port and the broker were restored.
TEST_F(ProgDlg, AWorkerThatOutlivesItsDialogKeepsItsBlockAndIsAwaited)
{
    WorkerThrdTimes times;
    times.dwTickMs = 1000;   // the worker looks at the cancel once a second
    times.dwUpdateDoneMs = 2000;
    WorkerThrdSetTimes(times);
    CStandInBroker broker(Root());
    const DWORD dwBroker = broker.Start();
    WriteFirmwareFile(m_strFile, 3000);
    FirmwareOptions options;
    options.cbImage = 3000;
    options.aAnswers[4] = std::nullopt;
    CApplianceOnPty appliance("ttyS0", options);
    {
        ProgDlgTimes dialogTimes;
        dialogTimes.dwCancelMs = 0;   // gives up at its first look
        dialogTimes.dwCancelPollMs = 10;
        CProgDlg dlg("ttyS0", m_strFile, dialogTimes);
        EXPECT_EQ(RunProgDlgHeadless(dlg, [&] {
                      if (dlg.Title() == INSTALLING && !dlg.IsCancelling()) {
                          Sleep(50);   // the worker is inside its wait for the update's end
                          dlg.OnCancel();
                      }
                  }),
                  UpdateStatusCancelled);
    }
    EXPECT_TRUE(LogHas("CProgDlg::~CProgDlg - Worker Still Running"));
    EXPECT_FALSE(LogHas("KUpdt   --WorkerThrdProc - Status = 22"));
    CProgDlg::AwaitWorkers([] { orvtest::PumpUntil([] { return false; }, 5); });
    EXPECT_TRUE(LogHas("KUpdt   --WorkerThrdProc - Status = 22"));
    EXPECT_EQ(Port1GetState(), Port1StateUninitialized);
    const DWORD dwAfter = CStandInBroker::AwaitRunning();
    EXPECT_NE(dwAfter, 0u);
    EXPECT_NE(dwAfter, dwBroker);
}
