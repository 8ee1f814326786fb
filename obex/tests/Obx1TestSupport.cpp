/*
 * Shared setup for the server-module tests, and a broker that drives a server object through its
 * event message. SetUp loads the server library only to call its DllRegisterServer, frees it and
 * starts COM. TearDown ends COM and then checks that no scripted objects are still alive and that
 * the library is unmapped. The Create helpers build on each other, each adding one call that must
 * return S_OK. CBroker reads its thread's queue through NextMessage and fetches one event per
 * event message. It answers CONNECT and read events back through the same object, and SetupObject
 * arms the buffers the next object fills.
 */
#include "Obx1TestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>

#include "StiScript.h"
#include "StiTestDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <chrono>

namespace {

using PFNDLLENTRY = HRESULT (*)() noexcept;
using Clock = std::chrono::steady_clock;

bool IsMapped(const std::string& strPath)
{
    // RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it, so
    // the extra reference is dropped at once and the check itself leaves nothing mapped.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// The Name keeps the bytes the appliance sent (UTF-16 big-endian): each unit's high byte here.
std::string NameText(const WCHAR* pwsz)
{
    std::string str;
    for (; *pwsz != 0; ++pwsz)
        str += static_cast<char>(*pwsz >> 8);
    return str;
}

// The next message of the thread's queue, waiting up to dwMs for one.
bool NextMessage(MSG& out_msg, DWORD dwMs)
{
    // The loop polls this descriptor for input between peeks, so it sleeps instead of spinning
    // while the queue is empty.
    const int fdQueue = OrvGetMessageQueueFd();
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMs);
    for (;;) {
        if (PeekMessage(&out_msg, 0, 0, 0, PM_REMOVE))
            return true;
        // The remaining time is recomputed against one deadline, so wakeups without a message
        // never stretch the wait. With dwMs 5000 and a wakeup after 1200 ms, the next poll waits
        // 3800.
        const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (msLeft <= 0)
            return false;
        pollfd pfd = {fdQueue, POLLIN, 0};
        // The result of poll is not needed. The next pass peeks again, and the deadline check ends
        // the loop on timeout.
        poll(&pfd, 1, static_cast<int>(msLeft));
    }
}

} // namespace

std::string CObx1ServerTest::ServerPath()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // SetUp registers from this path and TearDown checks that the same path is unmapped.
    return strFolder + "OrvObx1.so";
}

void CObx1ServerTest::SetUp()
{
    CObxTest::SetUp();
    StiScript::Reset();
    const HMODULE hServer = LoadLibrary(ServerPath().c_str());
    ASSERT_NE(hServer, nullptr);
    const auto pfnRegister = reinterpret_cast<PFNDLLENTRY>(GetProcAddress(hServer, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(), S_OK);
    // The module is freed straight after registering, so COM must load it again for
    // CoCreateInstance. TearDown can then expect it to go away.
    FreeLibrary(hServer);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

void CObx1ServerTest::TearDown()
{
    // CoFreeUnusedLibraries lets COM unload the server once no object holds it, which the IsMapped
    // check then relies on.
    CoFreeUnusedLibraries();
    CoUninitialize();
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the device and its instance were released";
    EXPECT_FALSE(IsMapped(ServerPath())) << "the server was unloaded";
    CObxTest::TearDown();
}

void CObx1Test::SetUp()
{
    CObx1ServerTest::SetUp();
    // The driver and the device record "0000" on ttyS0 are written after registration and COM
    // start.
    StiTestRegisterDriver();
    StiTestWriteDevice("0000", "ttyS0");
}

CUniqueComPtr<IOrvObx1> CObx1ServerTest::Create()
{
    CUniqueComPtr<IOrvObx1> pObx;
    EXPECT_EQ(CoCreateInstance(CLSID_Obx1, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvObx1, pObx.Receive()), S_OK);
    return pObx;
}

CUniqueComPtr<IOrvObx1> CObx1ServerTest::CreateInitialized()
{
    CUniqueComPtr<IOrvObx1> pObx = Create();
    // The handle argument is null and the message is 0, so events are only queued and never
    // signalled or broadcast.
    EXPECT_EQ(pObx->Initialize(1, TEST_DEVICE, nullptr, 0, 0), S_OK);
    return pObx;
}

CUniqueComPtr<IOrvObx1> CObx1ServerTest::CreateEnabled()
{
    CUniqueComPtr<IOrvObx1> pObx = CreateInitialized();
    EXPECT_EQ(pObx->Enable(), S_OK);
    return pObx;
}

void CObx1ServerTest::SetServerValue(const char* pszValue, DWORD dwData)
{
    HKEY hKey = nullptr;
    // The key is created if missing. A failing ASSERT returns from this function before any handle
    // needs closing.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvObx1.dll", 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The value is stored as a 4-byte REG_DWORD taken straight from dwData.
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// The message number is looked up by name, so the server and this broker get the same number for
// OBEX_EVENT_MESSAGE.
CBroker::CBroker(IOrvObx1& obx) : m_obx(obx), m_uMessage(RegisterWindowMessage(OBEX_EVENT_MESSAGE))
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ObxTestBroker";
    RegisterClass(&wc);   // an earlier test of the process may have registered it
    m_hwnd = CreateWindow("ObxTestBroker", "broker", 0);
    EXPECT_NE(m_hwnd, 0u);
}

CBroker::~CBroker()
{
    DestroyWindow(m_hwnd);
}

void CBroker::Run(const std::function<bool(ObxEvent1)>& fnStop)
{
    MSG msg;
    // NextMessage gets a fresh 5000 ms each pass, so any message, even one skipped below, restarts
    // the 5 second wait.
    while (NextMessage(msg, 5000)) {
        if (msg.message != m_uMessage)
            continue;
        ++m_nMessages;
        EXPECT_EQ(msg.wParam, 0u);
        EXPECT_EQ(msg.lParam, 0);
        DWORD dwEvent = 0;
        // Each event message fetches exactly one event. The event is recorded before it is
        // answered.
        EXPECT_EQ(m_obx.GetEvent(&dwEvent), S_OK);
        const auto eEvent = static_cast<ObxEvent1>(dwEvent);
        EXPECT_NE(eEvent, ObxEvent1::None) << "every message has its event";
        m_aeEvents.push_back(eEvent);
        if (eEvent == ObxEvent1::OBEXConnect)
            OnConnect();
        else if (eEvent == ObxEvent1::OBEXRead)
            OnRead();
        // fnStop runs after the handlers have answered, so stopping on an event still leaves that
        // event served.
        if (fnStop(eEvent))
            return;
    }
    ADD_FAILURE() << "no event message for 5 seconds";
}

bool CBroker::MessageWithin(DWORD in_dwMs)
{
    MSG msg;
    const auto deadline = Clock::now() + std::chrono::milliseconds(in_dwMs);
    for (;;) {
        const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Messages of other kinds are taken off the queue and dropped while waiting. All waits
        // share one deadline, so the total stays within in_dwMs.
        if (msLeft <= 0 || !NextMessage(msg, static_cast<DWORD>(msLeft)))
            return false;
        if (msg.message == m_uMessage)
            return true;
    }
}

void CBroker::OnConnect()
{
    WCHAR awszName[64] = {};
    WCHAR awszWho[64] = {};
    // The sizes go in as bytes: 64 units make 128.
    DWORD cbName = sizeof awszName;
    DWORD cbWho = sizeof awszWho;
    EXPECT_EQ(m_obx.GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), S_OK);
    // The buffers for the first object are set up before the CONNECT is answered. The received
    // Name is then echoed back unchanged.
    SetupObject();
    EXPECT_EQ(m_obx.PutConnectHeaders(awszName, u"PC Vellora SW"), S_OK);
}

void CBroker::OnRead()
{
    ASSERT_NE(m_pbyReceived, nullptr);
    m_aObjects.push_back(
        {NameText(m_awszName), TypeText(m_awszType), Bytes(m_pbyReceived, m_pbyReceived + m_cbReceived)});
    EXPECT_EQ(m_dwLength, m_cbReceived);
    EXPECT_EQ(m_obx.DeleteClientBuffer(m_pbyReceived), S_OK);
    SetupObject();
    const DWORD dwLength = static_cast<DWORD>(m_abyAnswer.size());
    // The same dwLength serves as the body size and the Length header, so the default 8-byte
    // answer goes out with Length 8.
    EXPECT_EQ(m_obx.PutObjectBufferAndHeaders(m_abyAnswer.data(), dwLength, nullptr, nullptr, &dwLength), S_OK);
}

void CBroker::SetupObject()
{
    EXPECT_EQ(m_obx.SetupObjectBuffer(&m_pbyReceived, &m_cbReceived, m_awszName, &m_dwNameSize, m_awszType,
                                      &m_dwTypeSize, &m_dwLength),
              S_OK);
}
