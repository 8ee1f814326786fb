// A notification area for the tests of the tray icon's logic: it keeps every request of the icon
// in order and refuses them all while the test says there is no notification area. The test keeps
// the record; the tray icon owns the shell.
#pragma once

#include <orv/platform/Types.h>

#include "broker/mainframe/TrayShell.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct TrayShellCall {
    std::string strRequest;   // "Add", "Modify", "Delete", "ShowMessage"
    UINT uIcon = 0;
    std::string strTip;       // ShowMessage: its title, a line break and its text
    bool operator==(const TrayShellCall&) const = default;
};

inline void PrintTo(const TrayShellCall& call, std::ostream* pOut)
{
    *pOut << call.strRequest << "(" << call.uIcon << ", \"" << call.strTip << "\")";
}

struct TrayShellRecord {
    std::vector<TrayShellCall> aCalls;
    std::vector<TrayMenu> aMenus;
    std::vector<HWND> ahMenuTargets;
    bool bRefuse = false;   // no notification area: every request answers false

    // The balloons asked for, refused or not: each its title, a line break and its text.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> astrMessages;
        for (const TrayShellCall& call : aCalls) {
            if (call.strRequest == "ShowMessage")
                astrMessages.push_back(call.strTip);
        }
        return astrMessages;
    }
};

class CRecordingTrayShell : public ITrayShell {
public:
    explicit CRecordingTrayShell(std::shared_ptr<TrayShellRecord> pRecord) : m_pRecord(std::move(pRecord)) {}

    bool Add(UINT uIcon, const std::string& strTip) override { return Record("Add", uIcon, strTip); }
    bool Modify(UINT uIcon, const std::string& strTip) override { return Record("Modify", uIcon, strTip); }
    bool Delete() override { return Record("Delete", 0, ""); }
    bool ShowMessage(const std::string& strTitle, const std::string& strText) override
    {
        return Record("ShowMessage", 0, strTitle + '\n' + strText);
    }
    bool TrackPopupMenu(const TrayMenu& menu, HWND hTarget) override
    {
        m_pRecord->aMenus.push_back(menu);
        m_pRecord->ahMenuTargets.push_back(hTarget);
        return !m_pRecord->bRefuse;
    }

private:
    bool Record(const char* pszRequest, UINT uIcon, const std::string& strTip)
    {
        m_pRecord->aCalls.push_back({pszRequest, uIcon, strTip});
        return !m_pRecord->bRefuse;
    }

    std::shared_ptr<TrayShellRecord> m_pRecord;
};
