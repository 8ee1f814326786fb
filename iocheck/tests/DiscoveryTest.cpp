// Port discovery per Windows family: which registry scans and infrared steps run, on a machine of
// pseudo-terminals whose registry lists ports in every place the families look.
#include "IoCheckTestSupport.h"
#include "common/HelpReg.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Ports = std::vector<std::string>;

namespace {

// One family's run: the family handed to the checker, the HRESULT that ends the enumeration, the
// PortText lines expected in order, and log lines that must each appear somewhere in the log, with
// other lines allowed.
struct SFamilyCase {
    const char* pszName;
    const char* pszFamily;
    HRESULT hr;
    Ports astrPorts;
    std::vector<const char*> apszLines;   // logged
};

// Every row runs on the same machine, so the rows differ only in where each family looks. The 9x
// row expects the enumeration to go on past the *Pnp0500 subkey that has no PortName, where only a
// log line is written; contrast AnUnreadablePortNameEndsAnNtEnumeration. The Nt3 and Unknown rows
// expect no ports at all, because the enumeration fails at index 0.
const SFamilyCase FAMILY_CASES[] = {
    {"Win9x", "9x", ORVIO_HR_NO_MORE_ITEMS,
     {
         "ttyA 1000 1001 ttyA Image\\0000 1",
         "ttyB 2000 2001 ttyB Image\\0001 1",   // the infrared stack's COM port
         "ttyP 1000 1FFF ttyP Image\\0002 1",   // listed, but there is no such device
         "- 0 0 NONE_IRSOCK Image\\0005 65535",
     },
     {"OrvIoHw --OrvIoHwGetReg9xPnp0500 - Ignoring PortName LPT1",
      "OrvIoHw --OrvIoHwGetReg9xPnp0500 - Get *Pnp0500\\xxxx\\PortName Failed"}},
    {"Nt4", "nt4", ORVIO_HR_NO_MORE_ITEMS,
     {
         "ttyA 1000 1001 ttyA Image\\0000 1",
         "ttyB 1000 1001 ttyB Image\\0001 1",
         "ttyQ 1000 1FFF ttyQ Image\\0002 1",
         "- 0 0 NONE_IRSOCK Image\\0005 65535",
     },
     {}},
    {"Nt5", "nt5", ORVIO_HR_NO_MORE_ITEMS,
     {
         "ttyA 1000 1001 ttyA Image\\0000 1",
         "ttyB 1000 1001 ttyB Image\\0001 1",
         "ttyQ 1000 1FFF ttyQ Image\\0002 1",
         "IR 2000 2001 IR Image\\0005 1",   // the entry of the 9x system before the upgrade
     },
     {"OrvIoHw --OrvIoHwInitIrNt5 - OS Upgrade Reflected In IR - enum = 5"}},
    {"Nt3", "nt3", HRESULT_FROM_WIN32(1150), {}, {"OrvIo   --OrvIoInitialize - Unsupported OS Version - Failed"}},
    {"Unknown", "vms", ORVERR1_HR_API_FAILED, {}, {"OrvIo   --OrvIoGetOsVersion - Failed = 10"}},
};

} // namespace

// A parameterized fixture, so each row of FAMILY_CASES runs with a fresh load of the library, a
// fresh log and a fresh registry.
class OrvIoInitialize : public CIoCheckTest, public ::testing::WithParamInterface<SFamilyCase> {};

TEST_P(OrvIoInitialize, EachFamilyLooksWhereItsPortsAreListed)
{
    const SFamilyCase& c = GetParam();
    // Sets ORV_WINDOWS_FAMILY, which TearDown unsets again.
    SetFamily(c.pszFamily);
    // Writes the IrDA stack's Present value but no IrEnabled value, so the user's switch is left
    // unset.
    SetIrda(true);
    // Only ttyA and ttyB exist as pseudo-terminals. Every other name in the registry below has no
    // device behind it.
    AddPort("ttyA");
    AddPort("ttyB");
    // The serial port map lists the device folder's ports; the other keys are as Windows left them.
    const std::string strPnp0500 = "Enum\\Bios\\*Pnp0500";
    // Three *Pnp0500 subkeys: a COM port name, a printer name, and a subkey without PortName. The
    // 9x row expects the second and third to show up only in the log.
    WriteSz(HKEY_LOCAL_MACHINE, strPnp0500 + "\\0000", "PortName", "ttyB");
    WriteSz(HKEY_LOCAL_MACHINE, strPnp0500 + "\\0001", "PortName", "LPT1");
    WriteSz(HKEY_LOCAL_MACHINE, strPnp0500 + "\\0002", "FriendlyName", "no port name");
    WriteSz(HKEY_LOCAL_MACHINE, "Enum\\Bios\\*Pnp0501\\0000", "PortName", "ttyP");
    const std::string strParameters = "System\\CurrentControlSet\\Services\\Serial\\Parameters";
    // Serial0 and Serial1 give the NT families their DosDevices names, ttyQ and ttyA.
    WriteSz(HKEY_LOCAL_MACHINE, strParameters + "\\Serial0", "DosDevices", "ttyQ");
    WriteSz(HKEY_LOCAL_MACHINE, strParameters + "\\Serial1", "DosDevices", "ttyA");
    WriteSz(HKEY_LOCAL_MACHINE, "Enum\\Infrared\\VirtualPorts", "VirtualComPortName", "ttyB");
    // A device entry left at subkey 0005 before the run. 9x and NT 4 report it as NONE_IRSOCK, and
    // NT 5 reports it as IR with its enumeration number logged.
    WriteDeviceEntry("0005", "NONE_IRSOCK");

    HRESULT hr = S_OK;
    EXPECT_EQ(Enumerate(&hr), c.astrPorts);
    EXPECT_EQ(hr, c.hr);
    // Streams the missing line into the failure message, so a failed check names it.
    for (const char* pszLine : c.apszLines)
        EXPECT_TRUE(LogHas(pszLine)) << pszLine;
}

// Names each instance after the row's pszName, which holds only letters and digits, as test names
// must.
INSTANTIATE_TEST_SUITE_P(Families, OrvIoInitialize, ::testing::ValuesIn(FAMILY_CASES),
                         [](const auto& info) { return std::string(info.param.pszName); });

class OrvIoHw : public CIoCheckTest {};

TEST_F(OrvIoHw, InfraredStateFollowsItsPortSocketsAndSwitch)
{
    // Unlike FAMILY_CASES, every case here starts from an empty device list, so each expects its
    // single port at Image\0000.
    struct Case {
        const char* pszName;
        const char* pszFamily;
        bool bComPort;   // the 9x stack's virtual COM port, ttyB
        bool bStack;     // the machine has an IrDA stack
        // SetIrda writes IrEnabled only when this is 0 or more.
        int iEnabled;    // the user's switch, -1: never set
        Ports astrPorts;
    };
    // On 9x the expected line changes with the COM port, the stack and the switch. On NT 5, the
    // two cases without a stack or with the switch off expect the same line.
    const Case aCases[] = {
        {"9x, COM port and sockets", "9x", true, true, -1, {"ttyB 2000 2001 ttyB Image\\0000 1"}},
        {"9x, COM port, infrared switched off", "9x", true, true, 0, {"ttyB 2000 2002 ttyB Image\\0000 1"}},
        {"9x, COM port, no IrDA stack", "9x", true, false, 1, {"ttyB 2000 2003 ttyB Image\\0000 1"}},
        {"9x, sockets only", "9x", false, true, 1, {"NONE_IRSOCK 2000 2004 NONE_IRSOCK Image\\0000 1"}},
        {"9x, no COM port, switched off", "9x", false, true, 0, {"NONE_IRSOCK 2000 2005 NONE_IRSOCK Image\\0000 1"}},
        {"9x, no infrared at all", "9x", false, false, -1, {"NONE_IRSOCK 2000 2006 NONE_IRSOCK Image\\0000 1"}},
        {"NT 5 with sockets", "nt5", false, true, -1, {"IR 2000 2001 IR Image\\0000 1"}},
        // Mended: infrared that does not answer was listed as usable (first with sockets, then as a
        // COM port without them), so the utility offered it where it cannot work.
        {"NT 5 without an IrDA stack", "nt5", false, false, -1, {"IR 2000 2006 IR Image\\0000 1"}},
        {"NT 5, infrared switched off", "nt5", false, true, 0, {"IR 2000 2006 IR Image\\0000 1"}},
        {"NT 4 has no infrared: the COM port is a serial port", "nt4", true, true, -1,
         {"ttyB 1000 1001 ttyB Image\\0000 1"}},
    };
    // The cases share one fixture and one library load, so the end of each iteration undoes what
    // its start set up.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetFamily(c.pszFamily);
        SetIrda(c.bStack, c.iEnabled);
        if (c.bComPort) {
            AddPort("ttyB");
            WriteSz(HKEY_LOCAL_MACHINE, "Enum\\Infrared\\VirtualPorts", "VirtualComPortName", "ttyB");
        }
        // With no HRESULT pointer, Enumerate also expects the enumeration to end with
        // ORVIO_HR_NO_MORE_ITEMS.
        EXPECT_EQ(Enumerate(), c.astrPorts);
        if (c.bComPort)
            RemovePort("ttyB");
        // Deleting Enum and Control Panel removes the virtual COM port name and IrEnabled, so a
        // later case with iEnabled -1 finds no switch. Present is not deleted, but the next
        // SetIrda overwrites it.
        HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, "Enum", FALSE);
        HelpRegRecursiveDelete(HKEY_CURRENT_USER, "Control Panel", FALSE);
        // ASSERT ends the test here, because a device list left behind would move every later case
        // off Image\0000.
        ASSERT_EQ(m_pfnDeleteCustomStiReg(), S_OK);
    }
    // The log accumulates over all the cases, so these checks say only that some case wrote each
    // line.
    EXPECT_TRUE(LogHas("OrvIoHw --OrvIoHwInitIr95 - IrEnabled Not Entry Found"));
    EXPECT_TRUE(LogHas("OrvIoHw --OrvIoHwGet9xIrPort - IR Comm Not Configured"));
    EXPECT_TRUE(LogHas("OrvIoHw --OrvIoHwGet9xIrPort - Status = Yes-Com/Disabled"));
    EXPECT_TRUE(LogHas("OrvIoHw --OrvIoHwGet9xIrPort - Status = No-Com/No-Sock"));
    EXPECT_TRUE(LogHas("OrvIoHw --OrvIoHwGetIrSock - No IR-Sock Support"));
}

TEST_F(OrvIoHw, AnUnreadablePortNameEndsAnNtEnumeration)
{
    SetFamily("nt4");
    AddPort("ttyA");
    // Serial0 exists but has no DosDevices value.
    WriteSz(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Serial\\Parameters\\Serial0", "Other", "x");
    HRESULT hr = S_OK;
    // NT 4 stops the whole enumeration at the unreadable subkey instead of skipping it, so even
    // ttyA is not listed.
    EXPECT_EQ(Enumerate(&hr), Ports{});
    EXPECT_EQ(hr, ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("OrvIoHw --OrvIoHwGetRegNtSerParamList - Get Ser_Param\\xxxx\\DosDevices Failed"));
    OrvIoPort port{};
    // Index 1 would be accepted only after index 0 had succeeded and left a list.
    EXPECT_EQ(EnumPort(1, port), E_INVALIDARG) << "no list was left behind";
}
