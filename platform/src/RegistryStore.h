// The registry's database: the one place that knows its file, its tables and its SQL. Internal to
// platform/; the registry calls (Registry.cpp) keep the Win32 contract on top of it.
//
// Keys form a tree of rows under two hives; values belong to a key. Key and value names compare
// without regard to ASCII case (SQLite's NOCASE) and keep the case they were created with. Every
// call of the layer runs in one transaction (CRegistryTxn): reads see one snapshot, writes take the
// write lock at their start (BEGIN IMMEDIATE), so a busy database is waited for rather than
// reported, and a write either lands whole or not at all.
#pragma once

#include <orv/platform/Types.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orv::platform {

using RegKeyId = int64_t;
constexpr RegKeyId REG_HIVE_LOCAL_MACHINE = 1;
constexpr RegKeyId REG_HIVE_CURRENT_USER = 2;

struct SRegSubKey {
    std::string strName;
    std::string strClass;
    ULONGLONG ullWritten;   // last write, FILETIME units
};

struct SRegKeyInfo {
    std::string strClass;
    DWORD cSubKeys;
    DWORD cchMaxSubKeyName;   // bytes of UTF-8, without the terminator
    DWORD cchMaxClass;
    DWORD cValues;
    DWORD cchMaxValueName;
    DWORD cbMaxValue;
    ULONGLONG ullWritten;
};

struct SRegValue {
    std::string strName;
    DWORD dwType;
    std::vector<BYTE> vbyData;
};

enum class ERegTxn { Read, Write };

// A key of another store's file, with its values in their order: its row number and its parent's
// (0 for a hive; the hives have the same numbers in every store).
struct SRegFileKey {
    RegKeyId idKey;
    RegKeyId idParent;
    std::string strName;
    std::string strClass;
    std::vector<SRegValue> aValues;
};

// Every key of the store in the file strPath (another root's, which nothing writes meanwhile),
// each after its parent: 0, or ERROR_BADDB for a file that holds no store. The process's own store
// is neither opened nor changed.
[[nodiscard]] DWORD RegistryFileKeys(const std::string& strPath, std::vector<SRegFileKey>& out_aKeys);

// One transaction on the store at the current location ($ORV_ROOT/registry.sqlite, else the user's
// configuration folder). It holds the process's store lock from Begin to its destruction, and rolls
// back unless Commit succeeded. Each call returns 0 or a Win32 error; running out of memory throws
// std::bad_alloc.
class CRegistryTxn {
public:
    CRegistryTxn() = default;
    ~CRegistryTxn();
    CRegistryTxn(const CRegistryTxn&) = delete;
    CRegistryTxn& operator=(const CRegistryTxn&) = delete;

    [[nodiscard]] DWORD Begin(ERegTxn eTxn);
    [[nodiscard]] DWORD Commit();

    // ERROR_KEY_DELETED when the key is gone.
    [[nodiscard]] DWORD CheckKey(RegKeyId idKey);
    // ERROR_FILE_NOT_FOUND when there is no such subkey.
    [[nodiscard]] DWORD FindSubKey(RegKeyId idParent, std::string_view svName, RegKeyId& out_idKey);
    [[nodiscard]] DWORD CreateSubKey(RegKeyId idParent, std::string_view svName, std::string_view svClass,
                                     RegKeyId& out_idKey);
    // Removes the key and its values; the caller makes sure it has no subkeys.
    [[nodiscard]] DWORD DeleteKey(RegKeyId idKey);
    [[nodiscard]] DWORD QueryKeyInfo(RegKeyId idKey, SRegKeyInfo& out_info);
    // Subkeys sorted by name without regard to case; ERROR_NO_MORE_ITEMS past the last.
    [[nodiscard]] DWORD SubKeyAt(RegKeyId idKey, DWORD dwIndex, SRegSubKey& out_subKey);

    // ERROR_FILE_NOT_FOUND when the key has no such value.
    [[nodiscard]] DWORD GetValue(RegKeyId idKey, std::string_view svName, SRegValue& out_value);
    // Values in the order they were first written; ERROR_NO_MORE_ITEMS past the last.
    [[nodiscard]] DWORD ValueAt(RegKeyId idKey, DWORD dwIndex, SRegValue& out_value);
    // Creates or replaces; a replaced value keeps its name's case and its place in the order.
    [[nodiscard]] DWORD SetValue(RegKeyId idKey, std::string_view svName, DWORD dwType,
                                 std::span<const BYTE> spanData);
    [[nodiscard]] DWORD DeleteValue(RegKeyId idKey, std::string_view svName);

private:
    [[nodiscard]] DWORD Touch(RegKeyId idKey);

    std::unique_lock<std::mutex> m_lock;   // the store's lock, held while the transaction lives
    sqlite3* m_pDb = nullptr;              // borrowed from the store
    bool m_bActive = false;                // a transaction is open and not yet committed
};

} // namespace orv::platform
