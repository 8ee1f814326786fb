// The registry helpers every module reads and writes its settings with: read a DWORD, read a
// string, write a value (creating its key when asked) and delete a key with all its subkeys. Each
// opens what it needs and closes it before it returns, on every path.
//
// The last argument is the log flag: 1 logs a failing registry call, anything else stays quiet.
// Optional settings are read quietly after the caller has preset its default: a failed read leaves
// the caller's variable as it was. Exports of OrvReg1.so (see UtilReg.h).
#pragma once

#include "common/UtilReg.h"

// ORVERR1_HR_API_FAILED when the key or the value cannot be read, out_pdwValue unchanged.
// ORVERR1_HR_FAILED for a value of another type than REG_DWORD, or of another size than 4 bytes:
// out_pdwValue is set to 0.
ORVREG1_API HRESULT HelpRegGetDword(HKEY in_hKey, const char* in_pszSubKey, const char* in_pszValueName,
                                    DWORD* out_pdwValue, BOOL in_bLog) noexcept;

// A REG_SZ value into out_pszValue, always terminated; *inout_pcbValue: the buffer's size in bytes,
// on return the bytes stored with the terminator. ORVERR1_HR_API_FAILED when the key or value cannot
// be read or the text and its terminator do not fit: the buffer and size are then unchanged.
// ORVERR1_HR_FAILED for a value of another type (REG_EXPAND_SZ included): the buffer is emptied.
ORVREG1_API HRESULT HelpRegGetSz(HKEY in_hKey, const char* in_pszSubKey, const char* in_pszValueName,
                                 char* out_pszValue, DWORD* inout_pcbValue, BOOL in_bLog) noexcept;

// Writes a value. When the key cannot be opened: with in_bCreate 1 it is created (and its missing
// parents) with the class given, else the open's failure is returned.
ORVREG1_API HRESULT HelpRegSet(HKEY in_hKey, const char* in_pszSubKey, const char* in_pszValueName,
                               const BYTE* in_pbyData, DWORD in_cbData, DWORD in_dwType, BOOL in_bCreate,
                               const char* in_pszClass, BOOL in_bLog) noexcept;

// Deletes the subkey with everything below it. A NULL or empty subkey is refused (E_INVALIDARG):
// it would name the root itself and wipe a whole hive. A key that cannot be opened (a missing one
// too) is the open's failure, and nothing is deleted.
ORVREG1_API HRESULT HelpRegRecursiveDelete(HKEY in_hKey, const char* in_pszSubKey, BOOL in_bLog) noexcept;
