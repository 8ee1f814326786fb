// The server module where the still-image emulation reports what the real one never does: the
// scripted emulation beside the tests' copy of OrvObx1.so (StiScript).
#include "obex/IOrvObx1.h"

#include "Obx1TestSupport.h"
#include "StiScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Each case runs on the same enabled object and only changes what the scripted emulation reports
// as the hardware configuration.
class CObx1FaultTest : public CObx1ServerTest {};

TEST_F(CObx1FaultTest, GetDeviceInformationFillsTheRecordFromTheDevice)
{
    struct Case {
        DWORD dwReported, dwFilled;
        bool bWarned;
    };
    // Cases are {reported, filled, warned}. 4, 8 and 16 pass through unchanged. 0 and 2 are both
    // replaced by 1 and logged as unknown; for example, 2 reported gives 1 filled plus the text
    // ending "= 2".
    const Case aCases[] = {{4, 4, false}, {8, 8, false}, {16, 16, false}, {0, 1, true}, {2, 1, true}};
    CUniqueComPtr<IOrvObx1> pObx = CreateEnabled();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwReported);
        StiScript::SetHardwareConfiguration(c.dwReported);
        OrvObx1DeviceInfo info;
        // Filling the record with 0xAA first shows which fields the server writes: dwReserved must
        // still read 0xAAAAAAAA afterwards.
        std::memset(&info, 0xAA, sizeof info);
        ASSERT_EQ(pObx->GetDeviceInformation(&info), S_OK);
        EXPECT_EQ(info.dwReserved, 0xAAAAAAAAu) << "not the server's";
        EXPECT_EQ(std::u16string(info.wszDeviceInternalName), TEST_DEVICE);
        EXPECT_EQ(std::u16string(info.wszPortName), u"ttyS0");
        EXPECT_EQ(info.dwHardwareConfiguration, c.dwFilled);
        EXPECT_EQ(LogHas("Obx1    (1)::GetDeviceInformation - Unknown dwHardwareConfiguration = " +
                         std::to_string(c.dwReported)),
                  c.bWarned);
    }
}
