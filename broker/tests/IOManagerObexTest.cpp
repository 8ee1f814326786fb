// The port state machine with the real OBEX server, over the still-image tests' scripted
// transport and appliance: the server announces its events by broadcast, and the test's main
// window handles them, the state machine's posts and its timers as the broker's would.
#include "broker/IOManager.h"

#include <orv/platform/Com.h>
#include <orv/platform/Window.h>

#include "IOManagerTestSupport.h"
#include "StiScript.h"
#include "transport/UsdEvent1.h"

#include <vector>

namespace {

using P = PortState;

class CIOManagerObexTest : public CIOManagerTest {
protected:
    void SetUp() override
    {
        CIOManagerTest::SetUp();
        StiScript::Reset();
        RegisterServer(ProgramFolder() + "/stitest/OrvObx1.so");
        StiScript::SetCommandAnswer(2, 1028);   // the serial link's largest block
    }
    void TearDown() override
    {
        m_pManager.reset();
        CoFreeUnusedLibraries();
        EXPECT_EQ(StiScript::LiveObjects(), 0) << "the server and its device were released";
        CIOManagerTest::TearDown();
    }

    // Pumps until the port reaches eState with no transition running.
    bool PumpUntilSettled(PortState eState)
    {
        return PumpUntil([&] { return State() == eState && Wanted() == PortDesiredState::None; });
    }

    // The states the port went through, as the main window saw them after each message.
    std::vector<PortState> m_aeSeen;

    void RecordStates()
    {
        const orvtest::FnHandler fnMain = m_pMain->Recorder().fnHandler;
        m_pMain->Recorder().fnHandler = [this, fnMain](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            const LRESULT lResult = fnMain(hWnd, uMsg, wParam, lParam);
            if (m_pManager && (m_aeSeen.empty() || m_aeSeen.back() != State()))
                m_aeSeen.push_back(State());
            return lResult;
        };
    }
};

} // namespace

TEST_F(CIOManagerObexTest, GoesFromUnconfiguredToConnectedAndBackWithTheRealServer)
{
    RecordStates();
    Create();
    ASSERT_EQ(Initialize(), S_OK);
    m_aeSeen.push_back(State());
    ASSERT_TRUE(PumpUntilSettled(P::Enabled));
    EXPECT_EQ(OnlineState(), 1u) << "the device is operational";

    StiScript::QueuePeerEvent(UsdEvent1Connect);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Connected; }));
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Enabled; }));

    // Switched off before the lost link's step is handled: that step comes in DisablePending.
    HowToOpenKutil eHow = HowToOpenKutil::Nothing;
    ASSERT_EQ(m_pManager->SetDesiredState(PortDesiredState::Uninitialized, &eHow), S_OK);
    m_aeSeen.push_back(State());
    ASSERT_TRUE(PumpUntil([&] { return m_bCloseReceived; }));
    EXPECT_EQ(State(), P::ShutDown);

    const std::vector<PortState> aeExpected = {P::Activated,      P::Initialized, P::EnablePending, P::Enabled,
                                               P::Connected,      P::Enabled,     P::DisablePending, P::Initialized,
                                               P::Activated,      P::Uninitialized, P::ShutDown};
    EXPECT_EQ(m_aeSeen, aeExpected);
    for (const HRESULT hr : m_ahrFromMessages)
        EXPECT_EQ(hr, S_OK) << "every step and event was handled";
    EXPECT_EQ(OnlineState(), 2u) << "the device was announced going offline";
    EXPECT_EQ(ReadCommunication("SelPortEnabled"), 1u) << "a shut-down keeps the user's choice";
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the server was released on the way down";
}
