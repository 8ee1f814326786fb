// What the port checker's tests share: a fixture with an installation root and log of its own
// that loads OrvIo1.so as the broker and the utility do, and sets up the machine the checker looks
// at: pseudo-terminals as serial ports, the IrDA stand-in, the Windows family, registry values, and
// where the tests run beside the tests' emulation (TestStiDeviceList.cpp), what it answers.
#pragma once

#include <orv/platform/Registry.h>
#include <orv/testing/OrvPty.h>

#include "LoggedTest.h"
#include "PortText.h"
#include "common/DynOrvIo1.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

// A child process that takes a named mutex and, if asked, a port, and holds them until it is told
// to end: with Release() it lets them go, with Abandon() it dies holding them.
class CHolder {
public:
    explicit CHolder(const char* pszMutex, const char* pszPort = nullptr);
    ~CHolder() { End('R'); }
    CHolder(const CHolder&) = delete;
    CHolder& operator=(const CHolder&) = delete;

    void Release() { End('R'); }
    void Abandon() { End('A'); }

private:
    void End(char cHow);

    pid_t m_pid = -1;
    int m_fdGo = -1;
};

// What OrvIoGetStatus sums up on a machine: one port ttyA (held by another program or free) or
// none, and the IrDA stand-in.
struct SStatusCase {
    const char* pszName;
    const char* pszFamily;
    bool bPort;
    bool bPortHeld;
    bool bIrda;
    HRESULT hr;
    DWORD dwStatus;
};

class CIoCheckTest : public CLoggedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The library's calls.
    PFNORVIODELETECUSTOMSTIREG m_pfnDeleteCustomStiReg = nullptr;
    PFNORVIOENUMPORTS m_pfnEnumPorts = nullptr;
    PFNORVIOGETSTATUS m_pfnGetStatus = nullptr;
    PFNORVIOSETRELEASELOGGING m_pfnSetReleaseLogging = nullptr;

    // OrvIoEnumPorts with a record whose size is set.
    HRESULT EnumPort(DWORD dwIndex, OrvIoPort& out_port) const;
    // A whole enumeration as PortText lines; *phr (optional) receives the result that ended it:
    // ORVIO_HR_NO_MORE_ITEMS, or the failure.
    std::vector<std::string> Enumerate(HRESULT* phr = nullptr) const;

    // OrvIoGetStatus's result and status on the machine of the case, whose port and list are gone
    // afterwards.
    void ExpectStatus(const SStatusCase& c);

    // A pseudo-terminal as serial port strName in the device folder.
    COrvPty& AddPort(const std::string& strName);
    void RemovePort(const std::string& strName);

    // ORV_WINDOWS_FAMILY; unset again by TearDown.
    static void SetFamily(const char* pszFamily);
    // The tests' still-image emulation: "absent", "nolist" or (NULL) listing the registry's entries.
    static void SetSti(const char* pszMode);
    // The IrDA stand-in installed, and the user's infrared switch (IrEnabled; -1: no value).
    static void SetIrda(bool bStack, int iEnabled = -1);

    static void WriteSz(HKEY hRoot, const std::string& strKey, const char* pszValue, const std::string& strData);
    static void WriteDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwData);
    // A device entry as the port checker writes it, of this system's device unless the description
    // says otherwise.
    static void WriteDeviceEntry(const std::string& strSubKey, const std::string& strPort,
                                 const std::string& strDescription = "OV Vellora");
    // The subkeys of the still-image device list, in the registry's order.
    static std::vector<std::string> DeviceEntries();

private:
    std::vector<std::pair<std::string, std::unique_ptr<COrvPty>>> m_aPorts;
};

// The suites: the checker's calls, and its still-image device list (a machine without infrared
// unless a test asks for one).
class OrvIo1 : public CIoCheckTest {};
class OrvIoSti : public CIoCheckTest {
protected:
    void SetUp() override
    {
        CIoCheckTest::SetUp();
        SetFamily("nt4");
    }
};

// The device list's key.
inline const std::string IMAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Image";
