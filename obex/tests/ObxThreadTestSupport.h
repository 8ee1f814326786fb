// What the tests of the OBEX worker share: a fixture that starts a worker (CObxThread) for the
// device "Image\0000" as the server object does, drives it with commands, fetches the events it
// posts, and checks when the test ends that the worker left no thread, device or module hold behind.
// The tests that run beside the real still-image emulation give the device an entry for the tests'
// driver; those beside the scripted emulation script it (StiScript).
#pragma once

#include <orv/platform/Handle.h>

#include "ObxTestSupport.h"
#include "obex/ObxEvent1.h"
#include "obex/ObxThread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

constexpr const char* OBX_THREAD_LOG_NAME = "Obx1    (1)";
constexpr DWORD START_TIMEOUT_MS = ORV_TEST_WAIT_MS;
constexpr DWORD END_TIMEOUT_MS = ORV_TEST_WAIT_MS;

using Clock = std::chrono::steady_clock;


class CObxWorkerTest : public CObxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    HRESULT Start(DWORD dwStartTimeoutMs = START_TIMEOUT_MS);
    HRESULT Command(EObxCommand eCommand, DWORD dwValue = 0, void* pvAnswer = nullptr, const Bytes& abyPacket = {});
    // The next events the worker posts, as the client fetches them; fewer when they do not come.
    std::vector<ObxEvent1> NextEvents(size_t nEvents);
    ObxEvent1 NextEvent();
    // Nothing more is posted within a short while.
    bool Quiet();
    // Waits until no thread the test started is left: a worker has ended, not only released the
    // device.
    bool ThreadsBackToStart() const;
    void StartEnabled();
    // The client's variables for the next object, in buffer mode.
    void Arm();

    // The server's module count as the worker holds it.
    static std::atomic<long> s_nModuleHolds;

    size_t m_nThreadsBefore = 0;
    CUniqueHandle m_hClientEvent;
    std::shared_ptr<CObxThread> m_pThread;

    BYTE* m_pbyClientBuffer = nullptr;
    DWORD m_cbClientBuffer = 0;
    WCHAR m_awszName[OBX_CLIENT_TEXT_UNITS] = {};
    WCHAR m_awszType[OBX_CLIENT_TEXT_UNITS] = {};
    DWORD m_dwHeaderLen = 0;
};
