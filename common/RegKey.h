// An open registry key that closes itself (quietly) when its holder goes, for the helpers that
// must leave no key open on any path.
#pragma once

#include "common/UtilReg.h"

class CRegKey {
public:
    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    HKEY Get() const { return m_hKey; }

    // For an out parameter: closes what it held, then receives the new key.
    HKEY* Receive()
    {
        Close();
        return &m_hKey;
    }

    void Close()
    {
        if (m_hKey != nullptr)
            UtilRegCloseKey(m_hKey, FALSE);
        m_hKey = nullptr;
    }

private:
    HKEY m_hKey = nullptr;
};
