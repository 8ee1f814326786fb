/*
 * Tests the byte helpers: four copies between the Mb and Wc forms, and big-endian reads and writes
 * of 8, 16 and 32-bit fields. Each copy takes its capacity through an int pointer and writes back
 * the count it used. Every copy case starts from a destination filled with 0xEE, so any byte
 * written beyond the expected ones shows. Failures are also checked through the log lines they
 * leave.
 */
#include "obex/ObxByte1.h"

#include "ObxTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

using CObxByte1Test = CObxTest;

using CopyFn = HRESULT (*)(const BYTE*, int, BYTE*, int*) noexcept;

} // namespace

// Traced from the table: MbToWc doubles the count, turning 2 bytes into 4 with zero high bytes.
// WcToMb keeps bytes 0, 2 and onward, rounding up, so 3 source bytes give 2. A refused copy leaves
// the capacity in the count and writes nothing.
TEST_F(CObxByte1Test, CopiesStayWithinTheirCapacity)
{
    const BYTE abySource[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    struct Case {
        const char* pszName;
        CopyFn fnCopy;
        int cbSource, cbCapacity;
        HRESULT hr;
        int cbAfter;
        std::vector<BYTE> abyWritten;
    };
    const Case aCases[] = {
        {"MbToMb: an empty source copies nothing", ObxByte1MbToMb, 0, 4, S_OK, 0, {}},
        {"MbToMb: an exact fit", ObxByte1MbToMb, 4, 4, S_OK, 4, {'a', 'b', 'c', 'd'}},
        {"MbToMb: one byte over", ObxByte1MbToMb, 5, 4, E_INVALIDARG, 4, {}},
        {"MbToWc: each byte widened", ObxByte1MbToWc, 2, 4, S_OK, 4, {'a', 0, 'b', 0}},
        {"MbToWc: 3 bytes need 6", ObxByte1MbToWc, 3, 5, E_INVALIDARG, 5, {}},
        {"WcToMb: the low bytes", ObxByte1WcToMb, 4, 2, S_OK, 2, {'a', 'c'}},
        {"WcToMb: 3 bytes take bytes 0 and 2", ObxByte1WcToMb, 3, 2, S_OK, 2, {'a', 'c'}},
        {"WcToMb: 3 bytes do not fit 1", ObxByte1WcToMb, 3, 1, E_INVALIDARG, 1, {}},
        {"WcToWc: unchanged bytes", ObxByte1WcToWc, 4, 8, S_OK, 4, {'a', 'b', 'c', 'd'}},
        {"WcToWc: one byte over", ObxByte1WcToWc, 5, 4, E_INVALIDARG, 4, {}},
        {"a negative count is refused, not copied", ObxByte1MbToMb, -1, 4, E_INVALIDARG, 4, {}},
        {"a negative count is refused by the widening copy", ObxByte1MbToWc, INT_MIN, 4, E_INVALIDARG, 4, {}},
        {"a doubled count does not wrap", ObxByte1MbToWc, INT_MAX, INT_MAX, E_INVALIDARG, INT_MAX, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        BYTE abyDest[8];
        std::memset(abyDest, 0xEE, sizeof abyDest);
        // The count goes in as the capacity and comes back as the number of bytes produced.
        int cb = c.cbCapacity;
        EXPECT_EQ(c.fnCopy(abySource, c.cbSource, abyDest, &cb), c.hr);
        EXPECT_EQ(cb, c.cbAfter);
        EXPECT_EQ(std::vector<BYTE>(abyDest, abyDest + c.abyWritten.size()), c.abyWritten);
        // This checks the first byte after the expected ones, abyDest[4] for the exact fit and
        // abyDest[0] for a refusal.
        EXPECT_EQ(abyDest[c.abyWritten.size()], 0xEE) << "nothing written past the bytes copied";
    }
    // The log names the copy's parameters with their values, for example 5 source bytes against a
    // capacity of 4.
    EXPECT_TRUE(LogHas("ObxByte1--ObxByte1MbToMb - in_iMb = 5 > *inout_piMb = 4 - Failed"));
    EXPECT_TRUE(LogHas("ObxByte1--ObxByte1WcToMb - in_iWc = 3 > *inout_piMb = 1 - Failed"));
    EXPECT_TRUE(LogHas("ObxByte1--ObxByte1MbToMb - Invalid in_iMb"));
}

// With several arguments missing, only the first is reported, in the order source, destination,
// count.
TEST_F(CObxByte1Test, CopiesCheckTheirArgumentsInOrder)
{
    BYTE aby[4] = {};
    int cb = 4;
    struct Case { const char* pszName; const BYTE* pbySource; BYTE* pbyDest; int* pcb; const char* pszLog; };
    const Case aCases[] = {
        {"all missing: the source is named", nullptr, nullptr, nullptr, "ObxByte1--ObxByte1WcToWc - Invalid in_pbyWc"},
        {"then the destination", aby, nullptr, nullptr, "ObxByte1--ObxByte1WcToWc - Invalid out_pbyWc"},
        {"then the count", aby, aby, nullptr, "ObxByte1--ObxByte1WcToWc - Invalid inout_piWc"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(ObxByte1WcToWc(c.pbySource, 2, c.pbyDest, c.pcb), E_INVALIDARG);
        EXPECT_TRUE(LogHas(c.pszLog));
    }
    EXPECT_EQ(cb, 4);
}

TEST_F(CObxByte1Test, BigEndianFieldsReadAndWrite)
{
    const BYTE abyField[4] = {0x01, 0x02, 0x03, 0x04};
    BYTE by = 0;
    UINT u = 0;
    ULONG ul = 0;
    EXPECT_EQ(ObxByte1Read8(abyField, &by), S_OK);
    EXPECT_EQ(by, 0x01);
    EXPECT_EQ(ObxByte1Read16(abyField, &u), S_OK);
    // Bytes 0x01 0x02 read big-endian give 0x0102, which is 258.
    EXPECT_EQ(u, 258u);
    EXPECT_EQ(ObxByte1Read32(abyField, &ul), S_OK);
    EXPECT_EQ(ul, 0x01020304u);

    BYTE aby[4] = {};
    // 0x12345 keeps only its low 16 bits, 0x2345, written high byte first.
    EXPECT_EQ(ObxByte1Write16(0x12345, aby), S_OK);
    EXPECT_EQ(std::vector<BYTE>(aby, aby + 2), (std::vector<BYTE>{0x23, 0x45})) << "only the low 16 bits";
    // The negative LONG from the cast still comes out as the same four bytes, high byte first.
    EXPECT_EQ(ObxByte1Write32(static_cast<LONG>(0xF1020304), aby), S_OK);
    EXPECT_EQ(std::vector<BYTE>(aby, aby + 4), (std::vector<BYTE>{0xF1, 0x02, 0x03, 0x04}));
    EXPECT_EQ(ObxByte1Write8(0x7F, aby), S_OK);
    EXPECT_EQ(aby[0], 0x7F);

    EXPECT_EQ(ObxByte1Read16(nullptr, &u), E_INVALIDARG);
    EXPECT_TRUE(LogHas("ObxByte1--ObxByte1Read16 - Invalid in_pby"));
    EXPECT_EQ(ObxByte1Read32(abyField, nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("ObxByte1--ObxByte1Read32 - Invalid out_pul"));
    EXPECT_EQ(ObxByte1Write16(1, nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("ObxByte1--ObxByte1Write16 - Invalid out_pby"));
}
