// The registry: the settings of every program and library, in one SQLite database shared by all
// processes of the user ($ORV_ROOT/registry.sqlite, else ${XDG_CONFIG_HOME:-~/.config}/orvane/
// registry.sqlite, mode 0600).
//
// The calls keep the Win32 contract the system relies on: they return a Win32 error number (0 on
// success): 2 for a missing key or value, 234 with the size needed for a short buffer, 259 at the
// end of an enumeration, 5 for a refused delete of a key that has subkeys, 6 for a value that is no
// key handle, ERROR_KEY_DELETED for a handle whose key was deleted. Key and value names compare
// without regard to (ASCII) case and keep the case they were created with; subkey paths use '\'.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE "SOFTWARE\Classes". Each write is one transaction.
// HKEY_LOCAL_MACHINE "Hardware\DeviceMap\SerialComm" is the machine's serial port map: opening it
// from HKEY_LOCAL_MACHINE fills it anew with the ports present, one REG_SZ value per port, named
// and valued by the port's name, in name order. With ORV_ROOT set they are the terminals in the
// device folder named "tty..." (never the machine's own ports); otherwise the serial devices of
// /sys/class/tty (ttyS* whose UART answers, ttyUSB*, ttyACM*).
// An open key's handle holds no resource: it stands for the same key in every module of the
// process and in a forked child; RegCloseKey is still called for each, as on Windows.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <functional>
#include <span>
#include <string>

struct OrvRegKey;
using HKEY = OrvRegKey*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000004});

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights are accepted and not enforced: the store belongs to one user.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Errors of the registry besides those of Types.h.
constexpr DWORD ERROR_BAD_PATHNAME = 161;   // a subkey path with an empty name in it
constexpr DWORD ERROR_BADDB = 1009;         // the store's file is not a sound database
constexpr DWORD ERROR_KEY_DELETED = 1018;   // the key of an open handle has been deleted

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// FILETIME of a key's last write: 100 ns since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

ORV_PLATFORM_API LONG RegOpenKeyEx(HKEY hKey, const char* pszSubKey, DWORD dwOptions, REGSAM samDesired,
                                   HKEY* phkResult) noexcept;
ORV_PLATFORM_API LONG RegCreateKeyEx(HKEY hKey, const char* pszSubKey, DWORD dwReserved, char* pszClass,
                                     DWORD dwOptions, REGSAM samDesired, void* pSecurity, HKEY* phkResult,
                                     DWORD* pdwDisposition) noexcept;
ORV_PLATFORM_API LONG RegCloseKey(HKEY hKey) noexcept;
// Refused with ERROR_ACCESS_DENIED while the key has subkeys.
ORV_PLATFORM_API LONG RegDeleteKey(HKEY hKey, const char* pszSubKey) noexcept;

// pcbData in: the buffer's size; out: the size of the value (also on ERROR_MORE_DATA, when pbData
// is null, and for a missing buffer). Strings are stored with their terminator as written.
ORV_PLATFORM_API LONG RegQueryValueEx(HKEY hKey, const char* pszValueName, DWORD* pdwReserved, DWORD* pdwType,
                                      BYTE* pbData, DWORD* pcbData) noexcept;
ORV_PLATFORM_API LONG RegSetValueEx(HKEY hKey, const char* pszValueName, DWORD dwReserved, DWORD dwType,
                                    const BYTE* pbData, DWORD cbData) noexcept;
ORV_PLATFORM_API LONG RegDeleteValue(HKEY hKey, const char* pszValueName) noexcept;

// Enumeration by index: subkeys sorted by name without regard to case, values in the order they were
// first written. pcchName in: the buffer's size in characters with the terminator; out: the name's
// length without it. A name that does not fit gives ERROR_MORE_DATA and changes nothing;
// RegQueryInfoKey tells the longest.
ORV_PLATFORM_API LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* pszName, DWORD* pcchName, DWORD* pdwReserved,
                                   char* pszClass, DWORD* pcchClass, FILETIME* pftLastWriteTime) noexcept;
ORV_PLATFORM_API LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* pszValueName, DWORD* pcchValueName,
                                   DWORD* pdwReserved, DWORD* pdwType, BYTE* pbData, DWORD* pcbData) noexcept;

// The key's counts and longest names (characters without the terminator) and data (bytes).
ORV_PLATFORM_API LONG RegQueryInfoKey(HKEY hKey, char* pszClass, DWORD* pcchClass, DWORD* pdwReserved,
                                      DWORD* pcSubKeys, DWORD* pcchMaxSubKeyLen, DWORD* pcchMaxClassLen,
                                      DWORD* pcValues, DWORD* pcchMaxValueNameLen, DWORD* pcbMaxValueLen,
                                      DWORD* pcbSecurityDescriptor, FILETIME* pftLastWriteTime) noexcept;

// Adds to the registry what it lacks of the registry in the file strFromFile (the registry.sqlite of
// another root, which nothing writes meanwhile): every key with its class, every value with its
// type and data, in one transaction. A value the registry has already is kept, unless fnReplace,
// given its type and data, says that the file's value is to take its place. Nothing is written
// when nothing is missing or to be replaced. 0 or a Win32 error (ERROR_BADDB: the file holds no
// registry); on an error nothing is added.
using OrvRegReplaceFn = std::function<bool(DWORD dwType, std::span<const BYTE> spanData)>;
ORV_PLATFORM_API DWORD OrvRegistryAddMissing(const std::string& strFromFile, const OrvRegReplaceFn& fnReplace) noexcept;
