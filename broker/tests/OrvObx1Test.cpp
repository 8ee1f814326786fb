/*
 * Tests the broker's COrvObx1 wrapper against the real OBEX server module, whose still-image side
 * runs on StiScript. Each SetUp resets the script, loads the module only long enough to call its
 * DllRegisterServer, and starts COM as the broker does. Each TearDown lets COM free unused
 * libraries and then checks that the module is no longer mapped, which holds only if every server
 * object was released; it then undoes the COM start. Results are checked directly and the
 * wrapper's log lines are checked through LogHas.
 */
#include "broker/OrvObx1.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>

#include "LoggedTest.h"
#include "StiScript.h"
#include "common/HelpCo.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>

ORV_LOG_MODULE_TEXT("OBXCLITESTS");

namespace {

using PFNDLLENTRY = HRESULT (*)() noexcept;

// The copy of the server beside the tests' still-image emulation.
std::string ServerPath()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + "OrvObx1.so";
}

bool IsServerMapped()
{
    // RTLD_NOLOAD only finds a module already mapped and never loads one; the handle it returns
    // holds a reference, so it is closed at once.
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
        const HMODULE hServer = LoadLibrary(ServerPath().c_str());
        ASSERT_NE(hServer, nullptr);
        // Registers the server's class for the module at ServerPath, and the module is freed right
        // after, so any mapping TearDown finds comes from objects the test created.
        EXPECT_EQ(reinterpret_cast<PFNDLLENTRY>(GetProcAddress(hServer, "DllRegisterServer"))(), S_OK);
        FreeLibrary(hServer);
        // The broker's own start of COM, which no wrapper may undo.
        ASSERT_EQ(HelpCoInitialize(), S_OK);
    }

    void TearDown() override
    {
        // Unloads the server only once it has no objects alive, so an object left unreleased keeps
        // it mapped and fails the next check.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(IsServerMapped()) << "every server object was released";
        EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK) << "the broker's start of COM was kept";
        CLoggedTest::TearDown();
    }
};

} // namespace

TEST_F(COrvObx1Test, BeforeCreateInstanceEveryForwarderFailsWithoutTouchingAServer)
{
    DWORD dwValue = 0;
    struct Case {
        const char* pszMethod;
        std::function<HRESULT(COrvObx1&)> fnCall;
    };
    // Every forwarding method, with arguments the calls are expected never to reach: with no
    // server created, each must fail with ORVERR1_HR_NOT_INITIALIZED and log its own name, and no
    // server may be loaded.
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
        EXPECT_EQ(c.fnCall(wrapper), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(LogHas(std::string("COrvObx1::") + c.pszMethod + " - Not Initialized - Failed"));
    }
    EXPECT_EQ(wrapper.QueryInterface(), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_TRUE(LogHas("COrvObx1::QueryInterface - Not Initialized - Failed"));
    // With no server, AddRef answers a count of 0 rather than an error.
    EXPECT_EQ(wrapper.AddRef(), 0u);
    EXPECT_TRUE(LogHas("COrvObx1::AddRef - Not Initialized - Failed"));
    EXPECT_FALSE(IsServerMapped()) << "no server was loaded";
}

TEST_F(COrvObx1Test, ForwardsToTheServerItCreatedAndPassesItsFailuresOn)
{
    // Held on the heap so the wrapper can be destroyed in mid-test and the server object's end
    // checked afterwards.
    auto pWrapper = std::make_unique<COrvObx1>();
    COrvObx1& wrapper = *pWrapper;
    ASSERT_EQ(wrapper.MySetLogLocking(1), S_OK);
    ASSERT_EQ(wrapper.CreateInstance(), S_OK);
    // Created but not yet initialised, the server refuses Enable itself, and the wrapper passes
    // that result on and logs it.
    EXPECT_EQ(wrapper.Enable(), ORVERR1_HR_INVALID_STATE) << "the server's own answer";
    EXPECT_TRUE(LogHas("COrvObx1::Enable - Failure 80041003h [Code = 4099]"));

    ASSERT_EQ(wrapper.Initialize(3, u"Image\\0000", nullptr, 0, 0), S_OK);
    // A second CreateInstance is refused; the Enable that follows succeeds, which shows that the
    // first server, already initialised, still serves.
    EXPECT_EQ(wrapper.CreateInstance(), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    ASSERT_EQ(wrapper.Enable(), S_OK) << "the first server, initialised, was kept";
    DWORD dwRate = 0;
    EXPECT_EQ(wrapper.GetCommRate(&dwRate), S_OK);
    EXPECT_EQ(dwRate, 115200u);
    DWORD dwEvent = 0;
    EXPECT_EQ(wrapper.GetEvent(&dwEvent), S_OK);
    EXPECT_EQ(wrapper.Disable(), S_OK);
    // The wrapper held a single reference, and after releasing it the wrapper behaves as if it had
    // never created a server; the second Release is refused and logged.
    EXPECT_EQ(wrapper.Release(), 0u);
    EXPECT_EQ(wrapper.Enable(), ORVERR1_HR_NOT_INITIALIZED) << "the interface went with the last reference";
    EXPECT_EQ(wrapper.Release(), 0u);
    EXPECT_TRUE(LogHas("COrvObx1::Release - Not Initialized - Failed"));
    pWrapper.reset();
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the server object went with the wrapper";
    // The destructor logs a leftover reference count only when references remain, and none do
    // here.
    EXPECT_FALSE(LogHas("COrvObx1::~COrvObx1 - Invalid Non-Zero OrvObx1 Reference Count = 1"));
}

TEST_F(COrvObx1Test, DeletingTheWrapperReleasesWhatItStillHolds)
{
    {
        // Leaves scope holding two references, the one from CreateInstance plus the AddRef; the
        // destructor logs that count and releases both, which TearDown's unmapped check confirms.
        COrvObx1 wrapper;
        ASSERT_EQ(wrapper.CreateInstance(), S_OK);
        EXPECT_EQ(wrapper.AddRef(), 2u);
    }
    EXPECT_TRUE(LogHas("COrvObx1::~COrvObx1 - Invalid Non-Zero OrvObx1 Reference Count = 2"));
    // TearDown: the server is unloaded, so both references were released.
}

TEST_F(COrvObx1Test, LogLockingTakesOnlyZeroOrOne)
{
    COrvObx1 wrapper;
    EXPECT_EQ(wrapper.MySetLogLocking(0), S_OK);
    EXPECT_EQ(wrapper.MySetLogLocking(1), S_OK);
    // Any value other than 0 or 1 is rejected with E_INVALIDARG and logged.
    EXPECT_EQ(wrapper.MySetLogLocking(2), E_INVALIDARG);
    EXPECT_TRUE(LogHas("COrvObx1::MySetLogLocking - Invalid in_bLogLocking"));
}
