/*
 * Drives the OBEX server through its COM interface, against the scripted still-image emulation
 * (StiScript), which queues peer events, requests and raw blocks and records every call and write.
 * The tests check the module's registration and its factory's refusals, and a whole session as the
 * broker runs it. They check which states each method serves and the argument checks with their
 * exact log texts. They cover Initialize's device-name limit and registry timeouts, the connect
 * headers' sizes, device information and transport commands with their failures. Finally they
 * check that the worker ends on a transport failure or when the object is released mid-session.
 */
#include "obex/IOrvObx1.h"

#include <orv/platform/Registry.h>

#include "Obx1TestSupport.h"
#include "StiScript.h"
#include "StiTestDevice.h"
#include "comserver/Sti.h"
#include "common/LastHr.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// This is the result every method gives when called in a state it does not serve, as
// MethodsRefuseTheStatesTheyDoNotServe checks for each method.
constexpr HRESULT HR_INVALID_STATE = ORVERR1_HR_INVALID_STATE;
// The key under HKEY_LOCAL_MACHINE where registration writes the module's value table; CLASS_KEY
// is the class's key under HKEY_CLASSES_ROOT.
constexpr const char* SERVER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvObx1.dll";
constexpr const char* CLASS_KEY = "CLSID\\{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}";

// The next event the object has, fetched as a client without a message would: None when none
// comes.
ObxEvent1 NextEvent(IOrvObx1& obx)
{
    // Polling is bounded by ORV_TEST_WAIT_MS. Past the deadline the last result, None included, is
    // returned, so a test waiting for an event that never comes fails its comparison instead of
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ORV_TEST_WAIT_MS);
    for (;;) {
        DWORD dwEvent = 0;
        EXPECT_EQ(obx.GetEvent(&dwEvent), S_OK);
        // Returns on the first real event, or on None once the deadline has passed.
        if (static_cast<ObxEvent1>(dwEvent) != ObxEvent1::None || std::chrono::steady_clock::now() > deadline)
            return static_cast<ObxEvent1>(dwEvent);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// An outer object that would aggregate the server's.
class COuter final : public IUnknown {
public:
    // Answers nothing and keeps no count, since it lives on the stack; only its non-null address
    // matters, as the outer object handed to CoCreateInstance.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

} // namespace

// Reads back what registering the test copy of the module wrote: the class's name and server path,
// its threading model, and the server's default values.
TEST_F(CObx1Test, RegistrationWritesTheClassAndTheServersDefaults)
{
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), "OrvObx1 Server");
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, std::string(CLASS_KEY) + "\\InProcServer32", nullptr), ServerPath());
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, std::string(CLASS_KEY) + "\\InProcServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "Reference"), 1u);
    // 10000 is the value the module's table writes for Obx1::DEFAULT_THREAD_TIMEOUT_MS.
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "ObxThreadEventTimeout"), 10000u);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "ObxThreadMutexTimeout"), 10000u) << "written as OBxThreadMutexTimeout";
    // 64 MiB is the table's OBX_DEFAULT_MAX_OBJECT_SIZE.
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "MaxObjectSize"), 64u * 1024 * 1024);
}

TEST_F(CObx1Test, TheFactoryMakesOnlyWholeObx1Objects)
{
    CUniqueComPtr<IUnknown> pUnknown;
    COuter outer;
    // Any outer object is refused with CLASS_E_NOAGGREGATION, because the factory's kind is
    // EAggregation::Never.
    EXPECT_EQ(CoCreateInstance(CLSID_Obx1, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, pUnknown.Receive()),
              CLASS_E_NOAGGREGATION);
    EXPECT_TRUE(LogHas("ObxCF   ::CreateInstance - Aggregation Not Allowed - Failed"));
    // IID_IStiUSD is not among the interfaces the factory accepts, so creation fails with
    // E_NOINTERFACE and the "Invalid riid" text.
    EXPECT_EQ(CoCreateInstance(CLSID_Obx1, nullptr, CLSCTX_INPROC_SERVER, IID_IStiUSD, pUnknown.Receive()),
              E_NOINTERFACE);
    EXPECT_TRUE(LogHas("ObxCF   ::CreateInstance - Invalid riid"));

    ASSERT_EQ(CoCreateInstance(CLSID_Obx1, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pUnknown.Receive()), S_OK);
    CUniqueComPtr<IOrvObx1> pObx;
    ASSERT_EQ(pUnknown->QueryInterface(IID_IOrvObx1, pObx.Receive()), S_OK);
    // IUnknown and IOrvObx1 must yield the same pointer, or COM identity checks on the object
    // would fail.
    EXPECT_EQ(static_cast<IUnknown*>(pObx.Get()), pUnknown.Get()) << "one object behind both";
    // pv is preset to a non-null value to prove that a refused QueryInterface clears the out
    // pointer.
    void* pv = &outer;
    EXPECT_EQ(pObx->QueryInterface(IID_IStiUSD, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    // A null out pointer gives E_NOINTERFACE with its own log text, rather than a crash.
    EXPECT_EQ(pObx->QueryInterface(IID_IOrvObx1, nullptr), E_NOINTERFACE);
    EXPECT_TRUE(LogHas("Obx1    (1)::QueryInterface - Invalid ppvObject"));
    // One reference comes from CoCreateInstance and one from QueryInterface, so AddRef must answer
    // 3 and Release 2. Any reference the object kept on itself would shift these counts.
    EXPECT_EQ(pObx->AddRef(), 3u);
    EXPECT_EQ(pObx->Release(), 2u);
}

// The broker's whole session with the appliance: the server made by COM after registration,
// every event announced by one broadcast and fetched with one GetEvent.
TEST_F(CObx1Test, RunsAWholeSessionAsTheBrokerDrivesItAndAnnouncesEveryEventOnce)
{
    StiScript::SetCommandAnswer(2, 1028);   // the serial link's largest block
    CUniqueComPtr<IOrvObx1> pObx = Create();
    CBroker broker(*pObx.Get());
    ASSERT_EQ(pObx->Initialize(7, TEST_DEVICE, nullptr, broker.Message(), 0), S_OK);
    ASSERT_EQ(pObx->Enable(), S_OK);
    // broker.Run handles broadcast messages, fetching each event, until the predicate accepts one.
    broker.Run([](ObxEvent1 eEvent) { return eEvent == ObxEvent1::OBEXEnabled; });

    // The 16-byte object is sent twice, each time whole in one final PUT (0x82). The 2500-byte
    // page is split 900/900/700, so each packet stays within the 1028-byte link.
    const Bytes abyHeader = Pattern(16, 3);
    const Bytes abyPage = Pattern(2500, 5);
    StiScript::QueuePeerEvent(UsdEvent1Connect);
    StiScript::QueuePeerRequest({Connect(Header(0x01, Utf16Be("S1")))});
    StiScript::QueuePeerRequest(
        {Packet(0x82, Cat({Header(0x42, Text("Vellora")), Length(16), EndOfBody(abyHeader)}))});
    // The page in packets within the link's 1028 bytes.
    StiScript::QueuePeerRequest({Packet(0x02, Cat({Header(0x01, Utf16Be("p1.tif")), Header(0x42, Text("image/tiff")),
                                                   Length(2500), Body(Bytes(abyPage.begin(), abyPage.begin() + 900))}))});
    StiScript::QueuePeerRequest({Packet(0x02, Body(Bytes(abyPage.begin() + 900, abyPage.begin() + 1800)))});
    StiScript::QueuePeerRequest({Packet(0x82, EndOfBody(Bytes(abyPage.begin() + 1800, abyPage.end())))});
    StiScript::QueuePeerRequest(
        {Packet(0x82, Cat({Header(0x42, Text("Vellora")), Length(16), EndOfBody(abyHeader)}))});
    // 0x81 with no headers is the final DISCONNECT, answered with SUCCESS.
    StiScript::QueuePeerRequest({Packet(0x81, {})});
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);
    broker.Run([](ObxEvent1 eEvent) { return eEvent == ObxEvent1::LinkDisconnected; });
    ASSERT_EQ(pObx->Disable(), S_OK);
    broker.Run([](ObxEvent1 eEvent) { return eEvent == ObxEvent1::OBEXDisabled; });

    using E = ObxEvent1;
    // Each finished PUT gives OBEXRead and then OBEXWriteDone once its answer is written. The two
    // progress events come only for the page's two CONTINUE packets, before its OBEXRead.
    const std::vector<ObxEvent1> aeExpected = {
        E::OBEXEnabled,
        E::LinkConnected, E::OBEXConnect, E::OBEXWriteDone,
        E::OBEXRead, E::OBEXWriteDone,
        ObxEvent1Progress(4), ObxEvent1Progress(8), E::OBEXRead, E::OBEXWriteDone,
        E::OBEXRead, E::OBEXWriteDone,
        E::OBEXDisconnect, E::OBEXWriteDone, E::LinkDisconnected,
        E::OBEXDisabled};
    EXPECT_EQ(broker.m_aeEvents, aeExpected);
    EXPECT_EQ(broker.m_nMessages, aeExpected.size());
    // No further broadcast within 100 ms: the count above plus this silence show each event was
    // announced exactly once.
    EXPECT_FALSE(broker.MessageWithin(100)) << "one broadcast per event";
    DWORD dwEvent = 0;
    // The queue is empty once everything has been fetched, so GetEvent gives None rather than a
    // repeated event.
    EXPECT_EQ(pObx->GetEvent(&dwEvent), S_OK);
    EXPECT_EQ(dwEvent, static_cast<DWORD>(ObxEvent1::None));

    ASSERT_EQ(broker.m_aObjects.size(), 3u);
    EXPECT_EQ(broker.m_aObjects[0].strType, "Vellora");
    EXPECT_EQ(broker.m_aObjects[0].abyData, abyHeader);
    EXPECT_EQ(broker.m_aObjects[1].strName, "p1.tif");
    EXPECT_EQ(broker.m_aObjects[1].strType, "image/tiff");
    EXPECT_EQ(broker.m_aObjects[1].abyData, abyPage);
    // The last object sent no Name header, and the page's "p1.tif" must not carry over into it.
    EXPECT_EQ(broker.m_aObjects[2].strName, "") << "nothing of the object before";
    EXPECT_EQ(broker.m_aObjects[2].abyData, abyHeader);

    Bytes abyName = Utf16Be("S1");
    // Utf16Be ends with a two-byte zero terminator; the echoed Name leaves it out.
    abyName.resize(abyName.size() - 2);   // echoed up to its terminator
    // The answer's length is 0x0013 = 19: 3 bytes of opcode and length, 5 for the Length header,
    // and 3 + 8 for the end-of-body header with the broker's 8-byte answer.
    const Bytes abyAnswer = Cat({{0xA0, 0x00, 0x13}, Length(8), EndOfBody(broker.m_abyAnswer)});
    // The CONNECT answer is 0x001E = 30 bytes. That is 7 for opcode, length, version 0x10, flags
    // and the 0x0404 = 1028 packet size, plus 3 + 4 for the echoed Name, plus 3 + 13 for the Who
    // header.
    const std::vector<Bytes> aabyExpected = {
        Cat({{0xA0, 0x00, 0x1E, 0x10, 0x00, 0x04, 0x04}, Header(0x01, abyName), Header(0x4A, Text("PC Vellora SW"))}),
        abyAnswer, CONTINUE, CONTINUE, abyAnswer, abyAnswer, SUCCESS};
    EXPECT_EQ(StiScript::Written(), aabyExpected);
    EXPECT_FALSE(LogHas("Obx1    (7)--GetInitRegistry - g_dwThreadEventTimeout = 10000")) << "defaults are not logged";
}

// States are 1 created, 2 initialised, 3 enabled, built freshly per call by the three fixture
// helpers.
TEST_F(CObx1Test, MethodsRefuseTheStatesTheyDoNotServe)
{
    struct Case {
        const char* pszMethod;
        std::vector<BYTE> abyStates;   // where the method runs
        std::function<HRESULT(IOrvObx1&)> fnCall;
    };
    // The arguments are valid enough that every served call returns exactly S_OK, so an argument
    // check cannot hide a state check.
    BYTE* pbyBuffer = nullptr;
    DWORD dwValue = 0;
    WCHAR awszName[64] = {};
    WCHAR awszType[64] = {};
    DWORD dwNameSize = 64;
    DWORD dwTypeSize = 64;
    OrvObx1DeviceInfo info{};
    const std::string strFile = Root() + "object.bin";
    const std::u16string wstrFile(strFile.begin(), strFile.end());
    const Case aCases[] = {
        {"Cancel", {3}, [](IOrvObx1& o) { return o.Cancel(); }},
        {"Disable", {3}, [](IOrvObx1& o) { return o.Disable(); }},
        {"Enable", {2}, [](IOrvObx1& o) { return o.Enable(); }},
        {"GetCommRate", {3}, [&](IOrvObx1& o) { return o.GetCommRate(&dwValue); }},
        {"GetConnectHeaders", {3},
         [&](IOrvObx1& o) {
             DWORD cbName = sizeof awszName, cbWho = sizeof awszType;
             return o.GetConnectHeaders(awszName, &cbName, awszType, &cbWho);
         }},
        {"GetDeviceInformation", {3}, [&](IOrvObx1& o) { return o.GetDeviceInformation(&info); }},
        {"GetEvent", {2, 3}, [&](IOrvObx1& o) { return o.GetEvent(&dwValue); }},
        {"Initialize", {1}, [](IOrvObx1& o) { return o.Initialize(1, TEST_DEVICE, nullptr, 0, 0); }},
        {"PutConnectHeaders", {3}, [](IOrvObx1& o) { return o.PutConnectHeaders(u"", u"PC Vellora SW"); }},
        {"PutObjectBufferAndHeaders", {3},
         [&](IOrvObx1& o) { return o.PutObjectBufferAndHeaders(nullptr, 0, nullptr, nullptr, &dwValue); }},
        {"PutObjectFileAndHeaders", {3},
         [&](IOrvObx1& o) { return o.PutObjectFileAndHeaders(nullptr, nullptr, nullptr, &dwValue); }},
        {"SetCommRate", {3}, [](IOrvObx1& o) { return o.SetCommRate(57600); }},
        {"SetupObjectBuffer", {3},
         [&](IOrvObx1& o) {
             return o.SetupObjectBuffer(&pbyBuffer, &dwValue, awszName, &dwNameSize, awszType, &dwTypeSize, &dwValue);
         }},
        {"SetupObjectFile", {3},
         [&](IOrvObx1& o) {
             return o.SetupObjectFile(wstrFile.c_str(), awszName, &dwNameSize, awszType, &dwTypeSize, &dwValue);
         }},
        {"WriteUsdTestCommand", {2, 3}, [](IOrvObx1& o) { return o.WriteUsdTestCommand(100); }},
    };
    for (const Case& c : aCases) {
        for (BYTE byState = 1; byState <= 3; ++byState) {
            SCOPED_TRACE(testing::Message() << c.pszMethod << " in state " << int{byState});
            CUniqueComPtr<IOrvObx1> pObx =
                byState == 1 ? Create() : byState == 2 ? CreateInitialized() : CreateEnabled();
            const bool bServes = std::find(c.abyStates.begin(), c.abyStates.end(), byState) != c.abyStates.end();
            // A call in any state the method does not serve must return HR_INVALID_STATE before it
            // looks at its arguments.
            EXPECT_EQ(c.fnCall(*pObx.Get()), bServes ? S_OK : HR_INVALID_STATE);
            if (!bServes) {
                // State refusals log with "--" and the state's number, unlike argument refusals,
                // which use "::".
                EXPECT_TRUE(LogHas(std::string("Obx1    (1)--") + c.pszMethod + " - Invalid State = " +
                                   std::to_string(byState)));
            }
        }
    }
}

// The variables a client registers for the next object; each case spoils one of them.
struct ObjectSetupArgs {
    // The pointers handed to SetupObjectBuffer, or, without the first two, to SetupObjectFile.
    BYTE** ppbyBuffer;
    DWORD* pdwBuffer;
    WCHAR* pwszName;
    DWORD* pdwNameSize;
    WCHAR* pwszType;
    DWORD* pdwTypeSize;
    DWORD* pdwLength;
};

TEST_F(CObx1Test, TheObjectSetupsCheckEveryVariable)
{
    BYTE* pbyBuffer = nullptr;
    DWORD dwValue = 0;
    WCHAR awszName[64] = {};
    WCHAR awszType[64] = {};
    DWORD dwSize = 64;
    // 32 units is one short of the 33 the worker may write, so it is refused like a missing size.
    DWORD dwSmall = 32;   // the worker writes up to 33 units into each text
    struct Case {
        const char* pszName;
        std::function<void(ObjectSetupArgs&)> fnSpoil;
        const char* pszText;   // after "SetupObjectBuffer - " or "SetupObjectFile - "
    };
    const Case aCases[] = {
        {"no Name", [](ObjectSetupArgs& a) { a.pwszName = nullptr; }, "Invalid out_pwszHeaderName"},
        {"no Name size", [](ObjectSetupArgs& a) { a.pdwNameSize = nullptr; }, "Invalid inout_pdwHeaderName"},
        {"a Name of 32 units", [&](ObjectSetupArgs& a) { a.pdwNameSize = &dwSmall; }, "Invalid inout_pdwHeaderName"},
        {"no Type", [](ObjectSetupArgs& a) { a.pwszType = nullptr; }, "Invalid out_pwszHeaderType"},
        {"no Type size", [](ObjectSetupArgs& a) { a.pdwTypeSize = nullptr; }, "Invalid inout_pdwHeaderType"},
        {"a Type of 32 units", [&](ObjectSetupArgs& a) { a.pdwTypeSize = &dwSmall; }, "Invalid inout_pdwHeaderType"},
        {"no object length", [](ObjectSetupArgs& a) { a.pdwLength = nullptr; }, "Invalid out_dwHeaderLen"},
    };
    const Case aBufferCases[] = {
        {"no buffer pointer", [](ObjectSetupArgs& a) { a.ppbyBuffer = nullptr; }, "Invalid inout_ppbyClientBuffer"},
        {"no byte count", [](ObjectSetupArgs& a) { a.pdwBuffer = nullptr; }, "Invalid out_pdwClientBuffer"},
    };
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    const auto Check = [&](const Case& c, bool bBuffer) {
        SCOPED_TRACE(c.pszName);
        // Starts from all-valid arguments, with both sizes sharing dwSize = 64, so each case
        // spoils exactly one.
        ObjectSetupArgs a = {&pbyBuffer, &dwValue, awszName, &dwSize, awszType, &dwSize, &dwValue};
        c.fnSpoil(a);
        if (bBuffer) {
            EXPECT_EQ(pObx->SetupObjectBuffer(a.ppbyBuffer, a.pdwBuffer, a.pwszName, a.pdwNameSize, a.pwszType,
                                              a.pdwTypeSize, a.pdwLength),
                      E_INVALIDARG);
            EXPECT_TRUE(LogHas(std::string("Obx1    (1)::SetupObjectBuffer - ") + c.pszText));
        } else {
            EXPECT_EQ(pObx->SetupObjectFile(u"object.bin", a.pwszName, a.pdwNameSize, a.pwszType, a.pdwTypeSize,
                                            a.pdwLength),
                      E_INVALIDARG);
            EXPECT_TRUE(LogHas(std::string("Obx1    (1)::SetupObjectFile - ") + c.pszText));
        }
    };
    // Buffer-only cases go to SetupObjectBuffer alone; the shared cases are checked against both
    // methods with the same texts.
    for (const Case& c : aBufferCases)
        Check(c, true);
    for (const Case& c : aCases) {
        Check(c, true);
        Check(c, false);
    }

    EXPECT_EQ(pObx->SetupObjectFile(nullptr, awszName, &dwSize, awszType, &dwSize, &dwValue), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Obx1    (1)::SetupObjectFile - Invalid in_pcwszFileName"));
    // A lone high surrogate passes the argument checks but fails later, with ORVERR1_HR_FAILED and
    // the general "Failed" text instead of E_INVALIDARG.
    const WCHAR awszUnpaired[] = {0xD800, 0};
    EXPECT_EQ(pObx->SetupObjectFile(awszUnpaired, awszName, &dwSize, awszType, &dwSize, &dwValue), ORVERR1_HR_FAILED);
    EXPECT_TRUE(LogHas("Obx1    (1)::SetupObjectFile - Failed"));
}

TEST_F(CObx1Test, TheOtherMethodsCheckTheirArgumentsWithTheirOwnTexts)
{
    DWORD dwSize = 64;
    WCHAR awszText[64] = {};
    BYTE* const pbyForeign = new BYTE[1];
    // 257 bytes, one over the 256 the answer body may take.
    const BYTE abyBody[257] = {};
    struct Case {
        const char* pszName;
        std::function<HRESULT(IOrvObx1&)> fnCall;
        const char* pszLog;
    };
    const Case aCases[] = {
        {"no rate", [](IOrvObx1& o) { return o.GetCommRate(nullptr); },
         "Obx1    (1)::GetCommRate - Invalid inout_pdwCommRate"},
        {"no event", [](IOrvObx1& o) { return o.GetEvent(nullptr); }, "Obx1    (1)::GetEvent - Invalid out_pdwEvent"},
        {"no record", [](IOrvObx1& o) { return o.GetDeviceInformation(nullptr); },
         "Obx1    (1)::GetDeviceInformation - Invalid out_porvobx1deviceinfo"},
        {"no Name size to fill", [&](IOrvObx1& o) { return o.GetConnectHeaders(awszText, nullptr, awszText, &dwSize); },
         "Obx1    (1)::GetConnectHeaders - Invalid inout_pdwHeaderName"},
        {"a buffer the server did not hand out", [&](IOrvObx1& o) { return o.DeleteClientBuffer(pbyForeign); },
         "Obx1    (1)::DeleteClientBuffer - Invalid inout_pbyClientBuffer"},
        {"no buffer", [](IOrvObx1& o) { return o.DeleteClientBuffer(nullptr); },
         "Obx1    (1)::DeleteClientBuffer - Invalid inout_pbyClientBuffer"},
        {"no Name to answer with", [](IOrvObx1& o) { return o.PutConnectHeaders(nullptr, u"PC Vellora SW"); },
         "Obx1    (1)::PutConnectHeaders - Invalid in_pcwszHeaderName"},
        {"an answer body over 256 bytes",
         [&](IOrvObx1& o) { return o.PutObjectBufferAndHeaders(abyBody, sizeof abyBody, nullptr, nullptr, nullptr); },
         "Obx1    (1)::PutObjectBufferAndHeaders - Invalid in_dwClientBuffer"},
    };
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.fnCall(*pObx.Get()), E_INVALIDARG);
        EXPECT_TRUE(LogHas(c.pszLog));
    }
    delete[] pbyForeign;
    // No refused call may write anything to the transport.
    EXPECT_TRUE(StiScript::Written().empty()) << "nothing was answered";
}

TEST_F(CObx1Test, InitializeChecksTheDeviceNameAndKeepsTheStateOnFailure)
{
    // The longest name the server takes, of a device whose entry exists.
    const std::string strLongestEntry = "0000\\" + std::string(248, 'x');
    StiTestWriteDevice(strLongestEntry, "ttyS0");
    const std::u16string wstrLongest = u"Image\\0000\\" + std::u16string(248, u'x');
    const std::u16string wstrTooLong = wstrLongest + u'x';
    ASSERT_EQ(wstrLongest.size(), 259u);
    struct Case {
        const char* pszName;
        const WCHAR* pwszDevice;
        HRESULT hr;
        const char* pszLog;
    };
    const Case aCases[] = {
        {"no device", nullptr, E_INVALIDARG, "Obx1    (1)::Initialize - Invalid in_pwszDeviceName"},
        {"260 characters", wstrTooLong.c_str(), E_INVALIDARG,
         "Obx1    (1)::Initialize - Invalid in_pcwszDeviceName Length"},
        {"259 characters", wstrLongest.c_str(), S_OK, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CUniqueComPtr<IOrvObx1> pObx = Create();
        EXPECT_EQ(pObx->Initialize(1, c.pwszDevice, nullptr, 0, 0), c.hr);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog));
        }
        // Enable shows whether Initialize changed the state: after a refusal the object is still
        // only created.
        EXPECT_EQ(pObx->Enable(), SUCCEEDED(c.hr) ? S_OK : HR_INVALID_STATE);
    }
}

TEST_F(CObx1Test, InitializeReadsTheWorkersTimeoutsAndFailsAtOnceForAnUnknownDevice)
{
    SetServerValue("ObxThreadEventTimeout", 3000);
    // Set in mixed case to prove the server finds the value whatever its case.
    SetServerValue("obxTHREADmutexTIMEOUT", 4000);   // names match without regard to case
    CUniqueComPtr<IOrvObx1> pObx = Create();
    // Device 0099 has no entry, so the worker fails at its start and BeginThread's wait ends with
    // the worker's end instead of waiting out the timeout.
    EXPECT_EQ(pObx->Initialize(1, u"Image\\0099", nullptr, 0, 0), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("Obx1    (1)::BeginThread - WaitForSingleObject Failed = 1"))
        << "the start ended with the worker's end, not with its time-out (258)";
    EXPECT_TRUE(LogHas("Obx1    (1)--GetInitRegistry - g_dwThreadEventTimeout = 3000"));
    EXPECT_TRUE(LogHas("Obx1    (1)--GetInitRegistry - g_dwThreadMutexTimeout = 4000"));
    EXPECT_TRUE(LogHas("Obx1    (1)::Initialize - BeginThread Failed = 80041000h"));
    EXPECT_EQ(pObx->Enable(), HR_INVALID_STATE) << "still created";
    DWORD dwEvent = 0;
    // The failed Initialize leaves state 1, which GetEvent does not serve either.
    EXPECT_EQ(pObx->GetEvent(&dwEvent), HR_INVALID_STATE);
}

TEST_F(CObx1Test, GetConnectHeadersReportsTheSizesAndCopiesOnlyWhatFits)
{
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    ASSERT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXEnabled);
    // The Name "Vellora" is 7 UTF-16 units plus terminator, 16 bytes as sent. The Who "KESTA" is 5
    // bytes, reported as 10 bytes of WCHAR.
    StiScript::QueueBlock(Connect(Cat({Header(0x01, Utf16Be("Vellora")), Header(0x4A, Text("KESTA"))})));
    ASSERT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXConnect);

    WCHAR awszName[130] = {};
    WCHAR awszWho[130] = {};
    DWORD cbName = 0;
    DWORD cbWho = 0;
    EXPECT_EQ(pObx->GetConnectHeaders(nullptr, &cbName, nullptr, &cbWho), S_OK) << "a size query";
    EXPECT_EQ(cbName, 16u);
    EXPECT_EQ(cbWho, 10u);

    cbName = 260;
    cbWho = 260;
    ASSERT_EQ(pObx->GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), S_OK);
    EXPECT_EQ(cbName, 16u);
    EXPECT_EQ(cbWho, 10u);
    // The Name is copied byte for byte as sent, big-endian, without conversion.
    EXPECT_EQ(std::memcmp(awszName, Utf16Be("Vellora").data(), 16), 0) << "the bytes as sent";
    EXPECT_EQ(std::u16string(awszWho), u"KESTA");

    struct Case {
        const char* pszName;
        DWORD cbName, cbWho;
        const char* pszLog;
    };
    // Each size must leave 2 bytes for the terminator: Name 16 needs 18, Who 10 needs 12.
    const Case aCases[] = {
        {"no room for the Name's terminator", 16, 12, "Obx1    (1)::GetConnectHeaders - Invalid *inout_pdwHeaderName"},
        {"no room for the Who's terminator", 18, 10, "Obx1    (1)::GetConnectHeaders - Invalid *inout_pdwHeaderWho"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::fill(std::begin(awszName), std::end(awszName), 0x5555);
        cbName = c.cbName;
        cbWho = c.cbWho;
        EXPECT_EQ(pObx->GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), E_INVALIDARG);
        EXPECT_TRUE(LogHas(c.pszLog));
        // On refusal both sizes are reset to 0 and neither buffer is touched.
        EXPECT_EQ(cbName, 0u);
        EXPECT_EQ(cbWho, 0u);
        EXPECT_EQ(awszName[0], 0x5555) << "nothing copied";
    }

    // A Name of odd length takes a zero-filled last unit and the terminator: 63 bytes need 66.
    StiScript::QueueBlock(Connect(Header(0x01, Pattern(63))));
    ASSERT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXConnect);
    // 63 bytes round up to 32 units (64 bytes), plus a 2-byte terminator gives 66. So 64 is
    // refused, and unit 32 is the terminator.
    cbName = 64;
    cbWho = 2;
    EXPECT_EQ(pObx->GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), E_INVALIDARG);
    cbName = 66;
    cbWho = 2;
    EXPECT_EQ(pObx->GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), S_OK);
    EXPECT_EQ(cbName, 63u);
    EXPECT_EQ(awszName[32], 0);
}

// The real emulation reports the entry's port and no hardware configuration, which the server
// takes for a serial link.
TEST_F(CObx1Test, GetDeviceInformationComesFromTheDeviceEntry)
{
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    OrvObx1DeviceInfo info{};
    ASSERT_EQ(pObx->GetDeviceInformation(&info), S_OK);
    EXPECT_EQ(std::u16string(info.wszDeviceInternalName), TEST_DEVICE);
    EXPECT_EQ(std::u16string(info.wszPortName), u"ttyS0");
    // The emulation reports 0, which the server replaces with 1 and logs as unknown.
    EXPECT_EQ(info.dwHardwareConfiguration, 1u);
    EXPECT_TRUE(LogHas("Obx1    (1)::GetDeviceInformation - Unknown dwHardwareConfiguration = 0"));
}

TEST_F(CObx1Test, CommandsReachTheTransportAndItsRefusalsAreTheirResults)
{
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    DWORD dwRate = 0;
    EXPECT_EQ(pObx->GetCommRate(&dwRate), S_OK);
    // 115200 is what the emulation answers for the rate.
    EXPECT_EQ(dwRate, 115200u);
    EXPECT_EQ(pObx->SetCommRate(57600), S_OK);
    EXPECT_EQ(pObx->WriteUsdTestCommand(21), S_OK);
    const std::string strCalls = StiScript::Calls();
    // A command block is two little-endian DWORDs. Here code 5 is the rate command, and 0xE100 =
    // 57600 is the rate.
    EXPECT_NE(strCalls.find("RawWriteCommand(05 00 00 00 00 E1 00 00)"), std::string::npos) << strCalls;
    // Code 0x15 = 21 is the test command, with no value.
    EXPECT_NE(strCalls.find("RawWriteCommand(15 00 00 00 00 00 00 00)"), std::string::npos) << strCalls;

    // Disable leaves the object initialised even when the transport refuses it.
    StiScript::SetResult("Command 13", E_FAIL);
    EXPECT_EQ(pObx->Disable(), E_FAIL);
    EXPECT_EQ(pObx->GetCommRate(&dwRate), HR_INVALID_STATE);
    StiScript::SetResult("Command 13", S_OK);

    // An Enable whose transport cannot tell its largest block stops the transport again.
    StiScript::SetResult("Command 2", E_FAIL);
    const size_t cchCallsBefore = StiScript::Calls().size();
    EXPECT_EQ(pObx->Enable(), E_FAIL);
    const std::string strEnableCalls = StiScript::Calls().substr(cchCallsBefore);
    // Each find starts where the previous one matched, so this proves the order: enable (0x0A),
    // then the largest block (0x02), then disable (0x0D).
    const size_t iEnable = strEnableCalls.find("RawWriteCommand(0A 00 00 00 00 00 00 00)");
    const size_t iMaxOutBuf = strEnableCalls.find("RawWriteCommand(02 00 00 00 00 00 00 00)", iEnable);
    EXPECT_NE(strEnableCalls.find("RawWriteCommand(0D 00 00 00 00 00 00 00)", iMaxOutBuf), std::string::npos)
        << strEnableCalls;
    EXPECT_EQ(pObx->GetCommRate(&dwRate), HR_INVALID_STATE);
    StiScript::SetResult("Command 2", S_OK);
    // With command 2 restored, Enable succeeds again from the initialised state.
    EXPECT_EQ(pObx->Enable(), S_OK);
}

TEST_F(CObx1Test, AFailedWorkerLeavesOBEXFailedAndCommandsFailAfterIt)
{
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    ASSERT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXEnabled);
    // An event the emulation reports with value 0 ends the worker, which posts OBEXFailed.
    StiScript::QueueEvents({0});
    EXPECT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXFailed);
    // With the worker gone, even state changes fail with ORVERR1_HR_NOT_INITIALIZED rather than a
    // state refusal.
    EXPECT_EQ(pObx->Disable(), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_EQ(pObx->Enable(), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_EQ(pObx->WriteUsdTestCommand(100), ORVERR1_HR_NOT_INITIALIZED);
}

TEST_F(CObx1Test, ReleasingDuringASessionEndsTheWorkerWithAWarning)
{
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    StiScript::QueueBlock(Connect());
    ASSERT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXEnabled);
    ASSERT_EQ(NextEvent(*pObx.Get()), ObxEvent1::OBEXConnect);
    // Dropping the last reference mid-session must stop the worker, which logs that it was aborted
    // during an open session.
    pObx.Reset();
    EXPECT_TRUE(LogHas("Obx_Thread--Obx1ThreadProc - Aborted During Open Session"));
    // No emulation object remains, so the worker released the device as it ended.
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the worker ended with the object";
}
