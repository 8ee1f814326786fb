// What the tests of the broker's dialogs share: the settings the dialogs read and other registry
// values of the machine.
#pragma once

#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

#include <string>

// A REG_SZ value of the broker's communication settings.
void SetCommunication(const char* pszValue, const std::string& strData);
void SetRegSz(HKEY hRoot, const char* pszKey, const char* pszValue, const std::string& strData);
void SetRegDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwData);

