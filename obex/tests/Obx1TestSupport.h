// What the tests of the server module share: the fixture, which registers the OrvObx1.so beside
// the tests and starts COM, and where the tests run beside the real still-image emulation gives the
// device "Image\0000" (port ttyS0) an entry for the tests' driver; and CBroker, which drives a
// server object as the I/O broker does, through the broadcast event message.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Window.h>

#include "ObxTestSupport.h"
#include "obex/IOrvObx1.h"
#include "obex/ObxEvent1.h"

#include <functional>
#include <string>
#include <vector>

constexpr const char* OBEX_EVENT_MESSAGE = "OVVelloraIOB-OBEXEventMsg";
constexpr const WCHAR* TEST_DEVICE = u"Image\\0000";

class CObx1ServerTest : public CObxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new server object through COM.
    static CUniqueComPtr<IOrvObx1> Create();
    // One already initialised for the test device (no event handle, no message), or enabled too.
    static CUniqueComPtr<IOrvObx1> CreateInitialized();
    static CUniqueComPtr<IOrvObx1> CreateEnabled();

    static std::string ServerPath();
    static void SetServerValue(const char* pszValue, DWORD dwData);
};

class CObx1Test : public CObx1ServerTest {
protected:
    void SetUp() override;
};

struct ReceivedObject {
    std::string strName;   // as sent: UTF-16 big-endian bytes, read back as text
    std::string strType;
    Bytes abyData;
};

// The broker's side of the server: a top-level window receives the broadcast event message, and
// each message fetches one event. A CONNECT is answered with its own Name and the Who text "PC
// Vellora SW"; every object received is taken, its buffer returned, the next one set up and the
// final PUT answered with the answer object, as a Length and End-of-Body.
class CBroker {
public:
    explicit CBroker(IOrvObx1& obx);
    ~CBroker();
    CBroker(const CBroker&) = delete;
    CBroker& operator=(const CBroker&) = delete;

    UINT Message() const { return m_uMessage; }

    // Handles messages until fnStop is true after an event, or no message comes for 5 seconds.
    void Run(const std::function<bool(ObxEvent1)>& fnStop);
    // Whether a message comes within in_dwMs.
    bool MessageWithin(DWORD in_dwMs);

    std::vector<ObxEvent1> m_aeEvents;
    std::vector<ReceivedObject> m_aObjects;
    size_t m_nMessages = 0;
    Bytes m_abyAnswer = Pattern(8, 7);

private:
    void OnConnect();
    void OnRead();
    void SetupObject();

    IOrvObx1& m_obx;
    UINT m_uMessage = 0;
    HWND m_hwnd = 0;

    // The client's variables of the current object.
    BYTE* m_pbyReceived = nullptr;
    DWORD m_cbReceived = 0;
    WCHAR m_awszName[64] = {};
    DWORD m_dwNameSize = 64;
    WCHAR m_awszType[64] = {};
    DWORD m_dwTypeSize = 64;
    DWORD m_dwLength = 0;
};
