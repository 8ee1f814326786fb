// What the OBEX server's tests share: the fixture, which also captures every log line the test
// writes, so that a test can check the exact texts.
#pragma once

#include <orv/testing/OrvTest.h>

#include <string>
#include <vector>

class CObxTest : public COrvTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The lines logged since the test began, each without its end of line.
    static std::vector<std::string> LogLines();
    // Whether a line's text (after the module field) is exactly strText.
    static bool LogHas(const std::string& strText);
    static size_t LogCount(const std::string& strText);
};
