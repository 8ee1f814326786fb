/*
 * Checks which command codes UsdCmdIsTest counts as test codes, and that IID_IOrv9001 keeps its
 * fixed identifier string.
 */
#include "transport/UsdCommandBlock.h"

#include <orv/platform/Guid.h>

#include "transport/IOrv9001.h"

#include <gtest/gtest.h>

TEST(UsdCommandBlock, TestCodesAreTheListedOnes)
{
    for (DWORD dwCode : {20u, 21u, 23u, 100u, 103u, 105u})
        EXPECT_TRUE(UsdCmdIsTest(dwCode)) << dwCode;
    // These include the neighbours of test codes, such as 22, 99 and 106, which must not count.
    for (DWORD dwCode : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 13u, 22u, 99u, 106u})
        EXPECT_FALSE(UsdCmdIsTest(dwCode)) << dwCode;
}

TEST(IOrv9001, KeepsItsInterfaceIdentifier)
{
    EXPECT_EQ(OrvGuidToString(IID_IOrv9001), "{6E2A9150-7D31-11D0-9C55-02A1B3C4D5E6}");
}
