/*
 * Tests the COM helpers' per-thread counting of initialisations. HelpCoInitialize returns S_OK on
 * a thread's first call and S_FALSE on later ones. HelpCoUninitialize with TRUE first undoes them
 * all, and with FALSE undoes one. Each case runs on a thread of its own so the count starts at 0,
 * and ComInitialized asks COM directly whether the thread is initialised.
 */
#include "common/HelpCo.h"

#include "LogTestSupport.h"

#include <thread>

namespace {

constexpr const char* MODULE = "COMMONTESTS ";

// {6F1D0C2B-3A4E-4F50-8A61-7B2C3D4E5F60}: registered nowhere.
constexpr CLSID CLSID_Unregistered = {0x6F1D0C2B, 0x3A4E, 0x4F50, {0x8A, 0x61, 0x7B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60}};

// What COM tells of the calling thread: initialised (the class is then looked up) or not.
bool ComInitialized()
{
    void* pv = nullptr;
    // For a class registered nowhere, CoCreateInstance gives CO_E_NOTINITIALIZED only on a thread
    // that is not initialised; any other failure means COM got as far as the lookup.
    return CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv) !=
           CO_E_NOTINITIALIZED;
}

// COM counts per thread: each case runs on a fresh one.
void OnFreshThread(const std::function<void()>& fnBody)
{
    // Joined at once, so each case runs to its end before the test goes on.
    std::thread(fnBody).join();
}

} // namespace

class HelpCo : public CLogTest {};

TEST_F(HelpCo, UninitializeAllUndoesEveryCountedInitialisation)
{
    OnFreshThread([] {
        EXPECT_EQ(HelpCoInitialize(), S_OK);
        EXPECT_EQ(HelpCoInitialize(), S_FALSE);
        EXPECT_EQ(HelpCoInitialize(), S_FALSE);
        EXPECT_EQ(HelpCoUninitialize(TRUE, FALSE), S_OK);
        EXPECT_FALSE(ComInitialized()) << "three uninitialisations";
        // With the count at 0 there is nothing to undo, so COM's not-initialised result comes
        // back.
        EXPECT_EQ(HelpCoUninitialize(TRUE, FALSE), CO_E_NOTINITIALIZED) << "the count is 0";
    });
}

TEST_F(HelpCo, UninitializeOneUndoesOne)
{
    OnFreshThread([] {
        EXPECT_EQ(HelpCoInitialize(), S_OK);
        EXPECT_EQ(HelpCoInitialize(), S_FALSE);
        EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK);
        EXPECT_TRUE(ComInitialized());
        EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK);
        EXPECT_FALSE(ComInitialized());
    });
}

TEST_F(HelpCo, AnotherThreadsInitialisationsAreNotItsToUndo)
{
    OnFreshThread([] {
        EXPECT_EQ(HelpCoInitialize(), S_OK);
        // The inner thread has its own count of 0, so it cannot undo the outer thread's
        // initialisation.
        OnFreshThread([] { EXPECT_EQ(HelpCoUninitialize(TRUE, FALSE), CO_E_NOTINITIALIZED); });
        EXPECT_TRUE(ComInitialized());
        EXPECT_EQ(HelpCoUninitialize(TRUE, FALSE), S_OK);
    });
}

TEST_F(HelpCo, FailuresAreLogged)
{
    InChild([&] {
        SetUpEmptyLog();
        OnFreshThread([&] {
            // With these arguments the not-initialised case is logged, and only as a debug status
            // line, not as an error.
            EXPECT_EQ(HelpCoUninitialize(FALSE, TRUE), CO_E_NOTINITIALIZED);
            EXPECT_TRUE(LogHas("Status   Debug  ", MODULE, "HelpCo  --HelpCoUninitialize - Not Initialized - Failed"));

            // A null out pointer is refused before COM is touched, so the thread stays
            // uninitialised.
            EXPECT_EQ(HelpCoCreateInstance(TRUE, CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                           nullptr),
                      E_INVALIDARG);
            EXPECT_TRUE(LogHas("Error    Dev    ", MODULE, "HelpCo  --HelpCoCreateInstance - Invalid out_ppvObject"));
            EXPECT_FALSE(ComInitialized()) << "refused before initialising";

            void* pv = nullptr;
            // With FALSE first no initialisation is made, so COM's own not-initialised result
            // comes back.
            EXPECT_EQ(HelpCoCreateInstance(FALSE, CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
                      CO_E_NOTINITIALIZED);
            // With TRUE the helper initialises first, so the failure is the lookup of the
            // unregistered class, logged with its code.
            EXPECT_EQ(HelpCoCreateInstance(TRUE, CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
                      REGDB_E_CLASSNOTREG);
            EXPECT_TRUE(LogHas("Error    Api    ", MODULE,
                               "HelpCo  --HelpCoCreateInstance - CoCreateInstance Failed = 80040154h"));
            // The initialisation at the line above stays counted despite the failure, so one
            // uninitialisation ends it.
            EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK) << "the initialisation was counted";
            EXPECT_FALSE(ComInitialized());
        });
    });
}
