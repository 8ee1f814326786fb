// The serial transport server Orv3001.so as the generic driver creates it: what its registration
// writes, its instance number, the commands and data calls it hands to the serial link, and the
// link's one-object-at-a-time life. The port is a pseudo-terminal nobody answers on.
#include "transport/tests/UsdTestSupport.h"

#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include "common/LogClient.h"
#include "transport/UsdCommandBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

ORV_LOG_MODULE_TEXT("SERIALTESTS");

namespace {

constexpr const char16_t* PORT = u"ttyOrvUsd";
constexpr HRESULT HR_API_FAILED = static_cast<HRESULT>(0x80041000);
constexpr HRESULT HR_REFUSED = static_cast<HRESULT>(0x80041001);
constexpr HRESULT HR_INVALID_STATE = static_cast<HRESULT>(0x80041003);

class UsdSerialTest : public CUsdTest {
protected:
    void SetUp() override
    {
        CUsdTest::SetUp();
        m_pPty = std::make_unique<COrvPty>("ttyOrvUsd");
    }

    std::unique_ptr<COrvPty> m_pPty;
};

// A server object pre-initialised with the number and the port, not yet initialised.
struct PreInitialized {
    CUniqueComPtr<IStiUSD> pUsd;
    CUniqueComPtr<IOrv9001> pOrv9001;

    PreInitialized(const CLSID& clsid, DWORD dwInstance)
    {
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IStiUSD, pUsd.Receive()), S_OK);
        EXPECT_EQ(pUsd->QueryInterface(IID_IOrv9001, pOrv9001.Receive()), S_OK);
        EXPECT_EQ(pOrv9001->PreInitialize(dwInstance, PORT), S_OK);
    }
};

// Runs fnBody on a thread of its own with COM started, as another client of the process would.
template <class F>
void OnAnotherThread(F&& fnBody)
{
    std::thread([&] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        fnBody();
        CoUninitialize();
    }).join();
}

} // namespace

TEST_F(UsdSerialTest, EachServerRegistersItsClassAndItsSettings)
{
    struct Value { const char* pszName; DWORD dwData; };
    struct Case {
        const char* pszModule;
        const char* pszClass;
        const char* pszName;
        const char* pszKey;
        std::vector<Value> aValues;
    };
    const Case aCases[] = {
        {"Orv3001.so", "{6E2A9113-7D31-11D0-9C55-02A1B3C4D5E6}", "Orv3001 Serial USD Server", "Orv3001.dll",
         {{"ComThreadEventTimeout", 10000}, {"ComThreadMutexTimeout", 10000}, {"DisableTimers", 0}, {"ZazodTesting", 0},
          {"Reference", 1}}},
        {"Orv2001.so", "{6E2A9112-7D31-11D0-9C55-02A1B3C4D5E6}", "Orv2001 InfraRed USD Server", "Orv2001.dll",
         {{"PollPeriod", 3000}, {"DisableDelay", 1500}, {"Reference", 1}}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszModule);
        RegisterServer(c.pszModule);   // over what the fixture shortened
        const std::string strClassKey = std::string("CLSID\\") + c.pszClass;
        EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, strClassKey, nullptr), c.pszName);
        EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, strClassKey + "\\InProcServer32", nullptr),
                  DeliverablesFolder() + c.pszModule);
        EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, strClassKey + "\\InProcServer32", "ThreadingModel"), "Both");
        const std::string strServerKey = std::string("SOFTWARE\\Orvane\\Vellora\\Shared\\") + c.pszKey;
        for (const Value& value : c.aValues)
            EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, strServerKey, value.pszName), value.dwData) << value.pszName;
    }
}

// The serial object draws its number when it is made and keeps it when the driver gives none;
// the infrared object has none of its own.
TEST_F(UsdSerialTest, TheSerialObjectKeepsTheNumberItDrewWhenGivenNone)
{
    struct Case { const char* pszName; const CLSID* pclsid; DWORD dwGiven; const char* pszLogName; };
    const Case aCases[] = {
        {"the first serial object draws 1", &CLSID_Orv3001, 0, "Usd     (1)"},
        {"the second, alive beside it, 2", &CLSID_Orv3001, 0, "Usd     (2)"},
        {"a number given wins", &CLSID_Orv3001, 9, "Usd     (9)"},
        {"an infrared object takes what it is given", &CLSID_Orv2001, 0, "Usd     (0)"},
    };
    std::vector<PreInitialized> aObjects;
    aObjects.reserve(std::size(aCases));
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        aObjects.emplace_back(*c.pclsid, c.dwGiven);
        EXPECT_EQ(aObjects.back().pUsd->DeviceReset(), S_OK);
        EXPECT_TRUE(LogHas(std::string(c.pszLogName) + "::DeviceReset - Not Implmented But Returns Success"));
    }
}

TEST_F(UsdSerialTest, CommandsAndDataGoToTheSerialLink)
{
    CUsdClient client(CLSID_Orv3001, PORT);
    struct Case { const char* pszName; DWORD dwCode; DWORD dwValue; HRESULT hr; DWORD dwAnswer; };
    const Case aBeforeEnable[] = {
        {"the largest block before a connection", UsdCmdGetMaxOutBuf, 0, S_OK, 1024},
        {"the rate offered", UsdCmdGetCommRate, 0, S_OK, 115200},
        {"a rate is set only while enabled", UsdCmdSetCommRate, 57600, HR_INVALID_STATE, 57600},
        {"nothing to disable", UsdCmdDisable, 0, HR_INVALID_STATE, 0},
    };
    const Case aEnabled[] = {
        {"a rate the link offers", UsdCmdSetCommRate, 57600, S_OK, 57600},
        {"offered from now on", UsdCmdGetCommRate, 0, S_OK, 57600},
        {"a rate it does not know", UsdCmdSetCommRate, 4800, E_UNEXPECTED, 4800},
        {"enabled already", UsdCmdEnable, 0, HR_INVALID_STATE, 0},
    };
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.pszName);
        DWORD dwAnswer = 0;
        EXPECT_EQ(client.Command(c.dwCode, c.dwValue, &dwAnswer), c.hr);
        EXPECT_EQ(dwAnswer, c.dwAnswer);
    };
    for (const Case& c : aBeforeEnable)
        run(c);
    EXPECT_TRUE(LogHas("Usd     (7)::RawWriteCommand - Failed = 80041003h"));

    ASSERT_EQ(client.Enable(), S_OK);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Enabled);
    for (const Case& c : aEnabled)
        run(c);

    // Nothing received, and a block larger than the link takes: both refused by the link.
    DWORD cbRead = 0;
    EXPECT_EQ(client.Usd()->RawReadData(nullptr, &cbRead, nullptr), HR_REFUSED);
    EXPECT_TRUE(LogHas("Usd     (7)::RawReadData - Failed = 80041001h"));
    EXPECT_EQ(client.Write(Bytes(1025, 0x55)), HR_REFUSED);
    EXPECT_TRUE(LogHas("Usd     (7)::RawWriteData - Failed = 80041001h"));

    EXPECT_EQ(client.Disable(), S_OK);
    EXPECT_EQ(client.EventsUntil(UsdEvent1Disabled), std::vector<UsdEvent1>{UsdEvent1Disabled});
}

// One serial object of the process holds the link; released while enabled, it leaves the port,
// its in-use mark and the link free for the next one, which another thread may make.
TEST_F(UsdSerialTest, TheLinkServesOneObjectAndIsFreedWithIt)
{
    const size_t nThreads = Threads();
    auto pFirst = std::make_unique<CUsdClient>(CLSID_Orv3001, PORT);
    ASSERT_EQ(pFirst->Enable(), S_OK);
    ASSERT_EQ(pFirst->NextEvent(), UsdEvent1Enabled);

    OnAnotherThread([] {
        PreInitialized second(CLSID_Orv3001, 5);
        EXPECT_EQ(second.pUsd->Initialize(nullptr, STI_VERSION, nullptr), HR_API_FAILED);
    });
    EXPECT_TRUE(LogHas("Hdlc1   (7)--Hdlc1Init - Already Initialized - Failed"));
    EXPECT_TRUE(LogHas("Usd     (5)::Initialize - Hdlc1Init Failed = 80041000h"));

    pFirst.reset();
    OnAnotherThread([] {
        CUsdClient next(CLSID_Orv3001, PORT);
        EXPECT_EQ(next.Enable(), S_OK) << "the port and its mutex are free";
        EXPECT_EQ(next.NextEvent(), UsdEvent1Enabled);
    });
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ThreadsBackTo(nThreads)) << "no port thread left";
}
