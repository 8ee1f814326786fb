/*
 * Implements the CLogTest helpers. InChild runs a body in a child and turns its failures into an
 * exit status. SetUpLog and SetUpEmptyLog point the library at the test log. LogSplitLines,
 * LogLines and LogHas read a log back.
 */
#include "LogTestSupport.h"

#include "common/LastHr.h"
#include "log/OrvLog1.h"

#include <sstream>

// HasFailure in the child sees only the child's failures; the parent learns of them through the
// exit status alone.
void CLogTest::InChild(const std::function<void()>& fnBody)
{
    const pid_t pid = OrvRunChild([&] {
        fnBody();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(OrvWaitChild(pid), 0) << "the child's expectations failed (see above)";
}

void CLogTest::SetUpLog()
{
    ASSERT_EQ(_LogInit(LOG_FILE, 3, nullptr, nullptr), S_OK);
}

void CLogTest::SetUpEmptyLog()
{
    SetUpLog();
    ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
    // The automatic trim is turned off first, then the file is removed so the next line starts a
    // new one.
    ASSERT_EQ(LogRemove(), S_OK);
}

std::vector<std::string> LogSplitLines(const std::string& strContents)
{
    std::vector<std::string> aLines;
    std::istringstream ss(strContents);
    std::string strLine;
    // getline drops each line feed, and a final line without one is still returned.
    while (std::getline(ss, strLine))
        aLines.push_back(strLine);
    return aLines;
}

std::vector<std::string> CLogTest::LogLines(const std::string& strFile) const
{
    return LogSplitLines(OrvReadFile(TempPath(strFile)));
}

bool CLogTest::LogHas(const std::string& strLevel, const std::string& strModule, const std::string& strText,
                      const std::string& strFile) const
{
    // The fields after the date and time: level, process, module, then ": " and the text.
    const std::string strLevelField = "  " + strLevel + "  ";
    const std::string strTail = "  " + strModule + "  : " + strText;
    for (const std::string& strLine : LogLines(strFile)) {
        // The level may stand anywhere in the line, but the tail must end it, so the text must
        // match exactly, not just begin it.
        if (strLine.find(strLevelField) != std::string::npos && strLine.size() >= strTail.size() &&
            strLine.compare(strLine.size() - strTail.size(), strTail.size(), strTail) == 0)
            return true;
    }
    return false;
}
