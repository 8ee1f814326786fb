// CIOCheckDlg: the logic of the broker's port status dialog "I/O Port Status", its diagnostic
// view of the ports: one tree that lists every port the port checker (OrvIo1.so) finds, with its
// hardware name, type and status and its still-image entry. It reads the checker's records and
// changes nothing. Its view (IOCheckDlgView.h) is modeless and opened from the main window's menu.
//
// The port checker is loaded from OnInitDialog until the object goes. Any failure (no checker, a
// checker busy elsewhere, an enumeration that fails) ends the list where it is; nothing is
// reported to the user.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "broker/dialogs/PortChecker.h"

#include <string>
#include <vector>

// One item of the tree: text only, with its children in order.
struct IOCheckItem {
    std::string strText;
    bool bExpanded = false;
    std::vector<IOCheckItem> aChildren;
    bool operator==(const IOCheckItem&) const = default;
};

class CIOCheckDlg {
public:
    CIOCheckDlg() = default;
    CIOCheckDlg(const CIOCheckDlg&) = delete;
    CIOCheckDlg& operator=(const CIOCheckDlg&) = delete;

    // Loads the port checker and lists its ports, numbered from 1.
    void OnInitDialog();
    // The root items, one per port.
    const std::vector<IOCheckItem>& Ports() const { return m_aPorts; }

    // The branch of one port: "Enumerated Port <number>", its "Hardware" (expanded, like the root)
    // and its "STI" (collapsed).
    static IOCheckItem PortItem(int iNumber, const OrvIoPort& port);
    // The texts of the record's codes; "Invalid Entry" for a code the checker has no name for.
    static const char* PortTypeText(DWORD dwType);
    static const char* HwStatusText(DWORD dwHwStatus);
    static const char* StiStatusText(DWORD dwStiStatus);

private:
    CPortChecker m_portChecker;   // from OnInitDialog until the object goes
    int m_iPortCounter = 1;       // the number of the next port listed
    std::vector<IOCheckItem> m_aPorts;
};
