/*
 * Tests the layer's GUID text conversion. OrvGuidToString writes the braced, dash-separated,
 * upper-case form, and OrvGuidFromString reads it back from narrow or char16_t text in either
 * case. Any other text makes OrvGuidFromString return ERROR_INVALID_DATA and leave its output
 * untouched. A layout test pins the GUID struct's bytes to the Windows order. The COM calls
 * StringFromCLSID and CLSIDFromString are checked to round-trip through task memory and to report
 * bad arguments with HRESULTs.
 */
#include <orv/platform/Guid.h>

#include <orv/platform/Com.h>

#include <orv/testing/OrvTest.h>

#include <cstring>
#include <string>

namespace {

// Every field is non-zero and all eight Data4 bytes differ, so a swapped or dropped byte shows in
// both the text and the layout test.
constexpr GUID GUID_OBX1 = {0x6E2A9155, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};

} // namespace

TEST(Guid, TextFormIsUpperCaseInBraces)
{
    struct Case { const char* pszName; GUID guid; const char* pszText; };
    const Case aCases[] = {
        {"a server of the system", GUID_OBX1, "{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}"},
        {"IUnknown", IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {"IClassFactory", IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
        {"every bit set", {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    };
    // Each case checks both directions against the literal text, so a writer and a reader that
    // agreed on a wrong format would still fail.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(OrvGuidToString(c.guid), c.pszText);
        GUID guid{};
        ASSERT_EQ(OrvGuidFromString(c.pszText, guid), ERROR_SUCCESS);
        EXPECT_TRUE(IsEqualGUID(guid, c.guid));
    }
}

TEST(Guid, LayoutIsThatOfWindows)
{
    // Data1 to Data3 in the machine's (little-endian) order, Data4 as written.
    const BYTE abyExpected[16] = {0x55, 0x91, 0x2A, 0x6E, 0x31, 0x7D, 0xD0, 0x11,
                                  0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6};
    EXPECT_EQ(std::memcmp(&GUID_OBX1, abyExpected, sizeof abyExpected), 0);
}

TEST(Guid, ReadingAcceptsLowerCase)
{
    GUID guid{};
    ASSERT_EQ(OrvGuidFromString("{6e2a9155-7d31-11d0-9c55-02a1b3c4d5e6}", guid), ERROR_SUCCESS);
    EXPECT_EQ(guid, GUID_OBX1);
    ASSERT_EQ(OrvGuidFromString(u"{6e2a9155-7D31-11d0-9C55-02a1b3c4d5e6}", guid), ERROR_SUCCESS);
    EXPECT_EQ(guid, GUID_OBX1);
}

TEST(Guid, MalformedTextIsRefusedAndLeavesTheResult)
{
    const char* const apszTexts[] = {
        "",
        "6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6",      // no braces
        "{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E}",     // one digit short
        "{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6F}",   // one digit more
        "{6E2A9155-7D31-11D0-9C5502-A1B3C4D5E6}",    // a dash moved
        "{6E2A9155-7D31-11D0-9C55-02A1B3C4D5G6}",    // not hex
        "{6E2A9155 7D31-11D0-9C55-02A1B3C4D5E6}",    // a blank for a dash
        "(6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6)",    // other brackets
        "{+E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}",    // a sign where a digit belongs
        "{6E2A9155-7D31-11D0-9C55-02A1B3C4D5\xC3\xA6}",
    };
    for (const char* pszText : apszTexts) {
        SCOPED_TRACE(pszText);
        // Seeded with a known non-zero value so the test can tell an untouched result from one
        // that a failed parse zeroed or half wrote.
        GUID guid = IID_IClassFactory;
        EXPECT_EQ(OrvGuidFromString(pszText, guid), ERROR_INVALID_DATA);
        EXPECT_EQ(guid, IID_IClassFactory);
    }
    // A full-width digit is no hex digit, whatever its low byte says.
    GUID guid = IID_IClassFactory;
    // The second text holds a char16_t whose low byte equals that of an ASCII digit, so a reader
    // that narrowed each unit to a byte would accept it.
    EXPECT_EQ(OrvGuidFromString(u"{\uFF16E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}", guid), ERROR_INVALID_DATA);
    EXPECT_EQ(OrvGuidFromString(u"{\u0136E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}", guid), ERROR_INVALID_DATA);
    EXPECT_EQ(guid, IID_IClassFactory);
}

TEST(Guid, ComTextCallsRoundTripThroughTaskMemory)
{
    WCHAR* pwsz = nullptr;
    ASSERT_EQ(StringFromCLSID(GUID_OBX1, &pwsz), S_OK);
    ASSERT_NE(pwsz, nullptr);
    EXPECT_EQ(std::u16string(pwsz), u"{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}");
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(pwsz, &clsid), S_OK);
    EXPECT_EQ(clsid, GUID_OBX1);
    // The string that StringFromCLSID returns is task memory, so it is released with CoTaskMemFree
    // once the round trip is done.
    CoTaskMemFree(pwsz);

    clsid = IID_IUnknown;
    // Text that is not a braced GUID gives CO_E_CLASSSTRING rather than E_INVALIDARG and leaves
    // the output as it was.
    EXPECT_EQ(CLSIDFromString(u"Orv0001.Usd", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, IID_IUnknown);
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(u"{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}", nullptr), E_INVALIDARG);
    EXPECT_EQ(StringFromCLSID(GUID_OBX1, nullptr), E_INVALIDARG);
}
