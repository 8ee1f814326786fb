// The broker's port state machine with its device through the whole chain, as the broker runs it:
// the test program is the registered broker, so the real OBEX server's device, one of the generic
// driver's on port "IR", reaches the infrared server through the still-image emulation and the
// generic driver in its broker mode. Another program (OrvTstStiProbe) opening the same device gets
// the generic driver outside the broker, which answers from the broker's image entry of the device
// and announces its start and end to the broker.
#include "IOManagerTestSupport.h"
#include "PageGenerator.h"
#include "StiTestDevice.h"
#include "UsdTestSupport.h"

#include <orv/platform/Time.h>
#include <orv/platform/Window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace {

// Handles the main window's messages until fnDone holds, looking at it at least every 20 ms: for
// what another process does.
bool PumpPolling(const std::function<bool()>& fnDone, DWORD dwTimeoutMs)
{
    const ULONGLONG ullEnd = GetTickCount64() + dwTimeoutMs;
    while (!orvtest::PumpUntil(fnDone, 20)) {
        if (GetTickCount64() >= ullEnd)
            return false;
    }
    return true;
}

class CBrokerStatusTest : public CIOManagerTest {
protected:
    void SetUp() override
    {
        CIOManagerTest::SetUp();
        RegisterServer(ProgramFolder() + "/OrvObx1.so");
        ::RegisterServer("Orv0001.so");
        RegisterOrv2001();
        StiTestWriteBusServer(StiTestProgramName(), STI_TEST_HARMLESS_COMMAND_LINE);
        StiTestWriteDevice("0003", "IR", STI_GENERIC_DRIVER_CLASS);   // the port's device, TEST_MONIKER
        m_pBrokerWindow = std::make_unique<orvtest::CTestWindow>(STI_TEST_BROKER_CLASS, "OV Vellora I/O Broker");
    }
    void TearDown() override
    {
        m_pBrokerWindow.reset();
        CIOManagerTest::TearDown();
    }

    // The broker's window as other programs find it, made in the test's installation root.
    std::unique_ptr<orvtest::CTestWindow> m_pBrokerWindow;
};

} // namespace

TEST_F(CBrokerStatusTest, AnotherProgramGetsTheBrokersStatusOfItsDevice)
{
    Create();
    ASSERT_EQ(Initialize(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Enabled && Wanted() == PortDesiredState::None; }));
    EXPECT_EQ(OnlineState(), STI_ONLINESTATE_OPERATIONAL);
    // Values of the entry the state machine leaves as they are.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, TEST_IMAGE_ENTRY, "HardwareStatusCode", 0x1003);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, TEST_IMAGE_ENTRY, "PollingInterval", 3000);

    std::string strOutput;
    std::future<int> probe = std::async(std::launch::async, [&] {
        return fixtures::RunTool({DeliverablesFolder() + "OrvTstStiProbe", TEST_MONIKER}, &strOutput);
    });
    ASSERT_TRUE(PumpPolling([&] { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            60000));
    EXPECT_EQ(probe.get(), 0) << strOutput;
    EXPECT_EQ(strOutput, "status 00000000 1 4099 0 3000\n");

    // Its start and end reach the state machine, which counts them on its entry and keeps it.
    EXPECT_TRUE(PumpUntil([&] { return m_ahrUsdRequests.size() == 2; }));
    EXPECT_EQ(m_ahrUsdRequests, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_EQ(OnlineState(), STI_ONLINESTATE_OPERATIONAL);
    EXPECT_EQ(State(), P::Enabled) << "the broker's own device stayed open";
    EXPECT_EQ(m_ahrFatal, std::vector<HRESULT>{});
}
