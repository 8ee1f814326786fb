/*
 * Keeps the serial port map in the registry store in step with the ports the machine has.
 * RefreshSerialCommKey first checks, in a read transaction, whether the map already matches
 * (MapHolds), so an unchanged map never takes the write lock. Otherwise it opens a write
 * transaction, finds or creates the key path under the local machine hive, deletes every value and
 * writes one REG_SZ per port in list order, then commits. On any early return the CRegistryTxn
 * rolls back in its destructor, so a half-rewritten map never lands.
 */
#include "SerialComm.h"

#include "RegistryStore.h"
#include "SerialPorts.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

namespace {

constexpr std::string_view SERIAL_COMM_PATH = "Hardware\\DeviceMap\\SerialComm";

// Each byte goes through tolower as unsigned char, since tolower is undefined for negative values
// other than EOF.
bool EqualsNoCase(std::string_view sv1, std::string_view sv2)
{
    return sv1.size() == sv2.size() && std::equal(sv1.begin(), sv1.end(), sv2.begin(), [](char c1, char c2) {
               return std::tolower(static_cast<unsigned char>(c1)) == std::tolower(static_cast<unsigned char>(c2));
           });
}

// The map's key; ERROR_FILE_NOT_FOUND when it does not exist and bCreate is false.
DWORD FindMapKey(CRegistryTxn& txn, bool bCreate, RegKeyId& out_idKey)
{
    // idKey goes in by value as the parent and comes back by reference as the child, so each pass
    // descends one level.
    RegKeyId idKey = REG_HIVE_LOCAL_MACHINE;
    for (const std::string_view svName : {"Hardware", "DeviceMap", "SerialComm"}) {
        DWORD dwError = txn.FindSubKey(idKey, svName, idKey);
        // With bCreate false, a missing level ends the walk with ERROR_FILE_NOT_FOUND.
        if (dwError == ERROR_FILE_NOT_FOUND && bCreate)
            dwError = txn.CreateSubKey(idKey, svName, "", idKey);
        if (dwError)
            return dwError;
    }
    out_idKey = idKey;
    return ERROR_SUCCESS;
}

// The REG_SZ data includes the terminating NUL: a port named "ttyS0" gives 6 bytes.
std::span<const BYTE> DataOf(const std::string& strPort)
{
    return {reinterpret_cast<const BYTE*>(strPort.c_str()), strPort.size() + 1};
}

// Whether the map already holds exactly these ports, in this order.
bool MapHolds(const std::vector<std::string>& astrPorts)
{
    CRegistryTxn txn;
    RegKeyId idKey = 0;
    // A failed Begin or a missing key counts as "not held", so the caller rewrites the map.
    if (txn.Begin(ERegTxn::Read) != ERROR_SUCCESS || FindMapKey(txn, false, idKey) != ERROR_SUCCESS)
        return false;
    // Matches only when the value count equals the port count: for ports {a, b}, index 2 must be
    // the first ERROR_NO_MORE_ITEMS, and a third value fails the i >= size test.
    for (DWORD i = 0;; ++i) {
        SRegValue value;
        const DWORD dwError = txn.ValueAt(idKey, i, value);
        if (dwError == ERROR_NO_MORE_ITEMS)
            return i == astrPorts.size();
        // Names compare with exact case here, so a value differing only in case leads to a
        // rewrite.
        if (dwError != ERROR_SUCCESS || i >= astrPorts.size() || value.strName != astrPorts[i] ||
            value.dwType != REG_SZ || !std::ranges::equal(value.vbyData, DataOf(astrPorts[i])))
            return false;
    }
}

} // namespace

bool IsSerialCommKey(HKEY hKey, const char* pszSubKey)
{
    if (hKey != HKEY_LOCAL_MACHINE || pszSubKey == nullptr)
        return false;
    std::string_view svSubKey = pszSubKey;
    // A trailing backslash on the subkey is accepted.
    if (svSubKey.ends_with('\\'))
        svSubKey.remove_suffix(1);
    return EqualsNoCase(svSubKey, SERIAL_COMM_PATH);
}

DWORD RefreshSerialCommKey() noexcept
{
    try {
        const std::vector<std::string> astrPorts = MachineSerialPorts();
        // Unchanged map: no write transaction is taken.
        if (MapHolds(astrPorts))
            return ERROR_SUCCESS;
        CRegistryTxn txn;
        RegKeyId idKey = 0;
        if (const DWORD dwError = txn.Begin(ERegTxn::Write))
            return dwError;
        if (const DWORD dwError = FindMapKey(txn, true, idKey))
            return dwError;
        // Always deletes index 0, because each deletion moves the next value down to it; the loop
        // stops when ValueAt reports anything but success.
        for (SRegValue value; txn.ValueAt(idKey, 0, value) == ERROR_SUCCESS;) {
            if (const DWORD dwError = txn.DeleteValue(idKey, value.strName))
                return dwError;
        }
        // Writing in list order makes ValueAt's order match the port list, which MapHolds compares
        // next time.
        for (const std::string& strPort : astrPorts) {
            if (const DWORD dwError = txn.SetValue(idKey, strPort, REG_SZ, DataOf(strPort)))
                return dwError;
        }
        return txn.Commit();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace orv::platform
