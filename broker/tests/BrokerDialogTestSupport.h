// What the tests of the broker's dialogs share: the settings the dialogs read, other registry
// values of the machine, and the broker's German language library.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

#include <string>

// A REG_SZ value of the broker's communication settings.
void SetCommunication(const char* pszValue, const std::string& strData);
void SetRegSz(HKEY hRoot, const char* pszKey, const char* pszValue, const std::string& strData);
void SetRegDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwData);

// The broker's texts from its German language library (de/OrvIOB1_de.so beside the test program)
// while the object lives.
class CGermanTexts {
public:
    CGermanTexts();
    ~CGermanTexts();
    CGermanTexts(const CGermanTexts&) = delete;
    CGermanTexts& operator=(const CGermanTexts&) = delete;

private:
    HMODULE m_hLibrary;
};
