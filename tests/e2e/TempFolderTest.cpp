// A temporary folder that cannot be used (another user made it first; without root, one that others
// may write into) stops no program, where the log library used to end each at its start: the install
// step, the settings command, the broker with a session, the utility, the assistant, the text
// recognition worker and the broker's stop all run, and log into a folder of the user's own (the
// runtime folder's). With no folder to be had, a program runs without a log file and says once,
// on its error output, which folders it tried and why.
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>

#include "EndToEnd.h"
#include "PageGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

// Makes the folder one the programs must refuse, and says why they do.
std::string Spoil(const std::string& strFolder)
{
    fs::remove_all(strFolder);
    if (OrvTestForeignFolder(strFolder) != "/")
        return "another user's";
    fs::create_directories(strFolder);
    chmod(strFolder.c_str(), 0777);
    return "others may write into it";
}

} // namespace

TEST_F(CEndToEnd, EveryProgramStartsWhenItsTemporaryFolderCannotBeUsed)
{
    const std::string strWhyTmp = Spoil(Root() + "tmp");
    {
        COrvTestEnvironment installStep;
        ForgiveLibraryStartUp(installStep);
        Tool({"orv-setup", "register"});
    }
    UseLine(ELine::Serial);
    UseFormat(EFormat::Pdf);
    StartBroker();
    ExpectSessionReceived(1, 2);

    struct Window { const char* pszProgram; const char* pszClass; };
    for (const Window& w : {Window{"OrvKUtil", "OVVelloraKUtil-Class"}, Window{"OrvKSTFA", "OVVelloraSTFA-Class"}}) {
        SCOPED_TRACE(w.pszProgram);
        const CUniqueHandle hProcess(OrvCreateProcess(m_strBin + w.pszProgram, {}, nullptr, nullptr));
        ASSERT_TRUE(hProcess);
        ASSERT_TRUE(OrvEventually([&] { return FindWindow(w.pszClass, nullptr) != 0; }, SAVE_MS)) << "its window";
        ASSERT_TRUE(PostMessage(FindWindow(w.pszClass, nullptr), WM_CLOSE, 0, 0));
        ASSERT_EQ(WaitForSingleObject(hProcess.Get(), SAVE_MS), WAIT_OBJECT_0);
        DWORD dwExit = 1;
        GetExitCodeProcess(hProcess.Get(), &dwExit);
        EXPECT_EQ(dwExit, 0u);
    }
    Tool({"OrvKOcr"});
    Tool({"OrvStopBroker"});
    ASSERT_TRUE(m_pBroker->WaitForEnd(SAVE_MS));
    EXPECT_EQ(m_pBroker->Stop(), 0);

    for (const char* pszLog : {"OrvIOB1.log", "OrvKUtil.log", "OrvKSTFA.log"})
        EXPECT_TRUE(fs::is_regular_file(Root() + "run/tmp/" + pszLog)) << pszLog;
    EXPECT_TRUE(fs::is_empty(Root() + "tmp")) << "the refused folder is left as it is";

    const std::string strWhyRun = Spoil(Root() + "run/tmp");
    const std::string strWhyCache = Spoil(Root() + "cache");
    std::string strOutput;
    EXPECT_EQ(fixtures::RunTool({m_strBin + "orv-config", "language", "en"}, &strOutput), 0) << strOutput;
    const std::string strSaid = "OrvLog1.so: the program runs without a log file: " + Root() + "tmp/: " + strWhyTmp +
                                "; " + Root() + "run/tmp/: " + strWhyRun + "; " + Root() + "cache/: " + strWhyCache +
                                "\n";
    EXPECT_THAT(strOutput, testing::HasSubstr(strSaid));
    EXPECT_EQ(strOutput.find(strSaid), strOutput.rfind(strSaid)) << "said once";
}
