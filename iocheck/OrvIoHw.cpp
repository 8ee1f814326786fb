/*
 * Finds the machine's serial and infrared ports and writes each into the port list with its state.
 * The four serial scans are table-driven and share one path. ScanSerialKey walks a registry key,
 * ReadPortName reads each entry's name, AddSerialPort drops names that are not serial port names
 * and opens each new port once through OrvIoHwUpdateSerHwStatus, and PutHwPort merges the result
 * into a record found by hardware name or still-image port name. The infrared steps combine the 9x
 * virtual COM port, an IrDA socket probe and the user's switch into one state, and on NT 5 they
 * first rewrite still-image entries left by an upgrade. Failures inside a step are thrown as
 * HRESULTs and end in the RunHr frame of that step.
 */
#include "iocheck/OrvIoHw.h"

#include <orv/platform/Comm.h>
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/IrDa.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "common/HelpReg.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RegKey.h"
#include "iocheck/OrvIo.h"
#include "iocheck/OrvIoSti.h"
#include "iocheck/PortList.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The port name is appended as it stands, so the transport and this code must build the same name
// for a port.
constexpr const char* PORT_MUTEX_PREFIX = "ORVIOHW_MUTEXPORT_";
// The hardware name NT 5 gives its infrared port; on 9x the name is the stack's virtual COM port.
constexpr const char* IR_PORT_NT5 = "IR";
// The hardware name of the 9x infrared record when the stack has no COM port; also the still-image
// name an upgrade leaves behind.
constexpr const char* IR_PORT_NONE = "NONE_IRSOCK";

// One registry scan for serial ports.
struct SSerialScan {
    // Opened under HKEY_LOCAL_MACHINE with KEY_READ.
    const char* pszKey;
    const char* pszNameValue;   // NULL: the key's values are the names; else this value of each subkey
    // When true, ReadPortName logs pszUnreadable as a warning and returns S_FALSE; when false, it
    // logs it as an error and returns the failure, which ends the scan.
    bool bSkipUnreadable;       // a name that cannot be read skips its entry rather than ending the scan
    // Logged as a warning when the key cannot be opened; the scan then returns S_FALSE.
    const char* pszOpenFailed;
    const char* pszUnreadable;
    // Callbacks rather than one shared format, so each scan's lines name its own public function.
    void (*pfnLogIgnoring)(const char* pszPort);
    void (*pfnLogStatus)(const char* pszPort, DWORD dwHwStatus);
};

// Reads the key's values directly, and a name that cannot be read fails the whole scan.
const SSerialScan SCAN_SERIAL_COMM = {
    "Hardware\\DeviceMap\\SerialComm",
    nullptr,
    false,
    "OrvIoHw --OrvIoHwGetRegSerialCommList - Open SerialComm Key Failed",
    "OrvIoHw --OrvIoHwGetRegSerialCommList - Get SerialComm Value Failed",
    [](const char* psz) { LogWarningDev("OrvIoHw --OrvIoHwGetRegSerialCommList - Ignoring PortName %s", psz); },
    [](const char* psz, DWORD dw) {
        LogStatusDev("OrvIoHw --OrvIoHwGetRegSerialCommList - Port %s HwStatus = %Xh", psz, static_cast<unsigned>(dw));
    },
};

// Reads each subkey's PortName and skips subkeys whose name cannot be read.
const SSerialScan SCAN_PNP0500 = {
    "Enum\\Bios\\*Pnp0500",
    "PortName",
    true,
    "OrvIoHw --OrvIoHwGetReg9xPnp0500 - Open *Pnp0500 Key Failed",
    "OrvIoHw --OrvIoHwGetReg9xPnp0500 - Get *Pnp0500\\xxxx\\PortName Failed",
    [](const char* psz) { LogWarningDev("OrvIoHw --OrvIoHwGetReg9xPnp0500 - Ignoring PortName %s", psz); },
    [](const char* psz, DWORD dw) {
        LogStatusDev("OrvIoHw --OrvIoHwGetReg9xPnp0500 - Port %s HwStatus = %Xh", psz, static_cast<unsigned>(dw));
    },
};

// Same as the *Pnp0500 scan, for the other BIOS serial device id.
const SSerialScan SCAN_PNP0501 = {
    "Enum\\Bios\\*Pnp0501",
    "PortName",
    true,
    "OrvIoHw --OrvIoHwGetReg9xPnp0501 - Open *Pnp0501 Key Failed",
    "OrvIoHw --OrvIoHwGetReg9xPnp0501 - Get *Pnp0501\\xxxx\\PortName Failed",
    [](const char* psz) { LogWarningDev("OrvIoHw --OrvIoHwGetReg9xPnp0501 - Ignoring PortName %s", psz); },
    [](const char* psz, DWORD dw) {
        LogStatusDev("OrvIoHw --OrvIoHwGetReg9xPnp0501 - Port %s HwStatus = %Xh", psz, static_cast<unsigned>(dw));
    },
};

// Reads each subkey's DosDevices value, and an unreadable one fails the scan.
const SSerialScan SCAN_SER_PARAM = {
    "System\\CurrentControlSet\\Services\\Serial\\Parameters",
    "DosDevices",
    false,
    "OrvIoHw --OrvIoHwGetRegNtSerParamList - Open Ser_Param Key Failed",
    "OrvIoHw --OrvIoHwGetRegNtSerParamList - Get Ser_Param\\xxxx\\DosDevices Failed",
    [](const char* psz) { LogWarningDev("OrvIoHw --OrvIoHwGetRegNtSerParamList - Ignoring PortName %s", psz); },
    [](const char* psz, DWORD dw) {
        LogStatusDev("OrvIoHw --OrvIoHwGetRegNtSerParamList - Port %s HwStatus = %Xh", psz,
                     static_cast<unsigned>(dw));
    },
};

bool IsSerialPortName(const char* pszName)
{
    // Case-insensitive prefix match. sizeof minus one drops the terminator, which holds only while
    // COMM_PORT_NAME_PREFIX is a char array and not a pointer.
    return strncasecmp(pszName, COMM_PORT_NAME_PREFIX, sizeof COMM_PORT_NAME_PREFIX - 1) == 0;
}

// Gives a port its hardware type, name and state: the record with that hardware name, else the one
// with that still-image port name, else a new one.
void PutHwPort(DWORD dwType, const char* pszName, DWORD dwHwStatus)
{
    OrvIoPort port{};
    // The hardware lookup comes first. The still-image lookup then ties a port the still-image
    // list already names to its hardware, and only a name found by neither gets a new record.
    if (PortListGetHw(pszName, &port) != S_OK && PortListGetSti(pszName, &port) != S_OK) {
        ThrowIfFailed(PortListAddHw(dwType, pszName, dwHwStatus));
        return;
    }
    port.dwType = dwType;
    std::strcpy(port.szHwName, pszName);   // the lookup found it, so it fits
    port.HwStatus = dwHwStatus;
    ThrowIfFailed(PortListSet(&port));
}

// The port name of the entry at dwIndex: S_OK, S_FALSE for an entry skipped,
// UTILREG_HR_NO_MORE_ITEMS after the last, or the failure.
HRESULT ReadPortName(const SSerialScan& scan, HKEY hKey, DWORD dwIndex, char (&out_szPort)[MAX_PATH])
{
    char szName[MAX_PATH];
    // Counted in bytes; for char it equals the character count.
    DWORD cchName = sizeof szName;
    HRESULT hr = S_OK;
    if (scan.pszNameValue == nullptr) {
        DWORD dwType = REG_NONE;
        DWORD cbPort = sizeof out_szPort;
        hr = UtilRegEnumValue(hKey, dwIndex, szName, &cchName, nullptr, &dwType, reinterpret_cast<BYTE*>(out_szPort),
                              &cbPort, TRUE);
        // This also passes UTILREG_HR_NO_MORE_ITEMS back unlogged, so the end of the key is never
        // reported as unreadable.
        if (FAILED(hr))
            return hr;
        // The value is the port name only if it is a string and its terminator lies within the
        // bytes read; anything else counts as unreadable.
        if (dwType != REG_SZ || std::memchr(out_szPort, '\0', cbPort) == nullptr)
            hr = ORVERR1_HR_FAILED;
    } else {
        FILETIME ftWritten{};
        // Only the subkey's name is wanted here; the port name is then read from its pszNameValue
        // value.
        hr = UtilRegEnumKeyEx(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, &ftWritten, TRUE);
        if (FAILED(hr))
            return hr;
        DWORD cbPort = sizeof out_szPort;
        hr = HelpRegGetSz(hKey, szName, scan.pszNameValue, out_szPort, &cbPort, scan.bSkipUnreadable ? FALSE : TRUE);
    }
    if (SUCCEEDED(hr))
        return S_OK;
    // S_FALSE lets ScanSerialKey move on to the next index without adding a port.
    if (scan.bSkipUnreadable) {
        LogWarningApi("%s", scan.pszUnreadable);
        return S_FALSE;
    }
    LogErrorApi("%s", scan.pszUnreadable);
    return hr;
}

void AddSerialPort(const SSerialScan& scan, const char* pszPort)
{
    // For example, a value naming a parallel or virtual device is logged through the scan's
    // callback and not listed.
    if (!IsSerialPortName(pszPort)) {
        scan.pfnLogIgnoring(pszPort);
        return;
    }
    // A port an earlier scan listed is left as it is, and not opened a second time.
    if (PortListGetHw(pszPort, nullptr) == S_OK)
        return;
    // Overwritten by OrvIoHwUpdateSerHwStatus, which sets it on every success.
    DWORD dwHwStatus = OrvIoHwReserved;
    // A failure here throws and ends the whole scan, not just this port.
    ThrowIfFailed(OrvIoHwUpdateSerHwStatus(pszPort, &dwHwStatus));
    if (OrvIoReleaseLogging())
        scan.pfnLogStatus(pszPort, dwHwStatus);
    PutHwPort(OrvIoPortTypeSerial, pszPort, dwHwStatus);
}

HRESULT ScanSerialKey(const SSerialScan& scan) noexcept
{
    return RunHr("OrvIoHw --ScanSerialKey - Unexpected Exception - Failed", [&] {
        CRegKey key;
        // A missing key is not a failure, because scans run for keys that a given system family
        // may not have.
        if (FAILED(UtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, scan.pszKey, 0, KEY_READ, key.Receive(), FALSE))) {
            LogWarningApi("%s", scan.pszOpenFailed);
            return S_FALSE;
        }
        // The loop ends only at UTILREG_HR_NO_MORE_ITEMS or at a thrown failure.
        for (DWORD dwIndex = 0;; ++dwIndex) {
            char szPort[MAX_PATH];
            const HRESULT hr = ReadPortName(scan, key.Get(), dwIndex, szPort);
            if (hr == UTILREG_HR_NO_MORE_ITEMS)
                return S_OK;
            // S_FALSE is no failure, so it passes here and is then skipped by the S_OK test.
            ThrowIfFailed(hr);
            if (hr == S_OK)
                AddSerialPort(scan, szPort);
        }
    });
}

// Whether this system's serial transport holds the port: it keeps the port's mutex while it has the
// port open, so a mutex that cannot be taken says so.
DWORD PortMutexState(const char* pszPort)
{
    const std::string strName = PORT_MUTEX_PREFIX + std::string(pszPort);
    // Not initially owned. Opens the transport's mutex if it exists, otherwise creates an unowned
    // one under the same name.
    CUniqueHandle hMutex(CreateMutex(nullptr, FALSE, strName.c_str()));
    if (!hMutex) {
        LogErrorApi("OrvIoHw --OrvIoHwUpdateSerHwStatus - CreateMutex Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    // A zero timeout never blocks. WAIT_TIMEOUT means another holder has the mutex, so the access
    // denial comes from this system's transport.
    const DWORD dwWait = WaitForSingleObject(hMutex.Get(), 0);
    if (dwWait == WAIT_FAILED) {
        LogErrorApi("OrvIoHw --OrvIoHwUpdateSerHwStatus - WaitForSingleObject Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    DWORD dwHwStatus = OrvIoHwSerOpenByUs;
    // The mutex was acquired (also when it was abandoned), so no transport holds the port and
    // another program must have it open. It is released at once so the transport can take it
    // later.
    if (dwWait != WAIT_TIMEOUT) {
        dwHwStatus = OrvIoHwSerOpenByOther;
        if (!ReleaseMutex(hMutex.Get())) {
            LogErrorApi("OrvIoHw --OrvIoHwUpdateSerHwStatus - ReleaseMutex Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
        }
    }
    // Detached first so CUniqueHandle does not close it a second time; a close failure is only
    // logged.
    if (!CloseHandle(hMutex.Detach())) {
        LogErrorApi("OrvIoHw --OrvIoHwUpdateSerHwStatus - CloseHandle Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    }
    return dwHwStatus;
}

// The 9x family's infrared COM port, its record made InfraRed with a state not yet known; false
// when the infrared stack has none.
bool OrvIoHwGet9xIrPort(char (&out_szPort)[MAX_PATH])
{
    DWORD cbPort = sizeof out_szPort;
    const HRESULT hr = HelpRegGetSz(HKEY_LOCAL_MACHINE, "Enum\\Infrared\\VirtualPorts", "VirtualComPortName",
                                    out_szPort, &cbPort, FALSE);
    // This failure code or an empty name means the stack has no COM port. Any other failure throws
    // on the next line.
    if (hr == ORVERR1_HR_API_FAILED || (SUCCEEDED(hr) && out_szPort[0] == '\0')) {
        LogWarningApi("OrvIoHw --OrvIoHwGet9xIrPort - IR Comm Not Configured");
        return false;
    }
    ThrowIfFailed(hr);
    if (OrvIoReleaseLogging())
        LogStatusDev("OrvIoHw --OrvIoHwGet9xIrPort - Registered IR Port = %s", out_szPort);
    // Listed now with an unknown state. OrvIoHwInitIr95 sets the final state through PutHwPort,
    // which finds this record by hardware name.
    PutHwPort(OrvIoPortTypeInfraRed, out_szPort, OrvIoHwIrUnknown);
    return true;
}

// The user's infrared switch; on when it cannot be read.
bool IrEnabled()
{
    DWORD dwEnabled = 1;
    // Reset after a failed read so that a value the failed call may have written is not used.
    if (FAILED(HelpRegGetDword(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, &dwEnabled, FALSE))) {
        LogWarningApi("OrvIoHw --OrvIoHwInitIr95 - IrEnabled Not Entry Found");
        dwEnabled = 1;
    }
    if (OrvIoReleaseLogging()) {
        if (dwEnabled != 0)
            LogStatusDev("OrvIoHw --OrvIoHwGet9xIrPort - IR Enabled");
        else
            LogStatusDev("OrvIoHw --OrvIoHwGet9xIrPort - IR Disabled");
    }
    return dwEnabled != 0;
}

// An entry left by an upgrade from the 9x family names its port "NONE_IRSOCK"; on NT 5 the port is
// "IR". Every entry is looked at, also those behind a gap in the numbers.
void ReflectUpgradeInIr()
{
    std::vector<SStiEntry> aEntries;
    ThrowIfFailed(OrvIoStiReadEntries(aEntries));
    for (const SStiEntry& entry : aEntries) {
        // Only entries whose CreateFileName matches "NONE_IRSOCK" by PortListSameName's rule are
        // rewritten.
        if (!PortListSameName(entry.strCreateFileName.c_str(), IR_PORT_NONE))
            continue;
        const std::string strKey = std::string(ORVIO_STI_KEY) + "\\" + entry.strSubKey;
        // sizeof "IR" is 3, so the terminator is written with the name.
        ThrowIfFailed(HelpRegSet(HKEY_LOCAL_MACHINE, strKey.c_str(), "CreateFileName",
                                 reinterpret_cast<const BYTE*>(IR_PORT_NT5), sizeof "IR", REG_SZ, TRUE, "", TRUE));
        // The subkey name is logged as a number; a name that is not numeric shows as 0.
        LogWarningDev("OrvIoHw --OrvIoHwInitIrNt5 - OS Upgrade Reflected In IR - enum = %i",
                      std::atoi(entry.strSubKey.c_str()));
    }
}

} // namespace

// The four serial scans only select their table. Because a port already listed is skipped, the
// first scan to list a port decides its state.
HRESULT OrvIoHwGetRegSerialCommList() noexcept
{
    return ScanSerialKey(SCAN_SERIAL_COMM);
}

HRESULT OrvIoHwGetReg9xPnp0500() noexcept
{
    return ScanSerialKey(SCAN_PNP0500);
}

HRESULT OrvIoHwGetReg9xPnp0501() noexcept
{
    return ScanSerialKey(SCAN_PNP0501);
}

HRESULT OrvIoHwGetRegNtSerParamList() noexcept
{
    return ScanSerialKey(SCAN_SER_PARAM);
}

HRESULT OrvIoHwUpdateSerHwStatus(const char* in_pszPortName, DWORD* out_pdwHwStatus) noexcept
{
    return RunHr("OrvIoHw --OrvIoHwUpdateSerHwStatus - Unexpected Exception - Failed", [&] {
        // Share mode 0 asks for exclusive access, so any current holder makes the open fail.
        CUniqueHandle hPort(
            CreateFileA(in_pszPortName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        DWORD dwHwStatus = OrvIoHwSerAvailable;
        if (!hPort)
            dwHwStatus = GetLastError() == ERROR_ACCESS_DENIED ? PortMutexState(in_pszPortName) : OrvIoHwSerUnknown;
        if (OrvIoReleaseLogging()) {
            LogStatusDev("OrvIoHw --OrvIoHwUpdateSerHwStatus - Port %s HwStatus = %Xh", in_pszPortName,
                         static_cast<unsigned>(dwHwStatus));
        }
        // Closed only when the open succeeded; the port is never kept open past this check.
        if (hPort && !CloseHandle(hPort.Detach())) {
            LogErrorApi("OrvIoHw --OrvIoHwUpdateSerHwStatus - CloseHandle Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
        }
        *out_pdwHwStatus = dwHwStatus;
        return S_OK;
    });
}

HRESULT OrvIoHwInitIr95() noexcept
{
    return RunHr("OrvIoHw --OrvIoHwInitIr95 - Unexpected Exception - Failed", [] {
        char szComPort[MAX_PATH] = "";
        const bool bCom = OrvIoHwGet9xIrPort(szComPort);
        const bool bSock = OrvIoHwGetIrSock() == S_OK;
        // The switch is read only when a COM port or sockets are missing. For example, a COM port,
        // no sockets and a switch of 0 give OrvIoHwIrYesComDisabled.
        const bool bEnabled = bCom && bSock ? true : IrEnabled();
        if (bCom) {
            DWORD dwHwStatus = OrvIoHwIrYesComYesSock;
            if (bSock) {
                LogWarningDev("OrvIoHw --OrvIoHwGet9xIrPort - Status = Yes-Com/Yes-Sock");
            } else if (bEnabled) {
                dwHwStatus = OrvIoHwIrYesComNoSock;
                LogWarningDev("OrvIoHw --OrvIoHwGet9xIrPort - Status = Yes-Com/No-Sock");
            } else {
                dwHwStatus = OrvIoHwIrYesComDisabled;
                LogWarningDev("OrvIoHw --OrvIoHwGet9xIrPort - Status = Yes-Com/Disabled");
            }
            // Updates the record OrvIoHwGet9xIrPort just added, found by its hardware name.
            PutHwPort(OrvIoPortTypeInfraRed, szComPort, dwHwStatus);
            return S_OK;
        }
        DWORD dwHwStatus = OrvIoHwIrNoComYesSock;
        if (bSock) {
            LogWarningDev("OrvIoHw --OrvIoHwGet9xIrPort - Status = No-Com/Yes-Sock");
        } else if (bEnabled) {
            dwHwStatus = OrvIoHwIrNoComNoSock;
            LogWarningDev("OrvIoHw --OrvIoHwGet9xIrPort - Status = No-Com/No-Sock");
        } else {
            dwHwStatus = OrvIoHwIrNoComDisabled;
            LogWarningDev("OrvIoHw --OrvIoHwGet9xIrPort - Status = No-Com/Disabled");
        }
        // Without a COM port the state goes on a new "NONE_IRSOCK" record, added directly rather
        // than merged.
        return PortListAddHw(OrvIoPortTypeInfraRed, IR_PORT_NONE, dwHwStatus);
    });
}

HRESULT OrvIoHwInitIrNt5() noexcept
{
    return RunHr("OrvIoHw --OrvIoHwInitIrNt5 - Unexpected Exception - Failed", [] {
        // Runs before the lookup, so entries rewritten to "IR" can be merged with the hardware
        // port by PutHwPort below.
        ReflectUpgradeInIr();
        // An "IR" record that already has hardware is kept unchanged.
        if (PortListGetHw(IR_PORT_NT5, nullptr) == S_OK) {
            LogWarningDev("OrvIoHw --OrvIoHwInitIrNt5 - Duplicate Hardware Port Ignored");
            return S_OK;
        }
        // The infrared stack of NT 5 has no COM port; whether it has sockets is probed as on 9x.
        // Infrared that does not answer the probe cannot be used at all (there is no COM port to
        // fall back on), so the port is listed as one without IrDA support, not as usable.
        const DWORD dwHwStatus = OrvIoHwGetIrSock() == S_OK ? OrvIoHwIrYesComYesSock : OrvIoHwIrNoComNoSock;
        // May complete a still-image record named "IR" rather than add a new one.
        PutHwPort(OrvIoPortTypeInfraRed, IR_PORT_NT5, dwHwStatus);
        return S_OK;
    });
}

HRESULT OrvIoHwGetIrSock() noexcept
{
    return RunHr("OrvIoHw --OrvIoHwGetIrSock - Unexpected Exception - Failed", [] {
        WSADATA wsaData{};
        // Asks for Winsock 1.1, and the returned version must match it exactly.
        const int iStartup = WSAStartup(MAKEWORD(1, 1), &wsaData);
        if (iStartup != 0) {
            LogErrorApi("OrvIoHw --OrvIoHwGetIrSock - WSAStartup Failed = %i", iStartup);
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Pairs WSACleanup with the successful startup on every exit, including the throws and the
        // return below.
        struct SCleanup {
            ~SCleanup()
            {
                if (WSACleanup() != 0)
                    LogErrorApi("OrvIoHw --OrvIoHwGetIrSock - WSACleanup Failed = %i", WSAGetLastError());
            }
        } cleanup;
        if (wsaData.wVersion != MAKEWORD(1, 1)) {
            LogErrorApi("OrvIoHw --OrvIoHwGetIrSock - Invalid WinSock.dll Version = %i.%i = Failed",
                        LOBYTE(wsaData.wVersion), HIBYTE(wsaData.wVersion));
            ThrowHr(ORVERR1_HR_INCOMPATIBLE);
        }
        const bool bLog = OrvIoReleaseLogging();
        int iError = 0;
        // Tries the newer IrDA address family first.
        SOCKET s = OrvSocket(WSA_AF_IRDA, SOCK_STREAM, 0);
        if (s != INVALID_SOCKET) {
            if (bLog)
                LogStatusDev("OrvIoHw --OrvIoHwGetIrSock - Win98 IR-Sock Support");
        } else {
            iError = WSAGetLastError();
            if (bLog)
                LogStatusDev("OrvIoHw --OrvIoHwGetIrSock - No Win98 IR-Sock Support = %i", iError);
            // Only "address family not supported" tries the older family; any other socket error
            // skips it and counts as corrupt support.
            if (iError == WSAEAFNOSUPPORT) {
                s = OrvSocket(WSA_AF_IRDA_95, SOCK_STREAM, 0);
                if (s != INVALID_SOCKET) {
                    if (bLog)
                        LogStatusDev("OrvIoHw --OrvIoHwGetIrSock - Win95 IR-Sock Support");
                } else {
                    iError = WSAGetLastError();
                    if (bLog)
                        LogStatusDev("OrvIoHw --OrvIoHwGetIrSock - No Win95 IR-Sock Support = %i", iError);
                }
            }
        }
        if (s != INVALID_SOCKET) {
            if (closesocket(s) != 0)
                LogErrorApi("OrvIoHw --OrvIoHwGetIrSock - closesocket Failed = %i", WSAGetLastError());
            return S_OK;
        }
        // iError holds the last attempt's error. WSAEAFNOSUPPORT here means neither family exists;
        // any other value means the socket layer answered with a different error.
        if (iError == WSAEAFNOSUPPORT)
            LogWarningApi("OrvIoHw --OrvIoHwGetIrSock - No IR-Sock Support");
        else
            LogWarningApi("OrvIoHw --OrvIoHwGetIrSock - Corrupt Win-Sock Support = %i", iError);
        // No sockets is reported as S_FALSE, not as a failure, so callers can still list the port.
        return S_FALSE;
    });
}
