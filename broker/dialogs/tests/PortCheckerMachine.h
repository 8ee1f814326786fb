// The machine the port checker looks at in the broker's dialog tests: pseudo-terminals as serial
// ports (the test makes them), the infrared stand-in, and another caller inside the checker.
#pragma once

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "broker/tests/BrokerDialogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

// Another thread inside a call of the port checker while the object lives: every call of this
// thread's fails at once.
class CCheckerCall {
public:
    CCheckerCall()
        : m_thread([this] {
              CUniqueHandle hMutex(CreateMutex(nullptr, FALSE, "ORVIO_MUTEXNAME"));
              EXPECT_EQ(WaitForSingleObject(hMutex.Get(), 0), WAIT_OBJECT_0);
              m_inside.set_value();
              m_leave.get_future().wait();
              ReleaseMutex(hMutex.Get());
          })
    {
        m_inside.get_future().wait();
    }
    ~CCheckerCall()
    {
        m_leave.set_value();
        m_thread.join();
    }
    CCheckerCall(const CCheckerCall&) = delete;
    CCheckerCall& operator=(const CCheckerCall&) = delete;

private:
    std::promise<void> m_inside;
    std::promise<void> m_leave;
    std::thread m_thread;
};

enum class EMachine { eFree, eHeld, eCheckerBusy, eInfraredOff, eNoInfraredService };

// The machine the checker looks at while the object lives: the serial port ttyUSB3 (the test's
// pseudo-terminal), free or held by another handle; infrared on, switched off on the earlier
// family (where the switch is the user's and a machine without an infrared port shows), or without
// the infrared stand-in, as a user's machine is.
class CMachine {
public:
    explicit CMachine(EMachine eMachine)
    {
        if (eMachine == EMachine::eInfraredOff)
            setenv("ORV_WINDOWS_FAMILY", "9x", 1);
        SetRegDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", eMachine == EMachine::eNoInfraredService ? 0 : 1);
        SetRegDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", eMachine == EMachine::eInfraredOff ? 0 : 1);
        if (eMachine == EMachine::eHeld)
            m_hHeld.Reset(CreateFileA("ttyUSB3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (eMachine == EMachine::eCheckerBusy)
            m_pBusy = std::make_unique<CCheckerCall>();
    }
    ~CMachine() { unsetenv("ORV_WINDOWS_FAMILY"); }
    CMachine(const CMachine&) = delete;
    CMachine& operator=(const CMachine&) = delete;

private:
    CUniqueHandle m_hHeld;
    std::unique_ptr<CCheckerCall> m_pBusy;
};
