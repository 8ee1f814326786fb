#include "ObxTestSupport.h"

#include "common/LogClient.h"
#include "log/OrvLog1.h"

#include <mutex>

ORV_LOG_MODULE_TEXT("OBXTESTS");

namespace {

std::mutex g_mutexLines;
std::vector<std::string> g_astrLines;   // g_mutexLines

void CaptureLine(const char* in_pszLine)
{
    std::string strLine(in_pszLine);
    while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r'))
        strLine.pop_back();
    const std::lock_guard lock(g_mutexLines);
    g_astrLines.push_back(std::move(strLine));
}

} // namespace

void CObxTest::SetUp()
{
    COrvTest::SetUp();
    {
        const std::lock_guard lock(g_mutexLines);
        g_astrLines.clear();
    }
    ASSERT_EQ(_LogInit("ObxTests.log", 3, nullptr, CaptureLine), S_OK);
    ASSERT_EQ(LogSetOutputCallbackEnable(TRUE), S_OK);
}

void CObxTest::TearDown()
{
    LogSetOutputCallbackEnable(FALSE);
    COrvTest::TearDown();
}

std::vector<std::string> CObxTest::LogLines()
{
    const std::lock_guard lock(g_mutexLines);
    return g_astrLines;
}

size_t CObxTest::LogCount(const std::string& strText)
{
    const std::string strTail = "  : " + strText;
    size_t n = 0;
    for (const std::string& strLine : LogLines())
        n += strLine.size() >= strTail.size() &&
             strLine.compare(strLine.size() - strTail.size(), strTail.size(), strTail) == 0;
    return n;
}

bool CObxTest::LogHas(const std::string& strText)
{
    return LogCount(strText) > 0;
}
