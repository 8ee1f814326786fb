// The port checker's list of port records, reached directly (the checker's code is linked in).
#include "IoCheckTestSupport.h"
#include "iocheck/PortList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Ports = std::vector<std::string>;

// Collects the PortText of each record by index, from 0 until PortListEnum stops answering S_OK,
// so the result shows both order and count.
Ports ListText()
{
    Ports astrPorts;
    OrvIoPort port{};
    for (DWORD i = 0; PortListEnum(i, &port) == S_OK; ++i)
        astrPorts.push_back(PortText(port));
    return astrPorts;
}

// A list of two hardware records and one known only from the still-image list.
void AddThree()
{
    // A failed ASSERT here leaves only this helper. The calling test goes on, and its list
    // comparison then fails as well.
    ASSERT_EQ(PortListAddHw(OrvIoPortTypeSerial, "ttyA", OrvIoHwSerAvailable), S_OK);
    // The narrow and UTF-16 copies of port and device name are given alike; PortText shows "BAD"
    // for a record whose copies differ.
    ASSERT_EQ(PortListAddSti("ttyZ", "Image\\0007", u"ttyZ", u"Image\\0007", OrvIoStiUnknown), S_OK);
    ASSERT_EQ(PortListAddHw(OrvIoPortTypeInfraRed, "IR", OrvIoHwIrYesComNoSock), S_OK);
}

} // namespace

class PortList : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        // The list is reached only through free functions, so it lives outside the fixture.
        // Clearing it on both ends gives each test an empty list and leaves none behind for the
        // next.
        PortListFreeAll();
    }
    void TearDown() override
    {
        PortListFreeAll();
        CLoggedTest::TearDown();
    }
};

TEST_F(PortList, RecordsKeepTheirOrderAndFixedFields)
{
    AddThree();
    // Records come back in the order they were added. The record known only as a still-image port
    // has no hardware name, type 0 and hardware state 0.
    EXPECT_EQ(ListText(), (Ports{
                              "ttyA 1000 1001 - - 0",
                              "- 0 0 ttyZ Image\\0007 65535",
                              "IR 2000 2003 - - 0",
                          }))
        << "every record 1840 bytes, reserved field 0 (PortText says BAD otherwise)";
    OrvIoPort port{};
    // Index 3 is one past the last of the three records.
    EXPECT_EQ(PortListEnum(3, &port), ORVIO_HR_NO_MORE_ITEMS);
    EXPECT_EQ(PortListEnum(0, nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("PortList--PortListEnum - Invalid out_pOrvIoPort"));
}

TEST_F(PortList, AddsRefuseMissingAndTakenNames)
{
    AddThree();
    // MAX_PATH characters of 'x', which the list refuses as too long a name.
    const std::string strLong(MAX_PATH, 'x');
    struct Case {
        const char* pszName;
        HRESULT hr;
        const char* pszLine;
    };
    // Each call runs while the array is built, after AddThree and in the order listed; the loop
    // below only checks the stored results.
    const Case aCases[] = {
        {"hardware name missing", PortListAddHw(OrvIoPortTypeSerial, nullptr, 0),
         "PortList--PortListAddHw - Invalid in_pcszHwName"},
        {"hardware name empty", PortListAddHw(OrvIoPortTypeSerial, "", 0),
         "PortList--PortListAddHw - Invalid in_pcszHwName"},
        {"hardware name too long", PortListAddHw(OrvIoPortTypeSerial, strLong.c_str(), 0),
         "PortList--PortListAddHw - Invalid in_pcszHwName"},
        {"hardware name taken, other case", PortListAddHw(OrvIoPortTypeSerial, "TTYa", 0),
         "PortList--PortListAddHw - Port Already In List - Failed"},
        {"hardware name is a still-image port", PortListAddHw(OrvIoPortTypeSerial, "ttyZ", 0),
         "PortList--PortListAddHw - Port Already Added As STI - Failed"},
        {"still-image port missing", PortListAddSti(nullptr, "Image\\0001", u"x", u"Image\\0001", 1),
         "PortList--PortListAddSti - Invalid in_pcszStiCreateFileName"},
        {"device name missing", PortListAddSti("ttyQ", nullptr, u"ttyQ", u"x", 1),
         "PortList--PortListAddSti - Invalid in_pcszStiDeviceName"},
        {"wide port missing", PortListAddSti("ttyQ", "Image\\0001", nullptr, u"Image\\0001", 1),
         "PortList--PortListAddSti - Invalid in_pcwszStiCreateFileName"},
        {"wide device name missing", PortListAddSti("ttyQ", "Image\\0001", u"ttyQ", nullptr, 1),
         "PortList--PortListAddSti - Invalid in_pcwszStiDeviceName"},
        // Kept: these refusals of PortListAddSti name PortListAddHw.
        {"still-image port taken", PortListAddSti("ttyz", "Image\\0001", u"ttyz", u"Image\\0001", 1),
         "PortList--PortListAddHw - Port Already In List - Failed"},
        {"still-image port is hardware", PortListAddSti("ttyA", "Image\\0001", u"ttyA", u"Image\\0001", 1),
         "PortList--PortListAddHw - Port Already Added As HW - Failed"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Every refusal, whether of a missing or a taken name, answers E_INVALIDARG; only the log
        // line tells the cases apart.
        EXPECT_EQ(c.hr, E_INVALIDARG);
        EXPECT_TRUE(LogHas(c.pszLine));
    }
    EXPECT_EQ(ListText().size(), 3u) << "nothing was added";
}

TEST_F(PortList, LookupsIgnoreCase)
{
    AddThree();
    OrvIoPort port{};
    // Lookups compare names regardless of case, and GetSti finds a record by its still-image port.
    EXPECT_EQ(PortListGetHw("TTYA", &port), S_OK);
    EXPECT_EQ(PortText(port), "ttyA 1000 1001 - - 0");
    EXPECT_EQ(PortListGetSti("TtYz", &port), S_OK);
    EXPECT_EQ(PortText(port), "- 0 0 ttyZ Image\\0007 65535");
    // A null output pointer is accepted for a name that is not found; the answer is then S_FALSE.
    EXPECT_EQ(PortListGetHw("ttyZ", nullptr), S_FALSE) << "a still-image port is no hardware name";
    EXPECT_EQ(PortListGetSti("ttyA", nullptr), S_FALSE);
    EXPECT_EQ(PortListGetHw(nullptr, &port), E_INVALIDARG);
}

TEST_F(PortList, RemovingKeepsTheOthersInOrder)
{
    struct Case {
        const char* pszName;
        HRESULT (*pfnRemove)(const char*) noexcept;
        const char* pszPort;
        HRESULT hr;
        Ports astrLeft;
    };
    const Case aCases[] = {
        {"the first", PortListRemoveHw, "ttyA", S_OK, {"- 0 0 ttyZ Image\\0007 65535", "IR 2000 2003 - - 0"}},
        {"the middle by its still-image port", PortListRemoveSti, "TTYZ", S_OK,
         {"ttyA 1000 1001 - - 0", "IR 2000 2003 - - 0"}},
        {"the last", PortListRemoveHw, "ir", S_OK, {"ttyA 1000 1001 - - 0", "- 0 0 ttyZ Image\\0007 65535"}},
        {"none by a name it has only as still-image port", PortListRemoveHw, "ttyZ", S_FALSE,
         {"ttyA 1000 1001 - - 0", "- 0 0 ttyZ Image\\0007 65535", "IR 2000 2003 - - 0"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from the same three records, because the case before it removed one.
        PortListFreeAll();
        AddThree();
        EXPECT_EQ(c.pfnRemove(c.pszPort), c.hr);
        EXPECT_EQ(ListText(), c.astrLeft);
    }
}

TEST_F(PortList, SetReplacesTheRecordInItsPlace)
{
    AddThree();
    OrvIoPort port{};
    // The fetched record keeps its still-image fields, and PortListSet finds its place by them.
    ASSERT_EQ(PortListGetSti("ttyZ", &port), S_OK);
    // A port first known from the still-image list turns out to be hardware.
    std::strcpy(port.szHwName, "TTYZ");
    port.dwType = OrvIoPortTypeSerial;
    port.HwStatus = OrvIoHwSerOpenByOther;
    // The reserved field is set to 7, yet the listing below shows no "BAD", so PortListSet stores
    // the record with the reserved field at 0.
    port.dwReserved = 7;
    EXPECT_EQ(PortListSet(&port), S_OK);
    // The record stays in the middle; the hardware name is stored as given ("TTYZ") beside the
    // still-image port "ttyZ", with type 1000 and state 1003.
    EXPECT_EQ(ListText(), (Ports{
                              "ttyA 1000 1001 - - 0",
                              "TTYZ 1000 1003 ttyZ Image\\0007 65535",
                              "IR 2000 2003 - - 0",
                          }));

    OrvIoPort unknown{};
    unknown.dwSize = sizeof unknown;
    std::strcpy(unknown.szHwName, "ttyQ");
    // No record has this name, so nothing is replaced.
    EXPECT_EQ(PortListSet(&unknown), S_FALSE);

    OrvIoPort empty{};
    EXPECT_EQ(PortListSet(&empty), E_INVALIDARG);
    EXPECT_TRUE(LogHas("PortList--PortListSet - Invalid Empty szHwName And szStiCreateFileName - Failed"));
    std::strcpy(port.szStiCreateFileName, "ttyA");
    // The still-image port "ttyA" no longer matches the hardware name "TTYZ", even ignoring case,
    // so this time the record is refused.
    EXPECT_EQ(PortListSet(&port), E_INVALIDARG);
    EXPECT_TRUE(LogHas("PortList--PortListSet - Mismatched szHwName = TTYZ and szStiCreateFileName = ttyA"));
}
