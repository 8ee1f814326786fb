// The port checker where the still-image emulation fails it: the tests' emulation beside the
// checker's copy in their folder (TestStiDeviceList.cpp) is told to fail, or to hold a call of the
// checker inside the device list.
#include "IoCheckTestSupport.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <thread>
#include <vector>

using Ports = std::vector<std::string>;

// The list used to grow by one entry per port at every enumeration while the devices could not be
// listed, until the 255 numbers were gone and every enumeration failed.
TEST_F(OrvIoSti, AListThatCannotBeReadGrowsNoFurther)
{
    SetSti("nolist");
    AddPort("ttyA");
    AddPort("ttyB");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Enumerate(), (Ports{
                                   "ttyA 1000 1001 ttyA Image\\0000 1",
                                   "ttyB 1000 1001 ttyB Image\\0001 1",
                               }));
    }
    EXPECT_EQ(DeviceEntries(), (Ports{"0000", "0001"}));
}

TEST_F(OrvIoSti, WithoutStillImageSupportNoDeviceIsListed)
{
    struct Case {
        const char* pszFamily;
        HRESULT hr;
        Ports astrPorts;
    };
    const Case aCases[] = {
        {"nt4", ORVIO_HR_NO_MORE_ITEMS, {"ttyA 1000 1001 - - 3"}},
        {"9x", ORVIO_HR_NO_MORE_ITEMS, {"ttyA 1000 1001 - - 3", "NONE_IRSOCK 2000 2006 - - 3"}},
        {"nt5", ORVERR1_HR_NOT_INITIALIZED, {}},
    };
    SetSti("absent");
    AddPort("ttyA");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFamily);
        SetFamily(c.pszFamily);
        HRESULT hr = S_OK;
        EXPECT_EQ(Enumerate(&hr), c.astrPorts);
        EXPECT_EQ(hr, c.hr);
    }
    EXPECT_TRUE(LogHas("OrvIoSti--OrvIoStiInit98 - OS Does Not Support STI"));
    EXPECT_TRUE(DeviceEntries().empty());
}

TEST_F(OrvIo1, StatusWithoutStillImageSupport)
{
    const SStatusCase aCases[] = {
        {"a free port", "nt4", true, false, false, S_OK, 0x103},
        {"only infrared sockets without a COM port", "9x", false, false, true, S_OK, 0x203},
        {"NT 5 fails", "nt5", true, false, false, ORVERR1_HR_NOT_INITIALIZED, 0},
    };
    SetSti("absent");
    for (const SStatusCase& c : aCases)
        ExpectStatus(c);
}

TEST_F(OrvIo1, ACallInAnotherThreadRefusesEveryCall)
{
    AddPort("ttyA");
    SetFamily("nt4");
    const std::string strGate = Root() + "gate";
    ASSERT_EQ(mkfifo(strGate.c_str(), 0600), 0);
    ASSERT_EQ(setenv("ORV_TEST_STI_GATE", strGate.c_str(), 1), 0);
    HRESULT hrInside = E_FAIL;
    std::thread inside([&] {
        OrvIoPort port{};
        hrInside = EnumPort(0, port);
    });
    // The FIFO opens once the call inside has reached the device list.
    const int fdGate = open(strGate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fdGate, 0);
    OrvIoPort port{};
    OrvIoGetStatusCode eStatus{};
    EXPECT_EQ(EnumPort(0, port), ORVIO_HR_ALREADY_INITIALIZED);
    EXPECT_EQ(m_pfnGetStatus(&eStatus), ORVIO_HR_ALREADY_INITIALIZED);
    EXPECT_EQ(m_pfnSetReleaseLogging(TRUE), ORVIO_HR_ALREADY_INITIALIZED);
    EXPECT_EQ(m_pfnDeleteCustomStiReg(), ORVIO_HR_ALREADY_INITIALIZED);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoMutexAcquire - Already Initialized - Failed"));
    EXPECT_EQ(write(fdGate, "g", 1), 1);
    close(fdGate);
    inside.join();
    EXPECT_EQ(hrInside, S_OK);
}
