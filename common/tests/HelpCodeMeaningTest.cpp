#include "common/HelpCodeMeaning.h"

#include <orv/platform/Types.h>

#include <gtest/gtest.h>

// A known code gets its meaning in either form, an HRESULT or a plain Win32 error; any other code
// leaves the line alone.
TEST(HelpCodeMeaning, AKnownCodeGetsItsMeaningInWords)
{
    struct Case { DWORD dwCode; const char* pszLine; };
    const Case aCases[] = {
        {0x80070005, "Code - Access denied"},
        {5, "Code - Access denied"},
        {0x80070020, "Code - The file is in use by another program"},
        {0x80070070, "Code - The disk is full"},
        {0x80030070, "Code - The disk is full"},
        {39, "Code - The disk is full"},
        {0x80070002, "Code - File or folder not found"},
        {0x8007000D, "Code - Invalid data"},
        {0x8007000E, "Code - Not enough memory"},
        {0x80041005, "Code - No answer in time"},
        {0x80004004, "Code - Operation aborted"},
        {0x80029C4A, "Code - A part of the software could not be loaded"},
        {0x80040005, "Code"},   // not a Win32 error: the low word means nothing alone
        {0x80041001, "Code"},
        {0x80004005, "Code"},
        {0x80070000, "Code"},
        {0, "Code"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dwCode);
        EXPECT_EQ(HelpCodeLineWithMeaning("Code", c.dwCode), c.pszLine);
    }
}
