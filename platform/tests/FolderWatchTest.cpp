// The watch of a folder of programs: each way an installer changes the folder ends in the message,
// never before the installer's last change has stayed quiet for the settle time; a folder that is
// not there cannot be watched.
#include <orv/platform/FolderWatch.h>

#include <orv/testing/OrvTest.h>

#include "WindowTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// The message the watch posts to the window once the folder has settled; WM_USER + 1 keeps it in
// the range left to applications.
constexpr UINT WM_CHANGED = WM_USER + 1;
// The quiet time the watch must see before posting, checked below against each message's time.
constexpr DWORD SETTLE_MS = 300;
// How long PumpUntil waits for a message before the case fails; far above SETTLE_MS so that a slow
// machine does not fail the test.
constexpr DWORD WAIT_MS = 10000;

} // namespace

class FolderWatchTest : public COrvTest {};

TEST_F(FolderWatchTest, EachInstallersChangeIsToldOnceTheFolderIsQuiet)
{
    const std::string strFolder = Root() + "programs/";
    // The removal case deletes this folder with rmdir, which succeeds only once the program file
    // in it is gone.
    ASSERT_EQ(mkdir(strFolder.c_str(), 0755), 0);
    const std::string strProgram = strFolder + "OrvIOB1";
    OrvWriteFile(strProgram, "old");
    orvtest::CTestWindow window("FolderWatchTest", "watch");
    std::unique_ptr<COrvFolderWatch> pWatch;
    // Start fills pWatch only on success; the one watch must live through every case, since the
    // cases change the same folder one after another.
    ASSERT_EQ(COrvFolderWatch::Start(strFolder, window.Hwnd(), WM_CHANGED, SETTLE_MS, pWatch), ERROR_SUCCESS);

    // Each change's last step runs after the time it records.
    using FnChange = std::function<void(DWORD& out_dwLastStep)>;
    struct Case { const char* pszName; FnChange fnChange; };
    const Case aCases[] = {
        {"a package manager: the new file renamed over the old",
         [&](DWORD& out_dwLastStep) {
             OrvWriteFile(strProgram + ".dpkg-new", "new");
             // The tick is taken before the last step, so a watch that waits the full quiet time
             // after that step always passes the check below.
             out_dwLastStep = GetTickCount();
             ASSERT_EQ(std::rename((strProgram + ".dpkg-new").c_str(), strProgram.c_str()), 0);
         }},
        {"cmake --install: removed, written anew, its mode set",
         [&](DWORD& out_dwLastStep) {
             ASSERT_EQ(unlink(strProgram.c_str()), 0);
             out_dwLastStep = GetTickCount();
             OrvWriteFile(strProgram, "newer");
             ASSERT_EQ(chmod(strProgram.c_str(), 0755), 0);
         }},
        {"a removal: every file, then the folder",
         [&](DWORD& out_dwLastStep) {
             ASSERT_EQ(unlink(strProgram.c_str()), 0);
             out_dwLastStep = GetTickCount();
             // The watched folder itself goes in the last case; no later case could run without
             // it.
             ASSERT_EQ(rmdir(strFolder.c_str()), 0);
         }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Counting before the change keeps a message left from the previous case from satisfying
        // the wait.
        const size_t nBefore = window.Recorder().Count(WM_CHANGED);
        DWORD dwLastStep = 0;
        c.fnChange(dwLastStep);
        // PumpUntil dispatches the window's messages until the count grows or WAIT_MS passes; a
        // failed ASSERT ends the test here, since later cases build on this one.
        ASSERT_TRUE(orvtest::PumpUntil([&] { return window.Recorder().Count(WM_CHANGED) > nBefore; }, WAIT_MS));
        // Both values are DWORD ticks, so the unsigned subtraction still gives the true gap if the
        // tick count wrapped between them.
        EXPECT_GE(window.Recorder().aReceived.back().time - dwLastStep, SETTLE_MS) << "not before the folder was quiet";
    }
}

TEST_F(FolderWatchTest, AFolderThatIsNotThereIsNotWatched)
{
    orvtest::CTestWindow window("FolderWatchTest", "watch");
    std::unique_ptr<COrvFolderWatch> pWatch;
    // A missing folder fails at Start and leaves pWatch null, so no watch is left running.
    EXPECT_EQ(COrvFolderWatch::Start(Root() + "none/", window.Hwnd(), WM_CHANGED, SETTLE_MS, pWatch),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(pWatch, nullptr);
}
