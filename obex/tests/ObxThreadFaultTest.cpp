// The OBEX worker where the still-image emulation itself fails it: the scripted emulation beside
// the tests (StiScript) fails to start, or honours the lock timeout the worker passes.
#include "obex/ObxThread.h"

#include "ObxThreadTestSupport.h"
#include "StiScript.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <functional>

class CObxThreadFaultTest : public CObxWorkerTest {};

TEST_F(CObxThreadFaultTest, AStartThatFailsPostsNothingAndLeavesNoWorker)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnCause;
        DWORD dwLockTimeoutMs;
        const char* pszLog;
    };
    const Case aCases[] = {
        {"the device is unknown", [] { StiScript::SetResult("CreateDevice", E_INVALIDARG); }, 5000,
         "Obx_Thread::ObxInitSti - ppStiCli1->CreateDevice Failed = 80070057h"},
        {"no emulation", [] { StiScript::SetResult("StiCreateInstance", E_FAIL); }, 5000,
         "Obx_Thread::ObxInitSti - ppStiCli1->CreateInstance Failed = 80004005h"},
        // A device locked elsewhere fails the start once the lock's own timeout has passed,
        // instead of leaving the worker waiting for it for ever.
        {"the device stays locked", [] { StiScript::SetLockHeld(true); }, 100,
         "Obx_Thread::ObxInitSti - ppStiCli1->LockDevice Failed = 800705B4h"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiScript::Reset();
        c.fnCause();
        m_pThread->SetLockTimeout(c.dwLockTimeoutMs);
        EXPECT_EQ(Start(), ORVERR1_HR_API_FAILED);
        EXPECT_FALSE(LogHas("Obx1    (1)::BeginThread - WaitForSingleObject Failed = 258"))
            << "the failure is known at once, by the worker's end, not by the start's time-out";
        EXPECT_TRUE(LogHas(c.pszLog));
        EXPECT_TRUE(Quiet()) << "no event";
        EXPECT_EQ(Command(EObxCommand::Enable), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(OrvEventually([] { return StiScript::LiveObjects() == 0; }));
    }
}


// The worker is stuck in the device longer than the end timeout: the abort gives up in time, and
// the worker, still using its object, the queue and the packet layer, keeps them alive until it
// ends, once it gets the device.
TEST_F(CObxThreadFaultTest, AnAbortThatTimesOutReturnsAndTheWorkerFreesItsObjectWhenItEnds)
{
    StiScript::SetLockHeld(true);
    m_pThread->SetLockTimeout(ORV_TEST_WAIT_MS);   // stuck until the test lets go of the device
    EXPECT_EQ(Start(20), ORVERR1_HR_API_FAILED);
    EXPECT_EQ(m_pThread->AbortThread(20), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("Obx1    (1)::AbortThread - WaitForSingleObject Failed = 258"));
    const std::weak_ptr<CObxThread> pWeak = m_pThread;
    m_pThread.reset();   // the server object goes
    EXPECT_EQ(s_nModuleHolds, 1) << "the module stays while the worker runs";
    StiScript::SetLockHeld(false);
    EXPECT_TRUE(OrvEventually([&] { return pWeak.expired() && s_nModuleHolds == 0; }));
}
