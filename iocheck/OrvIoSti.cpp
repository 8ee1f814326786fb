/*
 * Keeps the checker's still-image device list in the registry in step with the port records of
 * PortList. OrvIoStiInit98 creates a still-image client, sets every record's still-image status
 * (NoSti when the client cannot be created, else NoStiPort), then walks the client's device list.
 * Through OrvIoStiUpdatePortStatus it marks each port that holds a device with our description, or
 * adds a record for a port known only from the list. OrvIoStiUpdateCustomReg then gives each
 * record still at NoStiPort an entry, reusing one that already names the port, and keeps
 * LastIrPortName. The port list is the shared state: each step copies a record out with
 * PortListEnum or a lookup and writes it back with PortListSet.
 */
#include "iocheck/OrvIoSti.h"

#include <orv/platform/Guid.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Unicode.h>

#include "comserver/StiCli1.h"
#include "common/HelpReg.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RegKey.h"
#include "iocheck/OrvIo.h"
#include "iocheck/OrvIoPort.h"
#include "iocheck/PortList.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// Entry names are the numbers 0 to 254 written as four digits; LowestFreeNumber gives up once all
// 255 open, and EntryNumber rejects 255 and above.
constexpr DWORD MAX_ENTRIES = 255;   // 0000 to 0254
constexpr std::string_view OUR_DESCRIPTION = "OV Vellora";
constexpr const char* LAST_IR_PORT_NAME = "LastIrPortName";

// Compares a UTF-16 prefix with an ASCII one without regard to case; a shorter string never
// matches, and any non-ASCII unit in the prefix fails it.
bool StartsWithNoCase(std::u16string_view wsv, std::string_view svStart)
{
    return wsv.size() >= svStart.size() &&
           std::equal(svStart.begin(), svStart.end(), wsv.begin(), [](char c, char16_t wc) {
               // The wc < 0x80 test comes first, so tolower is only reached with a value inside
               // its defined range.
               return wc < 0x80 && std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<int>(wc));
           });
}

// Gives an empty string for a null pointer or a failed conversion, so the logging calls always get
// a string to print.
std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    if (pwsz == nullptr || OrvUtf16ToUtf8(pwsz, str) != ERROR_SUCCESS)
        return "";
    return str;
}

// A four-digit entry name within the list's range, as "%4.4u" writes it; -1 for any other.
int EntryNumber(const std::string& strSubKey)
{
    // For example, "0012" gives 12, while "12", "00a1" and "0255" give -1, so only names this code
    // could have written count as entry numbers.
    if (strSubKey.size() != 4 ||
        !std::all_of(strSubKey.begin(), strSubKey.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int iNumber = std::atoi(strSubKey.c_str());
    return iNumber < static_cast<int>(MAX_ENTRIES) ? iNumber : -1;
}

void SetSz(HKEY hKey, const char* pszValue, const char* pszData)
{
    // The size counts the terminator, as REG_SZ data carries it.
    ThrowIfFailed(UtilRegSetValueEx(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszData),
                                    static_cast<DWORD>(std::strlen(pszData) + 1), TRUE));
}

void SetDword(HKEY hKey, const char* pszValue, DWORD dwData)
{
    ThrowIfFailed(UtilRegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData),
                                    sizeof dwData, TRUE));
}

// Creates a key, or opens it when it exists.
void CreateKey(HKEY hParent, const char* pszSubKey, CRegKey& out_key)
{
    DWORD dwDisposition = 0;
    ThrowIfFailed(UtilRegCreateKeyEx(hParent, pszSubKey, 0, "", 0, KEY_ALL_ACCESS, nullptr, out_key.Receive(),
                                     &dwDisposition, TRUE));
}

// The lowest number whose entry cannot be opened.
DWORD LowestFreeNumber(HKEY hImage)
{
    // Probes the names in order and returns the first one that fails to open; with 0000 and 0002
    // present, 1 comes back. Any open failure counts as free, not only a missing key.
    for (DWORD dwNumber = 0; dwNumber < MAX_ENTRIES; ++dwNumber) {
        char szSubKey[8];
        std::snprintf(szSubKey, sizeof szSubKey, "%4.4u", static_cast<unsigned>(dwNumber));
        CRegKey key;
        if (FAILED(UtilRegOpenKeyEx(hImage, szSubKey, 0, KEY_READ, key.Receive(), FALSE)))
            return dwNumber;
    }
    // Reached when all 255 names open; the enumeration then fails, as the full-list test expects.
    LogErrorDev("OrvIoSti--OrvIoStiUpdateCustomReg - Index Overrun - Failed");
    ThrowHr(ORVERR1_HR_FAILED);
}

// The values of one device entry, in their order.
void WriteEntry(HKEY hImage, DWORD dwNumber, const char* pszPort)
{
    char szSubKey[8];
    std::snprintf(szSubKey, sizeof szSubKey, "%4.4u", static_cast<unsigned>(dwNumber));
    CRegKey key;
    // CreateKey also opens an existing key, so an entry written only in part is completed here and
    // every value is overwritten.
    CreateKey(hImage, szSubKey, key);
    SetDword(key.Get(), "Capabilities", 3);
    SetSz(key.Get(), "CreateFileName", pszPort);
    SetDword(key.Get(), "DeviceSubType", 0);
    SetDword(key.Get(), "DeviceType", 1);
    // This is the description that IsForeign and RecordDevices look for, so the entry is later
    // recognised as one of this system's.
    SetSz(key.Get(), "DeviceDesc", "OV Vellora");
    SetSz(key.Get(), "FriendlyName", "OV Vellora");
    SetSz(key.Get(), "Vendor", "Orvane Company");
    SetSz(key.Get(), "UsdClass", "{6e2a9110-7d31-11d0-9c55-02a1b3c4d5e6}");
}

// The still-image fields of a record: the port as its still-image port name, the device's name
// and their UTF-16 forms.
void SetStiNames(OrvIoPort& inout_port, const char* pszDeviceName)
{
    // Using the hardware name as the still-image port name keeps the two equal, which PortListSet
    // requires when both are set.
    std::strcpy(inout_port.szStiCreateFileName, inout_port.szHwName);
    std::strcpy(inout_port.szStiDeviceName, pszDeviceName);
    // A failed conversion of either name fails the whole registry step.
    if (HelpMbsToWcs(inout_port.wszStiCreateFileName, inout_port.szStiCreateFileName, MAX_PATH) < 0 ||
        HelpMbsToWcs(inout_port.wszStiDeviceName, inout_port.szStiDeviceName, MAX_PATH) < 0)
        ThrowHr(ORVERR1_HR_FAILED);
}

// Whether an entry's description names another maker's device; an entry without one (written
// only in part) is ours.
bool IsForeign(HKEY hImage, const std::string& strSubKey)
{
    char szDescription[MAX_PATH];
    DWORD cbDescription = sizeof szDescription;
    // Only a readable description that does not start with ours (in any case) is foreign; a failed
    // read, as for an entry without DeviceDesc, counts as ours, so such an entry is reused and
    // completed.
    return SUCCEEDED(HelpRegGetSz(hImage, strSubKey.c_str(), "DeviceDesc", szDescription, &cbDescription, FALSE)) &&
           strncasecmp(szDescription, OUR_DESCRIPTION.data(), OUR_DESCRIPTION.size()) != 0;
}

// Gives a port without a device an entry: the one that already names the port (a list read
// incompletely must not pile up entries for the same port), else a new one at the lowest free number.
void AddDeviceEntry(HKEY hImage, OrvIoPort& inout_port, std::optional<std::vector<SStiEntry>>& inout_aEntries)
{
    // The entries are read at most once per OrvIoStiUpdateCustomReg call, on the first port that
    // needs one, and are then shared through the optional.
    if (!inout_aEntries) {
        inout_aEntries.emplace();
        ThrowIfFailed(OrvIoStiReadEntries(*inout_aEntries));
    }
    // An entry is reused only when its name is a valid number, its port equals this port without
    // regard to case, and it is not foreign. For example, when 0000 names ttyA but has another
    // maker's description, ttyA gets 0002 instead.
    const auto itEntry = std::find_if(inout_aEntries->begin(), inout_aEntries->end(), [&](const SStiEntry& entry) {
        return EntryNumber(entry.strSubKey) >= 0 &&
               PortListSameName(entry.strCreateFileName.c_str(), inout_port.szHwName) &&
               !IsForeign(hImage, entry.strSubKey);
    });
    // The cast is sound because the predicate has already required EntryNumber to be at least 0.
    const DWORD dwNumber = itEntry != inout_aEntries->end() ? static_cast<DWORD>(EntryNumber(itEntry->strSubKey))
                                                             : LowestFreeNumber(hImage);
    WriteEntry(hImage, dwNumber, inout_port.szHwName);
    char szDeviceName[16];
    // For example, number 3 gives "Image\0003", which fits the 16-byte buffer with its terminator.
    std::snprintf(szDeviceName, sizeof szDeviceName, "Image\\%4.4u", static_cast<unsigned>(dwNumber));
    SetStiNames(inout_port, szDeviceName);
    // Marking the record YesStiPort and storing it records the new device in the port list at
    // once, so the record leaves the NoStiPort state.
    inout_port.StiStatus = OrvIoStiYesStiPort;
    ThrowIfFailed(PortListSet(&inout_port));
}

bool IsIrComPort(DWORD dwHwStatus)
{
    // Only the three states in which an infrared COM port is present count; the states without one
    // never change LastIrPortName.
    return dwHwStatus == OrvIoHwIrYesComYesSock || dwHwStatus == OrvIoHwIrYesComDisabled ||
           dwHwStatus == OrvIoHwIrYesComNoSock;
}

// The devices of the list the still-image interfaces handed out, records walked by their own size.
void RecordDevices(const BYTE* pbyList, DWORD nDevices)
{
    for (DWORD i = 0; i < nDevices; ++i) {
        const auto* const pDevice = reinterpret_cast<const STI_DEVICE_INFORMATIONW*>(pbyList);
        // A record smaller than the structure is refused because the fields read below would lie
        // past it. Larger records are stepped over whole by their own size.
        if (pDevice->dwSize < sizeof(STI_DEVICE_INFORMATIONW)) {
            LogErrorDev("OrvIoSti--OrvIoStiInit98 - Invalid Device Record Size = %lu - Failed",
                        static_cast<unsigned long>(pDevice->dwSize));
            ThrowHr(ORVERR1_HR_FAILED);
        }
        // A device without a description is treated as another maker's.
        if (pDevice->pszDeviceDescription != nullptr &&
            StartsWithNoCase(pDevice->pszDeviceDescription, OUR_DESCRIPTION)) {
            // Any failure while recording one device ends the walk and fails the enumeration.
            ThrowIfFailed(OrvIoStiUpdatePortStatus(pDevice));
        } else if (OrvIoReleaseLogging()) {
            LogStatusDev("OrvIoSti--OrvIoStiInit98 - STI Device = '%s' Is Not Ours = '%s' - Ignored",
                         Narrow(pDevice->pszDeviceDescription).c_str(), std::string(OUR_DESCRIPTION).c_str());
        }
        pbyList += pDevice->dwSize;
    }
}

} // namespace

HRESULT OrvIoStiReadEntries(std::vector<SStiEntry>& out_aEntries) noexcept
{
    return RunHr("OrvIoSti--OrvIoStiReadEntries - Unexpected Exception - Failed", [&] {
        std::vector<SStiEntry> aEntries;
        CRegKey keyImage;
        // Any open failure, including a missing key, leaves an empty vector and S_OK.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORVIO_STI_KEY, 0, KEY_READ, keyImage.Receive()) == ERROR_SUCCESS) {
            for (DWORD dwIndex = 0;; ++dwIndex) {
                char szSubKey[MAX_PATH];
                DWORD cchSubKey = sizeof szSubKey;
                FILETIME ftWritten{};
                const HRESULT hr = UtilRegEnumKeyEx(keyImage.Get(), dwIndex, szSubKey, &cchSubKey, nullptr, nullptr,
                                                    nullptr, &ftWritten, TRUE);
                // The index grows until the enumeration reports no more items; any other failure
                // ends the read with an error.
                if (hr == UTILREG_HR_NO_MORE_ITEMS)
                    break;
                ThrowIfFailed(hr);
                char szPort[MAX_PATH];
                DWORD cbPort = sizeof szPort;
                // An entry without a readable CreateFileName is logged and left out; for example,
                // a key holding no values at all is skipped this way.
                if (FAILED(HelpRegGetSz(keyImage.Get(), szSubKey, "CreateFileName", szPort, &cbPort, FALSE))) {
                    LogWarningApi("OrvIoSti--OrvIoStiReadEntries - Entry %s Without CreateFileName - Skipped",
                                  szSubKey);
                    continue;
                }
                aEntries.push_back({szSubKey, szPort});
            }
        }
        // The vector is built locally and moved out only at the end, so out_aEntries is left
        // untouched when the read throws.
        out_aEntries = std::move(aEntries);
        return S_OK;
    });
}

HRESULT OrvIoStiInit98() noexcept
{
    return RunHr("OrvIoSti--OrvIoStiInit98 - Unexpected Exception - Failed", [] {
        CStiCli1 sti;   // releases what it holds on every path
        // Without a client, every record becomes NoSti and the registry step is skipped, so no
        // entries are written.
        if (FAILED(sti.CreateInstance(OrvThisModule(), STI_VERSION, nullptr))) {
            LogWarningApi("OrvIoSti--OrvIoStiInit98 - OS Does Not Support STI");
            ThrowIfFailed(OrvIoStiSetAllStatus(OrvIoStiNoSti));
            return ORVERR1_HR_NOT_INITIALIZED;
        }
        if (OrvIoReleaseLogging())
            LogStatusDev("OrvIoSti--OrvIoStiInit98 - OS Does Support STI");
        // Every record starts at NoStiPort before the walk, so any port the walk does not mark
        // gets an entry afterwards. Setting the status after the walk would erase its marks.
        ThrowIfFailed(OrvIoStiSetAllStatus(OrvIoStiNoStiPort));
        DWORD nDevices = 0;
        void* pvList = nullptr;
        // A failed list counts as no devices, so every record keeps NoStiPort and receives an
        // entry.
        if (FAILED(sti.GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pvList))) {
            if (OrvIoReleaseLogging())
                LogStatusDev("OrvIoSti--OrvIoStiInit98 - No STI Device List");
            nDevices = 0;
        }
        // pList owns the buffer from here to the end of the call, so it is released even when
        // RecordDevices throws.
        const std::unique_ptr<void, SCoTaskMemFree> pList(pvList);
        if (pList)
            RecordDevices(static_cast<const BYTE*>(pList.get()), nDevices);
        // The registry step runs even when no device was found, and its result becomes the call's
        // result.
        return OrvIoStiUpdateCustomReg();
    });
}

HRESULT OrvIoStiSetAllStatus(DWORD in_dwStiStatus) noexcept
{
    return RunHr("OrvIoSti--OrvIoStiSetAllStatus - Unexpected Exception - Failed", [&] {
        OrvIoPort port{};
        // Any result other than S_OK ends the walk, the end of the list included.
        for (DWORD dwIndex = 0; PortListEnum(dwIndex, &port) == S_OK; ++dwIndex) {
            port.StiStatus = in_dwStiStatus;
            // PortListSet finds the record by its own names; its S_FALSE for no match still counts
            // as success.
            ThrowIfFailed(PortListSet(&port));
        }
        return S_OK;
    });
}

HRESULT OrvIoStiUpdatePortStatus(const STI_DEVICE_INFORMATIONW* in_pDevice) noexcept
{
    return RunHr("OrvIoSti--OrvIoStiUpdatePortStatus - Unexpected Exception - Failed", [&] {
        // The device's name may fill its field without a terminator.
        WCHAR wszDeviceName[STI_MAX_INTERNAL_NAME_LENGTH + 1] = {};
        // Exactly the field's length is copied, and the extra zeroed element terminates a name
        // that fills the whole field.
        std::copy_n(in_pDevice->szDeviceInternalName, STI_MAX_INTERNAL_NAME_LENGTH, wszDeviceName);
        // A missing port name is treated as empty, and the device is then ignored below.
        const WCHAR* const pwszPort = in_pDevice->pszPortName != nullptr ? in_pDevice->pszPortName : u"";
        char szPort[MAX_PATH];
        char szDeviceName[MAX_PATH];
        if (HelpWcsToMbs(szPort, pwszPort, MAX_PATH) < 0 || HelpWcsToMbs(szDeviceName, wszDeviceName, MAX_PATH) < 0) {
            LogErrorDev("OrvIoSti--OrvIoStiUpdatePortStatus - Invalid Device Names - Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        if (szPort[0] == '\0') {
            LogWarningDev("OrvIoSti--OrvIoStiUpdatePortStatus - Device %s Has No Port - Ignored", szDeviceName);
            return S_OK;
        }
        OrvIoPort port{};
        DWORD dwStiStatus = OrvIoStiYesStiPort;
        // There are three cases. A record that already has this still-image port keeps its status.
        // A hardware record of that name takes the device's names and YesStiPort. Otherwise a
        // record known only from the list is added with Unknown (65535), which
        // OrvIoStiUpdateCustomReg leaves without an entry.
        if (PortListGetSti(szPort, &port) == S_OK) {
            dwStiStatus = port.StiStatus;   // a second device on the same port is ignored
        } else if (PortListGetHw(szPort, &port) == S_OK) {
            // szPort and szDeviceName came from conversions bounded by MAX_PATH, so both fit the
            // record's fields.
            std::strcpy(port.szStiCreateFileName, szPort);
            std::strcpy(port.szStiDeviceName, szDeviceName);
            // Each fits: its narrow form, never shorter, fitted.
            port.wszStiCreateFileName[std::u16string_view(pwszPort).copy(port.wszStiCreateFileName, MAX_PATH)] = 0;
            port.wszStiDeviceName[std::u16string_view(wszDeviceName).copy(port.wszStiDeviceName, MAX_PATH)] = 0;
            port.StiStatus = OrvIoStiYesStiPort;
            ThrowIfFailed(PortListSet(&port));
        } else {
            dwStiStatus = OrvIoStiUnknown;
            ThrowIfFailed(PortListAddSti(szPort, szDeviceName, pwszPort, wszDeviceName, OrvIoStiUnknown));
        }
        if (OrvIoReleaseLogging()) {
            LogStatusDev("OrvIoSti--OrvIoStiUpdatePortStatus - Port %s StiStatus = %i", szPort,
                         static_cast<int>(dwStiStatus));
        }
        return S_OK;
    });
}

HRESULT OrvIoStiUpdateCustomReg() noexcept
{
    return RunHr("OrvIoSti--OrvIoStiUpdateCustomReg - Unexpected Exception - Failed", [] {
        // A missing value or a failed read leaves an empty name, which equals no port name, so the
        // first infrared COM port found is written.
        char szOldIrPort[MAX_PATH] = "";
        DWORD cbOldIrPort = sizeof szOldIrPort;
        if (FAILED(HelpRegGetSz(HKEY_LOCAL_MACHINE, ORVIO_STI_KEY, LAST_IR_PORT_NAME, szOldIrPort, &cbOldIrPort,
                                FALSE)))
            szOldIrPort[0] = '\0';
        CRegKey keyImage;
        // The key is created when absent, because LastIrPortName and the entries are written under
        // it.
        CreateKey(HKEY_LOCAL_MACHINE, ORVIO_STI_KEY, keyImage);
        bool bNewIrPort = false;
        std::optional<std::vector<SStiEntry>> aEntries;   // read when a port first needs an entry
        OrvIoPort port{};
        for (DWORD dwIndex = 0; PortListEnum(dwIndex, &port) == S_OK; ++dwIndex) {
            // Each infrared COM port whose name differs from the stored one is written. For
            // example, stored ttyIr4 and record ttyIr5 store ttyIr5 and set bNewIrPort.
            if (IsIrComPort(port.HwStatus) && !PortListSameName(szOldIrPort, port.szHwName)) {
                if (OrvIoReleaseLogging()) {
                    LogStatusDev("OrvIoSti--OrvIoStiUpdateCustomReg - Old IR Port = %s, New IR Port = %s",
                                 szOldIrPort, port.szHwName);
                }
                SetSz(keyImage.Get(), LAST_IR_PORT_NAME, port.szHwName);
                bNewIrPort = true;
            }
            // Only records still at NoStiPort after the device walk get entries; records marked
            // YesStiPort or Unknown are passed over.
            if (port.StiStatus == OrvIoStiNoStiPort)
                AddDeviceEntry(keyImage.Get(), port, aEntries);
        }
        OrvIoPort old{};
        // When the infrared port moved, the old port's record is dropped from the port list if it
        // has no hardware status, so its device is not reported. Its registry entry stays. The
        // removal follows the loop because erasing during the walk would shift the indexes.
        if (szOldIrPort[0] != '\0' && bNewIrPort && PortListGetSti(szOldIrPort, &old) == S_OK &&
            old.HwStatus == OrvIoHwReserved) {
            if (OrvIoReleaseLogging()) {
                LogStatusDev("OrvIoSti--OrvIoStiUpdateCustomReg - Removing STI Entry For Old IR Port = %s",
                             szOldIrPort);
            }
            ThrowIfFailed(PortListRemoveSti(szOldIrPort));
        }
        return S_OK;
    });
}

HRESULT OrvIoStiDeleteCustomReg() noexcept
{
    CRegKey keyImage;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORVIO_STI_KEY, 0, KEY_READ, keyImage.Receive()) == ERROR_FILE_NOT_FOUND)
        return LastHrSet(S_OK);
    // The handle is closed first, so this call holds no handle on the key it deletes.
    keyImage.Close();
    return LastHrSet(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, ORVIO_STI_KEY, FALSE));
}
