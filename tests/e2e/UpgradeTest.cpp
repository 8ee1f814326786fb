// The broker under an installation that changes while it runs, installed as a user installs it
// ("cmake --install" of this build into a prefix of the test's root, which registers it): replaced
// as a package manager replaces it (each file's new version renamed over it) while a session is
// received, and as "./build.sh install" replaces it (each file removed and written anew) while the
// broker waits, the broker starts its new version in its own process once no session is received,
// keeps its settings, and saves the next session; removed, it tells the user and ends. Over the
// serial line and over infrared.
#include "EndToEnd.h"
#include "PageGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

constexpr const char* NEW_VERSION = "COrvIOB1App::InitInstance - New Version Started";

size_t Count(const std::string& strText, const std::string& strPart)
{
    size_t n = 0;
    for (size_t i = strText.find(strPart); i != std::string::npos; i = strText.find(strPart, i + 1))
        ++n;
    return n;
}

} // namespace

class CUpgrade : public CEndToEnd, public testing::WithParamInterface<ELine> {
protected:
    void InstallPrograms() override
    {
        Install();
        m_strBin = Prefix() + "/lib/orvane/";
    }

    std::string Prefix() const { return Root() + "prefix"; }

    // "cmake --install" of the build into the prefix; its install step registers it.
    void Install() const
    {
        COrvTestEnvironment installStep;
        ForgiveLibraryStartUp(installStep);
        std::string strOutput;
        ASSERT_EQ(fixtures::RunTool({ORV_CMAKE_COMMAND, "--install", ORV_BUILD_DIR, "--prefix", Prefix()}, &strOutput),
                  0)
            << strOutput;
    }

    // As "./build.sh install" over an installation: cmake replaces every file older than the build's.
    void InstallOver() const
    {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_strBin)) {
            if (entry.is_regular_file() && !entry.is_symlink())
                fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::hours(24 * 365));
        }
        Install();
    }

    // As a package manager upgrades: each file's new version written beside it, then renamed over it.
    void ReplaceAsAPackageManagerDoes() const
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(m_strBin)) {
            if (!entry.is_regular_file() || entry.is_symlink())
                continue;
            const std::string strNew = entry.path().string() + ".dpkg-new";
            fs::copy_file(entry.path(), strNew);
            ASSERT_EQ(std::rename(strNew.c_str(), entry.path().c_str()), 0) << entry.path();
        }
    }

    // The broker has started its new version nStarts times, and the last one listens.
    bool NewVersionListens(size_t nStarts) const
    {
        const std::string strLog = BrokerLog();
        const size_t iLast = strLog.rfind(NEW_VERSION);
        return Count(strLog, NEW_VERSION) == nStarts && iLast != std::string::npos &&
               strLog.find("CIOManager::UpdateStateEnabled", iLast) != std::string::npos;
    }
};

std::string LineParamName(const testing::TestParamInfo<ELine>& info)
{
    return LineName(info.param);
}

TEST_P(CUpgrade, TheBrokerGoesOnWithItsNewVersionAndEndsWhenItIsRemoved)
{
    UseLine(GetParam());
    UseFormat(EFormat::Pdf);
    StartBroker();
    ExpectSessionReceived(1, 2);

    {
        SCOPED_TRACE("a package's upgrade while a session is received");
        auto session = std::async(std::launch::async, [this] {
            std::string strOutput;
            const int iExit = RunAppliance({"--generate", "2x3"}, &strOutput);
            return std::pair(iExit, strOutput);
        });
        ASSERT_TRUE(OrvEventually([&] { return !BrokerIdle(); }, SAVE_MS)) << "the session began";
        ReplaceAsAPackageManagerDoes();
        const auto [iExit, strOutput] = session.get();
        EXPECT_EQ(iExit, 0) << strOutput;
        ASSERT_TRUE(OrvEventually([&] { return NewVersionListens(1); }, SAVE_MS));
        EXPECT_TRUE(m_pBroker->Running()) << "the same process";
        EXPECT_EQ(SavedEntries().size(), 3u) << "the session's two documents, after the first";
        ExpectOnlyWholePdfs();
        const std::string strLog = BrokerLog();
        const size_t iClosing = strLog.find("CMainFrame::CloseForInstallationWhenIdle - Closing");
        const size_t iConnected = strLog.rfind("CIOManager::UpdateStateConnected", iClosing);
        ASSERT_NE(iConnected, std::string::npos);
        EXPECT_LT(strLog.find("CIOManager::UpdateStateEnabled", iConnected), iClosing)
            << "the broker closed once the session had ended";
    }
    {
        SCOPED_TRACE("an install over it while the broker waits");
        InstallOver();
        ASSERT_TRUE(OrvEventually([&] { return NewVersionListens(2); }, SAVE_MS));
        EXPECT_TRUE(m_pBroker->Running());
        ExpectSessionReceived(1, 2);
    }
    {
        SCOPED_TRACE("removed");
        fs::remove_all(m_strBin);
        ASSERT_TRUE(m_pBroker->WaitForEnd(SAVE_MS));
        EXPECT_EQ(m_pBroker->Stop(), 0);
        const std::string strLog = BrokerLog();
        EXPECT_EQ(Count(strLog, "CMainFrame::OnInstallationChanged - The Installation Was Removed"), 1u);
        EXPECT_EQ(Count(strLog, "CMainFrameView::ShowLastNotice - No Display - Not Shown = OV Vellora was removed "
                                "from this computer while the I/O Broker ran."),
                  1u)
            << "told once, where no one sees the windows only in the log";
    }
}

INSTANTIATE_TEST_SUITE_P(, CUpgrade, testing::Values(ELine::Serial, ELine::Infrared), LineParamName);
