// The transport server object, through the infrared server Orv2001.so as the generic driver
// creates it: its interfaces, its still-image answers, the command blocks and the class factory.
#include "UsdTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Overlapped.h>

#include "transport/UsdClsid.h"
#include "transport/UsdCommandBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The HRESULT the object returns for a call made before it was prepared, as Initialize does before
// PreInitialize.
constexpr HRESULT HR_NOT_INITIALIZED = static_cast<HRESULT>(0x80070015);

using UsdTest = CUsdTest;

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
// returning void. A failure is noted and the test goes on.
CUniqueComPtr<IStiUSD> NewUsd()
{
    CUniqueComPtr<IStiUSD> pUsd;
    EXPECT_EQ(CoCreateInstance(CLSID_Orv2001, nullptr, CLSCTX_INPROC_SERVER, IID_IStiUSD, pUsd.Receive()), S_OK);
    return pUsd;
}

// Queries the same object for IOrv9001. Like NewUsd, it notes a failure without stopping the test.
CUniqueComPtr<IOrv9001> Orv9001Of(IStiUSD* pUsd)
{
    CUniqueComPtr<IOrv9001> pOrv9001;
    EXPECT_EQ(pUsd->QueryInterface(IID_IOrv9001, pOrv9001.Receive()), S_OK);
    return pOrv9001;
}

} // namespace

TEST_F(UsdTest, BothInterfacesAreOneObject)
{
    const CUniqueComPtr<IStiUSD> pUsd = NewUsd();
    const CUniqueComPtr<IOrv9001> pOrv9001 = Orv9001Of(pUsd.Get());
    CUniqueComPtr<IStiUSD> pBack;
    EXPECT_EQ(pOrv9001->QueryInterface(IID_IStiUSD, pBack.Receive()), S_OK);
    // COM identity: the IStiUSD pointer got back through IOrv9001 must be the very pointer NewUsd
    // returned.
    EXPECT_EQ(pBack.Get(), pUsd.Get());
    CUniqueComPtr<IUnknown> pUnknown;
    EXPECT_EQ(pOrv9001->QueryInterface(IID_IUnknown, pUnknown.Receive()), S_OK);
    // Both are compared as void* because the interface types differ. Equal addresses show that
    // IUnknown is served from the IStiUSD part.
    EXPECT_EQ(static_cast<void*>(pUnknown.Get()), static_cast<void*>(pUsd.Get())) << "IUnknown is IStiUSD";

    CUniqueComPtr<IUnknown> pNone;
    // An interface the object does not offer is refused, and the out pointer is left null.
    EXPECT_EQ(pUsd->QueryInterface(IID_IStiDevice, pNone.Receive()), E_NOINTERFACE);
    EXPECT_EQ(pNone.Get(), nullptr);
    // A null out pointer gets E_NOINTERFACE and a log line, not a write through it.
    EXPECT_EQ(pUsd->QueryInterface(IID_IStiUSD, nullptr), E_NOINTERFACE);
    EXPECT_TRUE(LogHas("Usd     (0)::QueryInterface - Invalid ppvObject"));
}

TEST_F(UsdTest, TheFactoryRefusesAggregationAndForeignInterfaces)
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // Loads the server library itself so that its DllGetClassObject can be called directly,
    // outside CoCreateInstance.
    const HMODULE hServer = LoadLibrary((strFolder + "Orv2001.so").c_str());
    ASSERT_NE(hServer, nullptr);
    using PFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**) noexcept;
    const auto pfnGetClassObject = reinterpret_cast<PFNGETCLASSOBJECT>(GetProcAddress(hServer, "DllGetClassObject"));
    ASSERT_NE(pfnGetClassObject, nullptr);
    {
        CUniqueComPtr<IClassFactory> pFactory;
        ASSERT_EQ(pfnGetClassObject(CLSID_Orv2001, IID_IClassFactory, pFactory.Receive()), S_OK);
        // Any live IUnknown serves as the outer object. The factory must refuse aggregation
        // whatever interface is asked for.
        const CUniqueComPtr<IStiUSD> pOuter = NewUsd();
        struct Case { const char* pszName; IUnknown* pOuter; const IID* piid; HRESULT hr; const char* pszLog; };
        const Case aCases[] = {
            {"an outer object", pOuter.Get(), &IID_IUnknown, CLASS_E_NOAGGREGATION,
             "UsdCF   ::CreateInstance - Aggregation Not Allowed - Failed"},
            {"the still-image device's interface", nullptr, &IID_IStiDevice, E_NOINTERFACE,
             "UsdCF   ::CreateInstance - Invalid riid"},
            {"IOrv9001", nullptr, &IID_IOrv9001, S_OK, nullptr},
        };
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            CUniqueComPtr<IUnknown> pObject;
            EXPECT_EQ(pFactory->CreateInstance(c.pOuter, *c.piid, pObject.Receive()), c.hr);
            // An object comes back exactly when the call succeeds, so each refusal must leave the
            // out pointer null.
            EXPECT_EQ(pObject.Get() != nullptr, SUCCEEDED(c.hr));
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(LogHas(c.pszLog));
            }
        }
    }
    // The inner block closed first, so the factory was released while its library was still
    // loaded.
    FreeLibrary(hServer);
}

TEST_F(UsdTest, InitializeNeedsPreInitializeAndTakesItsNumberAndName)
{
    const CUniqueComPtr<IStiUSD> pUsd = NewUsd();
    const CUniqueComPtr<IOrv9001> pOrv9001 = Orv9001Of(pUsd.Get());
    // Initialize before PreInitialize fails and is logged with log number 0, since no number has
    // been given yet.
    EXPECT_EQ(pUsd->Initialize(nullptr, STI_VERSION, nullptr), HR_NOT_INITIALIZED);
    EXPECT_TRUE(LogHas("Usd     (0)::Initialize - Not PreInitialized - Failed"));

    // 260 characters are refused, while 259 fit on the next line, so the name's limit lies between
    // the two.
    const std::u16string wstrTooLong(260, u'I');
    EXPECT_EQ(pOrv9001->PreInitialize(4, wstrTooLong.c_str()), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Usd     (0)::PreInitialize - Invalid in_pcwszDeviceName"));
    EXPECT_EQ(pOrv9001->PreInitialize(4, std::u16string(259, u'I').c_str()), S_OK) << "259 characters fit";
    // The 259-character call already set number 4, so this second call is logged as a re-entry
    // under that number.
    EXPECT_EQ(pOrv9001->PreInitialize(4, u"IR"), S_OK);
    EXPECT_TRUE(LogHas("Usd     (4)::PreInitialize - Allowing Unexpected Re-entry")) << "the new log name";

    // A requested version of 3 is not refused: the mismatch with the object's version 2 is only
    // logged as a warning.
    EXPECT_EQ(pUsd->Initialize(nullptr, 3, nullptr), S_OK);
    EXPECT_TRUE(LogHas("Usd     (4)::UsdInitialize - Warning Requested Version 3 <> Usd Version 2"));
    // Calling Initialize a second time also succeeds, logged as a re-entry.
    EXPECT_EQ(pUsd->Initialize(nullptr, STI_VERSION, nullptr), S_OK);
    EXPECT_TRUE(LogHas("Usd     (4)::Initialize - Allowing Unexpected Re-entry"));
}

TEST_F(UsdTest, StillImageAnswersAreTheFixedOnes)
{
    CUsdClient client;
    IStiUSD* const pUsd = client.Usd();

    STI_USD_CAPS caps = {};
    // The capabilities are fixed: version 2 and generic capabilities 1.
    EXPECT_EQ(pUsd->GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps.dwVersion, 2u);
    EXPECT_EQ(caps.dwGenericCaps, 1u);

    struct StatusCase { DWORD dwMask; DWORD dwOnline; DWORD dwPolling; };
    // Masks 1 and 3 include the online bit and get 64, while masks 0 and 2 get 0. Every case
    // expects zero hardware and event-handling states and a zero polling interval, whatever the
    // mask asked for.
    for (const StatusCase& c : {StatusCase{0, 0, 0}, StatusCase{1, 64, 0}, StatusCase{2, 0, 0}, StatusCase{3, 64, 0}}) {
        SCOPED_TRACE(c.dwMask);
        // The first field is the size; then come the mask and four fields preset to 99, so any
        // field left unwritten fails its check.
        STI_DEVICE_STATUS status = {sizeof status, c.dwMask, 99, 99, 99, 99};
        EXPECT_EQ(pUsd->GetStatus(&status), S_OK);
        EXPECT_EQ(status.dwOnlineState, c.dwOnline);
        EXPECT_EQ(status.dwHardwareStatusCode, 0u);
        EXPECT_EQ(status.dwEventHandlingState, 0u);
        EXPECT_EQ(status.dwPollingInterval, c.dwPolling);
    }

    STI_DIAG diag = {};
    diag.dwStatusMask = 5;
    EXPECT_EQ(pUsd->Diagnostic(&diag), S_OK);
    // Diagnostic clears the status mask it was given, here 5, to 0.
    EXPECT_EQ(diag.dwStatusMask, 0u);
    EXPECT_EQ(pUsd->DeviceReset(), S_OK);
    EXPECT_TRUE(LogHas("Usd     (7)::DeviceReset - Not Implmented But Returns Success"));
    EXPECT_EQ(pUsd->LockDevice(), S_OK);
    EXPECT_EQ(pUsd->UnLockDevice(), S_OK);
    // Notification handling is not supported: both calls return E_NOTIMPL without touching their
    // argument.
    EXPECT_EQ(pUsd->SetNotificationHandle(nullptr), E_NOTIMPL);
    EXPECT_EQ(pUsd->GetNotificationData(nullptr), E_NOTIMPL);
    EXPECT_TRUE(LogHas("Usd     (7)::GetNotificationData - Not Implmented"));

    // The device keeps no error: what the caller left in its variables must not pass for one.
    DWORD dwError = 42;
    EXPECT_EQ(pUsd->GetLastError(&dwError), S_OK);
    EXPECT_EQ(dwError, 0u);
    STI_ERROR_INFOW info = {};
    info.dwSize = sizeof info;
    info.dwGenericError = 42;
    info.szExtendedErrorText[0] = u'x';
    EXPECT_EQ(pUsd->GetLastErrorInfo(&info), S_OK);
    EXPECT_EQ(info.dwSize, sizeof info);
    EXPECT_EQ(info.dwGenericError, 0u);
    // The extended error text is emptied by setting its first character to zero.
    EXPECT_EQ(info.szExtendedErrorText[0], 0);

    // Null pointers are refused rather than written through.
    EXPECT_EQ(pUsd->GetCapabilities(nullptr), E_INVALIDARG);
    EXPECT_EQ(pUsd->GetStatus(nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Usd     (7)::GetStatus - Invalid pDevStatus"));
    EXPECT_EQ(pUsd->Diagnostic(nullptr), E_INVALIDARG);
    EXPECT_EQ(pUsd->GetLastError(nullptr), E_INVALIDARG);
    EXPECT_EQ(pUsd->GetLastErrorInfo(nullptr), E_INVALIDARG);
}

TEST_F(UsdTest, EscapeCopiesTheInputWhenTheOutputHoldsIt)
{
    CUsdClient client;
    const BYTE abyIn[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* pszName;
        DWORD cbIn, cbOut;
        bool bNullIn, bNullOut, bNullActual;
        HRESULT hr;
    };
    // An output smaller than the input is refused, while equal sizes are copied. Zero bytes pass
    // even with both buffers null. A null buffer or a null count is refused whenever there are
    // bytes to copy.
    const Case aCases[] = {
        {"10 bytes into 8", 10, 8, false, false, false, E_INVALIDARG},
        {"10 bytes into 10", 10, 10, false, false, false, S_OK},
        {"nothing into nothing", 0, 0, true, true, false, S_OK},
        {"no output buffer for 4 bytes", 4, 10, false, true, false, E_INVALIDARG},
        {"no input buffer for 4 bytes", 4, 10, true, false, false, E_INVALIDARG},
        {"no count", 4, 10, false, false, true, E_INVALIDARG},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        BYTE abyOut[10] = {};
        DWORD dwActual = 99;
        EXPECT_EQ(client.Usd()->Escape(77, c.bNullIn ? nullptr : const_cast<BYTE*>(abyIn), c.cbIn,
                                       c.bNullOut ? nullptr : abyOut, c.cbOut, c.bNullActual ? nullptr : &dwActual),
                  c.hr);
        // On success the count is the input size: 10, or 0 for the empty case. On failure the
        // preset 99 stays, showing nothing was written.
        EXPECT_EQ(dwActual, SUCCEEDED(c.hr) ? c.cbIn : 99u);
        // Only the first cbIn bytes are compared. For "10 bytes into 8", all ten must still be
        // zero.
        const Bytes abyExpected = SUCCEEDED(c.hr) ? Bytes(abyIn, abyIn + c.cbIn) : Bytes(c.cbIn, 0);
        EXPECT_EQ(Bytes(abyOut, abyOut + c.cbIn), abyExpected) << "copied only on success";
    }
    EXPECT_TRUE(LogHas("Usd     (7)::Escape - Invalid Buffer Size(s)"));
}

TEST_F(UsdTest, CommandBlocksAreCarriedOutAndAnsweredInPlace)
{
    CUsdClient client;
    struct Case { const char* pszName; DWORD dwCode; DWORD dwValue; HRESULT hr; DWORD dwAnswer; const char* pszLog; };
    // Code 2 answers 4096, and code 1 on an empty queue answers 1. Codes 3 to 5 and the test codes
    // give E_NOTIMPL, and unknown codes give E_INVALIDARG; these all leave the value as written.
    const Case aCases[] = {
        {"the largest block", 2, 0, S_OK, 4096, nullptr},
        {"an empty queue answers None", 1, 0, S_OK, 1, nullptr},
        {"the state", 3, 5, E_NOTIMPL, 5, "Usd     (7)::CmdGetState - Not Implemented"},
        {"the line rate is a test command", 4, 5, E_NOTIMPL, 5, "Usd     (7)::CmdTest - Test Command 4 Not Implemented"},
        {"so is setting it", 5, 9600, E_NOTIMPL, 9600, "Usd     (7)::CmdTest - Test Command 5 Not Implemented"},
        {"a test code", 23, 5, E_NOTIMPL, 5, "Usd     (7)::CmdTest - Test Command 23 Not Implemented"},
        {"another test code", 100, 5, E_NOTIMPL, 5, "Usd     (7)::CmdTest - Test Command 100 Not Implemented"},
        {"unknown code 6", 6, 5, E_INVALIDARG, 5, "Usd     (7)::RawWriteCommand - Unknown Command = 6"},
        {"unknown code 22", 22, 5, E_INVALIDARG, 5, "Usd     (7)::RawWriteCommand - Unknown Command = 22"},
        {"unknown code 106", 106, 5, E_INVALIDARG, 5, "Usd     (7)::RawWriteCommand - Unknown Command = 106"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Unaligned, as a caller's block may be: it is read and answered as bytes.
        alignas(4) BYTE abyBlock[9] = {};
        BYTE* const pbyBlock = abyBlock + 1;
        // Copied with memcpy so that the test itself never reads or writes a misaligned DWORD.
        std::memcpy(pbyBlock, &c.dwCode, 4);
        std::memcpy(pbyBlock + 4, &c.dwValue, 4);
        // The block is 8 bytes: the code followed by the value. The answer, if any, replaces the
        // value in place.
        EXPECT_EQ(client.Usd()->RawWriteCommand(pbyBlock, 8, nullptr), c.hr);
        DWORD dwCode = 0;
        DWORD dwAnswer = 0;
        std::memcpy(&dwCode, pbyBlock, 4);
        std::memcpy(&dwAnswer, pbyBlock + 4, 4);
        EXPECT_EQ(dwCode, c.dwCode) << "the code stays as written";
        EXPECT_EQ(dwAnswer, c.dwAnswer);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog));
        }

        UsdCommandBlock lastWritten = {};
        DWORD cbLast = sizeof lastWritten;
        // RawReadCommand returns the block as it was written, before the answer. For code 2 it
        // reads back value 0, not 4096.
        ASSERT_EQ(client.Usd()->RawReadCommand(&lastWritten, &cbLast, nullptr), S_OK);
        EXPECT_EQ(lastWritten.dwCode, c.dwCode);
        EXPECT_EQ(lastWritten.dwValue, c.dwValue) << "the block before its answer";
    }
}

TEST_F(UsdTest, ABlockOfAnotherSizeIsRefusedAndNotExecuted)
{
    CUsdClient client;
    // A valid block is written first, so there is a last block whose survival can be checked.
    ASSERT_EQ(client.Command(UsdCmdGetMaxOutBuf), S_OK);
    for (DWORD cb : {7u, 9u}) {
        SCOPED_TRACE(cb);
        // The first byte holds the enable code and the rest are zero, so executing this block
        // despite its size would enable the transport.
        BYTE aby[9] = {UsdCmdEnable};
        EXPECT_EQ(client.Usd()->RawWriteCommand(aby, cb, nullptr), E_INVALIDARG);
        UsdCommandBlock lastWritten = {};
        DWORD cbLast = sizeof lastWritten;
        ASSERT_EQ(client.Usd()->RawReadCommand(&lastWritten, &cbLast, nullptr), S_OK);
        EXPECT_EQ(lastWritten.dwCode, static_cast<DWORD>(UsdCmdGetMaxOutBuf)) << "the previous block stays";
        // Reading is held to the same size: asking for 7 or 9 bytes is refused as well.
        cbLast = cb;
        EXPECT_EQ(client.Usd()->RawReadCommand(&lastWritten, &cbLast, nullptr), E_INVALIDARG);
    }
    EXPECT_TRUE(LogHas("Usd     (7)::RawWriteCommand - Invalid dwNumberOfBytes"));
    EXPECT_TRUE(LogHas("Usd     (7)::RawReadCommand - Invalid *lpdwNumberOfBytes"));
    // An enable that had been carried out would have queued UsdEvent1Enabled for the client.
    EXPECT_FALSE(client.NextEvent(50) == UsdEvent1Enabled) << "no enable was carried out";
}

TEST_F(UsdTest, EnableNeedsTheClientsEvent)
{
    CUsdClient client;
    // Enable needs the client's OVERLAPPED with an event. A missing OVERLAPPED and one whose
    // hEvent is null are each refused and logged separately.
    UsdCommandBlock block = {UsdCmdEnable, 0};
    EXPECT_EQ(client.Usd()->RawWriteCommand(&block, sizeof block, nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Usd     (7)::CmdEnable - Invalid in_lpOverlapped"));
    // Zero-initialised, so its hEvent is null.
    OVERLAPPED overlapped{};
    EXPECT_EQ(client.Usd()->RawWriteCommand(&block, sizeof block, &overlapped), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Usd     (7)::CmdEnable - Invalid in_lpOverlapped->hEvent"));
}

TEST_F(UsdTest, LogSwitchesTakeOnlyZeroOrOne)
{
    CUsdClient client;
    IOrv9001* const pOrv9001 = client.Orv9001();
    // Only 0 and 1 are accepted. A 2 is refused and logged, and the stored switch stays as it was.
    EXPECT_EQ(pOrv9001->SetLogLocking(1), S_OK);
    EXPECT_EQ(pOrv9001->SetLogLocking(2), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Usd     (7)::SetLogLockin - Invalid in_bLogLocking"));
    EXPECT_EQ(pOrv9001->SetLogGetStatus(2), E_INVALIDARG);
    EXPECT_TRUE(LogHas("Usd     (7)::SetLogGetStatus - Invalid in_bLogGetStatus"));
    DWORD dwLocking = 9;
    DWORD dwGetStatus = 9;
    EXPECT_EQ(pOrv9001->GetLogLocking(&dwLocking), S_OK);
    EXPECT_EQ(pOrv9001->GetLogGetStatus(&dwGetStatus), S_OK);
    EXPECT_EQ(dwLocking, 1u) << "the refused value left it as it was";
    // The status switch was never set successfully, so it reads its starting value 0.
    EXPECT_EQ(dwGetStatus, 0u);

    // With lock logging on, LockDevice logs its own name and a line for the critical section it
    // enters.
    EXPECT_EQ(client.Usd()->LockDevice(), S_OK);
    EXPECT_TRUE(LogHas("Usd     (7)::UsdLockDevice"));
    EXPECT_TRUE(LogHas("Usd     (7)::EnterCriticalSection"));
    // With status logging on, GetStatus logs the online state it is fetching.
    EXPECT_EQ(pOrv9001->SetLogGetStatus(1), S_OK);
    STI_DEVICE_STATUS status = {sizeof status, STI_DEVSTATUS_ONLINE_STATE, 0, 0, 0, 0};
    EXPECT_EQ(client.Usd()->GetStatus(&status), S_OK);
    EXPECT_TRUE(LogHas("Usd     (7)::GetStatus - Getting Online State"));
}
