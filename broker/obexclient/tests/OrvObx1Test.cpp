/*
 * Tests the COrvObx1 wrapper against the real OrvObx1 server library driven by a scripted serial
 * device. SetUp registers a test driver and device, registers the server through its
 * DllRegisterServer entry and starts COM as the broker would; TearDown checks that the server
 * library was unloaded, proving every object was released, and that the broker's COM start still
 * stands. The tests cover calls before creation, forwarding and failure pass-through, cleanup of
 * leftover references, argument checks, and a full upload exchange whose answers are compared byte
 * for byte as written to the link.
 */
#include "broker/obexclient/OrvObx1.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>

#include "LoggedTest.h"
#include "StiScript.h"
#include "StiTestDevice.h"
#include "broker/upload/UploadProtocol.h"
#include "common/HelpCo.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxEvent1.h"
#include "platform/tests/WindowTestSupport.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("OBXCLITESTS");

namespace {

using PFNDLLENTRY = HRESULT (*)() noexcept;

std::string ServerPath()
{
    std::string strFolder;
    // An EXPECT rather than an ASSERT, so a failed folder lookup is reported and the path is still
    // built from whatever was returned.
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + "OrvObx1.so";
}

bool IsServerMapped()
{
    // RTLD_NOLOAD only finds a library already mapped and never loads it; the dlclose gives back
    // the reference that finding it added.
    void* const pDl = dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

class COrvObx1Test : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        StiScript::Reset();
        StiTestRegisterDriver();
        StiTestWriteDevice("0000", "ttyS0");
        // Loaded only long enough to register; FreeLibrary then leaves the library mapped only
        // while server objects keep it.
        const HMODULE hServer = LoadLibrary(ServerPath().c_str());
        ASSERT_NE(hServer, nullptr);
        EXPECT_EQ(reinterpret_cast<PFNDLLENTRY>(GetProcAddress(hServer, "DllRegisterServer"))(), S_OK);
        FreeLibrary(hServer);
        // The broker's own start of COM, which no wrapper may undo.
        ASSERT_EQ(HelpCoInitialize(), S_OK);
    }

    void TearDown() override
    {
        // Unloads in-process servers with no live objects, which is what makes the mapped check
        // below mean that every object was released.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(IsServerMapped()) << "every server object was released";
        EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK) << "the broker's start of COM was kept";
        CLoggedTest::TearDown();
    }
};

} // namespace

TEST_F(COrvObx1Test, BeforeCreateInstanceEveryForwarderFailsWithoutTouchingAServer)
{
    // Shared output target for the cases that need a non-null pointer; with no server created no
    // value is ever written to it.
    DWORD dwValue = 0;
    struct Case {
        const char* pszMethod;
        std::function<HRESULT(COrvObx1&)> fnCall;
    };
    const Case aCases[] = {
        {"Cancel", [](COrvObx1& w) { return w.Cancel(); }},
        {"DeleteClientBuffer", [](COrvObx1& w) { return w.DeleteClientBuffer(nullptr); }},
        {"Disable", [](COrvObx1& w) { return w.Disable(); }},
        {"Enable", [](COrvObx1& w) { return w.Enable(); }},
        {"GetCommRate", [&](COrvObx1& w) { return w.GetCommRate(&dwValue); }},
        {"GetConnectHeaders", [&](COrvObx1& w) { return w.GetConnectHeaders(nullptr, &dwValue, nullptr, &dwValue); }},
        {"GetDeviceInformation", [](COrvObx1& w) { return w.GetDeviceInformation(nullptr); }},
        {"GetEvent", [&](COrvObx1& w) { return w.GetEvent(&dwValue); }},
        {"Initialize", [](COrvObx1& w) { return w.Initialize(1, u"Image\\0000", nullptr, 0, 0); }},
        {"PutConnectHeaders", [](COrvObx1& w) { return w.PutConnectHeaders(u"", u""); }},
        {"PutObjectBufferAndHeaders",
         [](COrvObx1& w) { return w.PutObjectBufferAndHeaders(nullptr, 0, nullptr, nullptr, nullptr); }},
        {"PutObjectFileAndHeaders",
         [](COrvObx1& w) { return w.PutObjectFileAndHeaders(nullptr, nullptr, nullptr, nullptr); }},
        {"SetCommRate", [](COrvObx1& w) { return w.SetCommRate(9600); }},
        {"SetupObjectBuffer",
         [](COrvObx1& w) { return w.SetupObjectBuffer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"SetupObjectFile",
         [](COrvObx1& w) { return w.SetupObjectFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"WriteUsdTestCommand", [](COrvObx1& w) { return w.WriteUsdTestCommand(100); }},
    };
    COrvObx1 wrapper;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszMethod);
        // Null and dummy arguments are fine here because Forward refuses before any argument is
        // used, and the log line carries the name Forward was given.
        EXPECT_EQ(c.fnCall(wrapper), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(LogHas(std::string("COrvObx1::") + c.pszMethod + " - Not Initialized - Failed"));
    }
    EXPECT_EQ(wrapper.QueryInterface(), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_TRUE(LogHas("COrvObx1::QueryInterface - Not Initialized - Failed"));
    EXPECT_EQ(wrapper.AddRef(), 0u);
    EXPECT_TRUE(LogHas("COrvObx1::AddRef - Not Initialized - Failed"));
    EXPECT_FALSE(IsServerMapped()) << "no server was loaded";
}

TEST_F(COrvObx1Test, ForwardsToTheServerItCreatedAndPassesItsFailuresOn)
{
    // Held through a pointer so the wrapper can be destroyed mid-test and the server's live
    // objects counted afterwards.
    auto pWrapper = std::make_unique<COrvObx1>();
    COrvObx1& wrapper = *pWrapper;
    ASSERT_EQ(wrapper.MySetLogLocking(1), S_OK);
    ASSERT_EQ(wrapper.CreateInstance(), S_OK);
    // Enable before Initialize fails in the server itself, showing that Forward passes the
    // server's HRESULT through and logs it.
    EXPECT_EQ(wrapper.Enable(), ORVERR1_HR_INVALID_STATE) << "the server's own answer";
    EXPECT_TRUE(LogHas("COrvObx1::Enable - Failure 80041003h [Code = 4099]"));

    ASSERT_EQ(wrapper.Initialize(3, u"Image\\0000", nullptr, 0, 0), S_OK);
    // A second CreateInstance while the interface is held is refused, and the next Enable
    // succeeding shows the first, initialised server is still the one in use.
    EXPECT_EQ(wrapper.CreateInstance(), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    ASSERT_EQ(wrapper.Enable(), S_OK) << "the first server, initialised, was kept";
    DWORD dwRate = 0;
    EXPECT_EQ(wrapper.GetCommRate(&dwRate), S_OK);
    EXPECT_EQ(dwRate, 115200u);
    DWORD dwEvent = 0;
    EXPECT_EQ(wrapper.GetEvent(&dwEvent), S_OK);
    EXPECT_EQ(wrapper.Disable(), S_OK);
    // The count goes from 1 to 0, so the interface is dropped; the second Release then hits the
    // not-initialized guard and still returns 0.
    EXPECT_EQ(wrapper.Release(), 0u);
    EXPECT_EQ(wrapper.Enable(), ORVERR1_HR_NOT_INITIALIZED) << "the interface went with the last reference";
    EXPECT_EQ(wrapper.Release(), 0u);
    EXPECT_TRUE(LogHas("COrvObx1::Release - Not Initialized - Failed"));
    pWrapper.reset();
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the server object went with the wrapper";
    // With the count already 0 the destructor logs nothing and only lets go of the object.
    EXPECT_FALSE(LogHas("COrvObx1::~COrvObx1 - Invalid Non-Zero OrvObx1 Reference Count = 1"));
}

TEST_F(COrvObx1Test, DeletingTheWrapperReleasesWhatItStillHolds)
{
    {
        COrvObx1 wrapper;
        ASSERT_EQ(wrapper.CreateInstance(), S_OK);
        // One reference from CreateInstance plus this one; the destructor's loop must release
        // both.
        EXPECT_EQ(wrapper.AddRef(), 2u);
    }
    EXPECT_TRUE(LogHas("COrvObx1::~COrvObx1 - Invalid Non-Zero OrvObx1 Reference Count = 2"));
    // TearDown: the server is unloaded, so both references were released.
}

TEST_F(COrvObx1Test, LogLockingTakesOnlyZeroOrOne)
{
    COrvObx1 wrapper;
    // Only 0 and 1 are accepted; 2 is refused and logged.
    EXPECT_EQ(wrapper.MySetLogLocking(0), S_OK);
    EXPECT_EQ(wrapper.MySetLogLocking(1), S_OK);
    EXPECT_EQ(wrapper.MySetLogLocking(2), E_INVALIDARG);
    EXPECT_TRUE(LogHas("COrvObx1::MySetLogLocking - Invalid in_bLogLocking"));
}

namespace {

using Bytes = std::vector<BYTE>;

// A final PUT of one object, as the appliance sends it: Type, Length and the object as End-of-Body.
Bytes FinalPut(const std::string& strType, const Bytes& abyObject)
{
    // Each header length counts its three leading bytes; for example "text/plain" with the object
    // "hi" gives cbType 13, cbBody 5 and cbPacket 3 + 13 + 5 + 5 = 26.
    const size_t cbType = 3 + strType.size();
    const size_t cbBody = 3 + abyObject.size();
    // The 5 counts the five bytes starting 0xC3, whose upper two of four size bytes are always
    // written as 0.
    const size_t cbPacket = 3 + cbType + 5 + cbBody;
    Bytes aby = {0x82, static_cast<BYTE>(cbPacket >> 8), static_cast<BYTE>(cbPacket), 0x42,
                 static_cast<BYTE>(cbType >> 8), static_cast<BYTE>(cbType)};
    aby.insert(aby.end(), strType.begin(), strType.end());
    aby.insert(aby.end(), {0xC3, 0, 0, static_cast<BYTE>(abyObject.size() >> 8), static_cast<BYTE>(abyObject.size()),
                           0x49, static_cast<BYTE>(cbBody >> 8), static_cast<BYTE>(cbBody)});
    aby.insert(aby.end(), abyObject.begin(), abyObject.end());
    return aby;
}

template <class TResponse>
Bytes ResponseBytes(const TResponse& response)
{
    // Copies the response's bytes as they lie in memory, sizeof of the whole object, so its layout
    // is exactly what is sent.
    const BYTE* const pby = reinterpret_cast<const BYTE*>(&response);
    return Bytes(pby, pby + sizeof response);
}

} // namespace

// The broker's answers as they leave for the appliance: the CONNECT answered with the appliance's
// Name and the broker's Who, and each final PUT with its response object, or Length 0 alone.
TEST_F(COrvObx1Test, TheApplianceReceivesTheUploadAnswersOnTheWire)
{
    const Bytes abySession = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x03};
    // One entry per object the appliance sends, in order; the empty entry makes the second PUT
    // answered with Length 0 alone.
    const std::vector<Bytes> aabyResponses = {
        ResponseBytes(UploadMakeSessionHeaderResponse(EUploadAnswer::Accepted, 1, 0)),
        {},   // an ignored object
        ResponseBytes(UploadMakeStatusResponse(EUploadObject::DocumentHeader, EUploadAnswer::Accepted)),
    };
    StiScript::SetCommandAnswer(2, 1028);   // the serial link's largest block
    // Events reach the test window as this registered message, whose handler below runs while
    // PumpUntil pumps messages.
    const UINT uMessage = RegisterWindowMessage("OVVelloraIOB-OBEXEventMsg");
    orvtest::CTestWindow window("UploadAnswerTestBroker", "broker");
    COrvObx1 obx;
    ASSERT_EQ(obx.CreateInstance(), S_OK);
    ASSERT_EQ(obx.Initialize(1, u"Image\\0000", nullptr, uMessage, 0), S_OK);

    // The client's variables of the current object.
    BYTE* pbyReceived = nullptr;
    DWORD cbReceived = 0;
    // The current object's name and type buffers; their sizes are given in elements here, while
    // the connect handler below passes byte sizes via sizeof.
    WCHAR awszName[64] = {};
    WCHAR awszType[64] = {};
    DWORD dwNameSize = 64;
    DWORD dwTypeSize = 64;
    DWORD dwLength = 0;
    // Called before each answer, so the buffer for the next object is ready before the appliance
    // sends it.
    const auto fnSetupObject = [&] {
        EXPECT_EQ(obx.SetupObjectBuffer(&pbyReceived, &cbReceived, awszName, &dwNameSize, awszType, &dwTypeSize,
                                        &dwLength),
                  S_OK);
    };
    size_t nObjects = 0;
    std::vector<ObxEvent1> aeEvents;
    window.Recorder().fnHandler = [&](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg != uMessage)
            return 0;
        DWORD dwEvent = 0;
        // Each event message is read with GetEvent and recorded, so the wait below can see the
        // last one.
        EXPECT_EQ(obx.GetEvent(&dwEvent), S_OK);
        aeEvents.push_back(static_cast<ObxEvent1>(dwEvent));
        if (static_cast<ObxEvent1>(dwEvent) == ObxEvent1::OBEXConnect) {
            WCHAR awszConnectName[64] = {};
            WCHAR awszWho[64] = {};
            DWORD cbConnectName = sizeof awszConnectName;
            DWORD cbWho = sizeof awszWho;
            EXPECT_EQ(obx.GetConnectHeaders(awszConnectName, &cbConnectName, awszWho, &cbWho), S_OK);
            fnSetupObject();
            // The connect is answered with the Name the appliance sent, read just above.
            EXPECT_EQ(UploadAnswerConnect(obx, awszConnectName), S_OK);
        } else if (static_cast<ObxEvent1>(dwEvent) == ObxEvent1::OBEXRead) {
            // The previous object's buffer is given back before a new one is set up, then the
            // matching response goes out; at() throws rather than read past the response table if
            // more objects arrive than expected.
            EXPECT_EQ(obx.DeleteClientBuffer(pbyReceived), S_OK);
            fnSetupObject();
            EXPECT_EQ(UploadAnswerObject(obx, aabyResponses.at(nObjects++)), S_OK);
        }
        return 0;
    };
    ASSERT_EQ(obx.Enable(), S_OK);
    // The appliance's side in order: link connect, a connect request, three final PUTs, one
    // three-byte request and the link disconnect.
    StiScript::QueuePeerEvent(UsdEvent1Connect);
    StiScript::QueuePeerRequest({{0x80, 0x00, 0x10, 0x10, 0x00, 0x10, 0x00, 0x01, 0x00, 0x09, 0x00, 'S', 0x00, '1', 0x00, 0x00}});
    StiScript::QueuePeerRequest({FinalPut("Vellora", abySession)});
    StiScript::QueuePeerRequest({FinalPut("text/plain", {'h', 'i'})});
    StiScript::QueuePeerRequest({FinalPut("Vellora", {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03})});
    StiScript::QueuePeerRequest({{0x81, 0x00, 0x03}});
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);
    // Waits until the disconnect event is recorded or the test timeout passes; nObjects equal to
    // three then means exactly one read event per PUT.
    EXPECT_TRUE(orvtest::PumpUntil(
        [&] { return !aeEvents.empty() && aeEvents.back() == ObxEvent1::LinkDisconnected; }, ORV_TEST_WAIT_MS));
    EXPECT_EQ(nObjects, aabyResponses.size());

    // One written frame per queued request, in the order the requests were queued.
    const std::vector<Bytes> aabyExpected = {
        {0xA0, 0x00, 0x1E, 0x10, 0x00, 0x04, 0x04, 0x01, 0x00, 0x07, 0x00, 'S', 0x00, '1',
         0x4A, 0x00, 0x10, 'P', 'C', ' ', 'V', 'e', 'l', 'l', 'o', 'r', 'a', ' ', 'S', 'W'},
        {0xA0, 0x00, 0x13, 0xC3, 0x00, 0x00, 0x00, 0x08, 0x49, 0x00, 0x0B, 0x80, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05},
        {0xA0, 0x00, 0x08, 0xC3, 0x00, 0x00, 0x00, 0x00},
        {0xA0, 0x00, 0x0D, 0xC3, 0x00, 0x00, 0x00, 0x02, 0x49, 0x00, 0x05, 0x80, 0x02},
        {0xA0, 0x00, 0x03},
    };
    EXPECT_EQ(StiScript::Written(), aabyExpected);
    // Disabled after the exchange so the server stops using the link before the wrapper is
    // destroyed.
    EXPECT_EQ(obx.Disable(), S_OK);
}
