/*
 * Registry writers for the dialog tests that call HelpRegSet and require S_OK. As a gtest
 * ASSERT_EQ inside a void helper, a failure marks the test failed but returns only from the
 * helper, so the calling test goes on.
 */
#include "BrokerDialogTestSupport.h"

#include "common/BrokerSettings.h"
#include "common/HelpReg.h"

#include <gtest/gtest.h>

void SetCommunication(const char* pszValue, const std::string& strData)
{
    SetRegSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, strData);
}

void SetRegSz(HKEY hRoot, const char* pszKey, const char* pszValue, const std::string& strData)
{
    ASSERT_EQ(HelpRegSet(hRoot, pszKey, pszValue, reinterpret_cast<const BYTE*>(strData.c_str()),
                         static_cast<DWORD>(strData.size() + 1), REG_SZ, TRUE, "", TRUE),
              S_OK);
}

void SetRegDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwData)
{
    ASSERT_EQ(HelpRegSet(hRoot, pszKey, pszValue, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData, REG_DWORD,
                         TRUE, "", TRUE),
              S_OK);
}
