// The Debian package's version of a source tree (cmake/PackageVersion.cmake), made from a git
// history of the test's own, as `./build.sh package` makes it: every commit gives a higher version
// than the one before it, a tree with changes not committed says so and sorts between its commit
// and the next, and all of them sort above the versions made before this scheme. dpkg compares.
#include <orv/testing/OrvTest.h>

#include "PageGenerator.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class PackageVersion : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        std::filesystem::create_directory(Tree());
        Git({"init", "-q"});
    }

    std::string Tree() const { return Root() + "tree"; }

    void Git(const std::vector<std::string>& astrArgs)
    {
        std::vector<std::string> astrCommand = {"git", "-C", Tree(), "-c", "user.name=Test", "-c",
                                                "user.email=test@orvane.invalid"};
        astrCommand.insert(astrCommand.end(), astrArgs.begin(), astrArgs.end());
        std::string strOutput;
        ASSERT_EQ(fixtures::RunTool(astrCommand, &strOutput), 0) << strOutput;
    }

    // A change to the tree's one file, committed or not.
    void Change(const std::string& strContents, bool bCommit)
    {
        OrvWriteFile(Tree() + "/file", strContents);
        if (bCommit)
            Git({"commit", "-q", "-a", "-m", strContents});
    }

    std::string Version() const
    {
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool({ORV_CMAKE_COMMAND, "-DORV_VERSION=1.0.0", "-DORV_SOURCE=" + Tree(), "-P",
                                     ORV_SOURCE_DIR "/cmake/PackageVersion.cmake"},
                                    &strOutput),
                  0)
            << strOutput;
        return strOutput.substr(0, strOutput.find('\n'));
    }
};

bool Lower(const std::string& strLower, const std::string& strHigher)
{
    return fixtures::RunTool({"dpkg", "--compare-versions", strLower, "lt", strHigher}, nullptr) == 0;
}

} // namespace

TEST_F(PackageVersion, EveryCommitGivesAHigherVersionAndChangesNotCommittedSaySo)
{
    EXPECT_EQ(Version(), "1.0.0") << "no commit yet: the project's version alone";
    OrvWriteFile(Tree() + "/file", "first");
    Git({"add", "file"});
    Git({"commit", "-q", "-m", "first"});
    const std::string strFirst = Version();
    Change("second", true);
    const std::string strSecond = Version();
    Change("changed", false);
    const std::string strChanged = Version();
    Change("third", true);
    const std::string strThird = Version();

    EXPECT_THAT(strFirst, testing::MatchesRegex("1\\.0\\.0\\+r1\\.g[0-9a-f]+"));
    EXPECT_THAT(strSecond, testing::MatchesRegex("1\\.0\\.0\\+r2\\.g[0-9a-f]+"));
    EXPECT_THAT(strChanged, testing::MatchesRegex("1\\.0\\.0\\+r2\\.g[0-9a-f]+\\.local\\.[0-9]{14}"));
    EXPECT_EQ(strChanged.substr(0, strSecond.size()), strSecond) << "the commit the changes are on";
    EXPECT_THAT(strThird, testing::MatchesRegex("1\\.0\\.0\\+r3\\.g[0-9a-f]+"));
    // In the order the tree went through them, after the versions of before: the project's alone
    // for every commit, "+local.<time>.g<commit>" for a tree with changes.
    const std::vector<std::string> astrInOrder = {"1.0.0", "1.0.0+local.20991231235959.gfffffff", strFirst,
                                                  strSecond, strChanged, strThird};
    for (size_t i = 1; i < astrInOrder.size(); ++i)
        EXPECT_TRUE(Lower(astrInOrder[i - 1], astrInOrder[i])) << astrInOrder[i - 1] << " < " << astrInOrder[i];
    EXPECT_FALSE(Lower(strThird, strSecond)) << "dpkg answers";
}
