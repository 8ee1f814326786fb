// What the logging library's tests share: a fixture whose tests run their bodies in a child
// process, and readers of the log files they write.
//
// The library and the file object keep process-wide state (the set-up flag, the callback, the
// once-per-process sharing test), so every test works in a forked child of a parent that never
// touches that state: each test starts from the state the library has right after loading.
#pragma once

#include <orv/testing/OrvTest.h>

#include <functional>
#include <string>
#include <vector>

class CLogTest : public COrvTest {
protected:
    // Runs fnBody in a child; the test fails when an expectation failed there.
    static void InChild(const std::function<void()>& fnBody);

    // A file of the private temporary folder ($ORV_ROOT/tmp/).
    std::string TempPath(const std::string& strName) const { return Root() + "tmp/" + strName; }

    // Sends this process's lines to TempPath(LOG_FILE).
    static void SetUpLog();
    // The same, emptied of the lines that children before this one wrote into it.
    static void SetUpEmptyLog();
    static constexpr const char* LOG_FILE = "LogTests.log";

    std::vector<std::string> LogLines(const std::string& strFile = LOG_FILE) const;
    // Whether the log holds a line of that level and module whose text is exactly strText.
    bool LogHas(const std::string& strLevel, const std::string& strModule, const std::string& strText,
                const std::string& strFile = LOG_FILE) const;
};

std::vector<std::string> LogSplitLines(const std::string& strContents);
