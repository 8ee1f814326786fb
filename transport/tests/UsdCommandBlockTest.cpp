#include "transport/UsdCommandBlock.h"

#include <orv/platform/Guid.h>

#include "transport/IOrv9001.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace {

// A transport as the OBEX server sees it through the raw command write: it takes the block as
// bytes, reads the code at offset 0 and writes its answer over the value at offset 4, and keeps
// the block as it was written for the raw command read.
class CTestTransport {
public:
    HRESULT RawWriteCommand(void* inout_pvBlock, DWORD in_cbBlock)
    {
        if (in_cbBlock != 8)
            return E_INVALIDARG;
        BYTE* const pby = static_cast<BYTE*>(inout_pvBlock);
        std::memcpy(m_abyLastCommand, pby, sizeof m_abyLastCommand);
        const DWORD dwCode = Read32(pby);
        DWORD dwAnswer = 0;
        switch (dwCode) {
        case UsdCmdGetEvent:
            dwAnswer = static_cast<DWORD>(UsdEvent1None);
            if (!m_aEvents.empty()) {
                dwAnswer = static_cast<DWORD>(m_aEvents.front());
                m_aEvents.pop_front();
            }
            break;
        case UsdCmdGetMaxOutBuf:
            dwAnswer = 4096;
            break;
        default:
            return UsdCmdIsTest(dwCode) ? E_NOTIMPL : E_INVALIDARG;
        }
        Write32(dwAnswer, pby + 4);
        return S_OK;
    }

    HRESULT RawReadCommand(void* out_pvBlock, DWORD in_cbBlock) const
    {
        if (in_cbBlock != 8)
            return E_INVALIDARG;
        std::memcpy(out_pvBlock, m_abyLastCommand, sizeof m_abyLastCommand);
        return S_OK;
    }

    std::deque<UsdEvent1> m_aEvents;

private:
    static DWORD Read32(const BYTE* pby) { return pby[0] | pby[1] << 8 | pby[2] << 16 | DWORD{pby[3]} << 24; }
    static void Write32(DWORD dw, BYTE* pby)
    {
        for (int i = 0; i < 4; ++i)
            pby[i] = static_cast<BYTE>(dw >> (8 * i));
    }

    BYTE m_abyLastCommand[8] = {};
};

} // namespace

TEST(UsdCommandBlock, TravelsAsCodeThenValueAndIsAnsweredInPlace)
{
    CTestTransport transport;
    transport.m_aEvents = {UsdEvent1Connect, UsdEvent1Aborted};

    struct Case { const char* pszName; UsdCommandBlock block; HRESULT hr; DWORD dwValueAfter; };
    const Case aCases[] = {
        {"the largest block", {UsdCmdGetMaxOutBuf, 0}, S_OK, 4096},
        {"the first event", {UsdCmdGetEvent, 1}, S_OK, static_cast<DWORD>(UsdEvent1Connect)},
        {"a negative event keeps its 32 bits", {UsdCmdGetEvent, 1}, S_OK, 0xFFFFFFFF},
        {"an empty queue answers None", {UsdCmdGetEvent, 1}, S_OK, static_cast<DWORD>(UsdEvent1None)},
        {"a test code is not implemented", {23, 5}, E_NOTIMPL, 5},
        {"an unknown code is refused", {22, 5}, E_INVALIDARG, 5},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        UsdCommandBlock block = c.block;
        EXPECT_EQ(transport.RawWriteCommand(&block, sizeof block), c.hr);
        EXPECT_EQ(block.dwCode, c.block.dwCode) << "the code stays as written";
        EXPECT_EQ(block.dwValue, c.dwValueAfter);

        UsdCommandBlock lastWritten = {};
        ASSERT_EQ(transport.RawReadCommand(&lastWritten, sizeof lastWritten), S_OK);
        EXPECT_EQ(lastWritten.dwCode, c.block.dwCode);
        EXPECT_EQ(lastWritten.dwValue, c.block.dwValue) << "the block before its answer";
    }
}

TEST(UsdCommandBlock, ABlockOfAnotherSizeIsRefusedAndNotExecuted)
{
    CTestTransport transport;
    UsdCommandBlock block = {UsdCmdGetMaxOutBuf, 0};
    ASSERT_EQ(transport.RawWriteCommand(&block, sizeof block), S_OK);
    for (DWORD cb : {7u, 9u}) {
        SCOPED_TRACE(cb);
        BYTE aby[9] = {UsdCmdGetEvent};
        EXPECT_EQ(transport.RawWriteCommand(aby, cb), E_INVALIDARG);
        UsdCommandBlock lastWritten = {};
        ASSERT_EQ(transport.RawReadCommand(&lastWritten, sizeof lastWritten), S_OK);
        EXPECT_EQ(lastWritten.dwCode, static_cast<DWORD>(UsdCmdGetMaxOutBuf)) << "the previous block stays";
    }
}

TEST(UsdCommandBlock, TestCodesAreTheListedOnes)
{
    for (DWORD dwCode : {20u, 21u, 23u, 100u, 103u, 105u})
        EXPECT_TRUE(UsdCmdIsTest(dwCode)) << dwCode;
    for (DWORD dwCode : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 13u, 22u, 99u, 106u})
        EXPECT_FALSE(UsdCmdIsTest(dwCode)) << dwCode;
}

TEST(IOrv9001, KeepsItsInterfaceIdentifier)
{
    EXPECT_EQ(OrvGuidToString(IID_IOrv9001), "{6E2A9150-7D31-11D0-9C55-02A1B3C4D5E6}");
}
