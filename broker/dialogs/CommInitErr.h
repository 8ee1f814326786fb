// CCommInitErr: the "Communication Initialization Error" dialog, shown when the selected port
// cannot be opened. It asks the port checker (OrvIo1.so) about the port and lists the probable
// causes with an icon for the worst of them; OK keeps the setup (the caller leaves communication
// off), Cancel makes the caller open the configuration utility, Help opens the user guide's
// troubleshooting page. Its view (CommInitErrView.h) runs it modally and answers IDOK or IDCANCEL.
//
// The port checker is loaded from OnInitDialog until the dialog goes. Without it the dialog still
// shows, with the cause of a port that cannot be found; nothing calls into a library that is not
// there.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "broker/BrokerResource.h"
#include "common/PortState.h"
#include "broker/dialogs/PortChecker.h"

#include <string>
#include <vector>

class CCommInitErr {
public:
    // in_hParent: the window the dialog is shown over, 0 for none; in_ePortState: the state the
    // port ended in.
    CCommInitErr(HWND in_hParent, PortState in_ePortState) : m_hParent(in_hParent), m_ePortState(in_ePortState) {}
    CCommInitErr(const CCommInitErr&) = delete;
    CCommInitErr& operator=(const CCommInitErr&) = delete;

    // The probable causes in their order, and the icon of static 1012 that the last one chose.
    struct Causes {
        std::vector<UINT> auIds;
        UINT uIcon;
        bool operator==(const Causes&) const = default;
    };
    // pPort: the selected port's record, nullptr when the port checker has no such port or cannot
    // tell.
    static Causes CausesFor(const OrvIoPort* pPort, PortState ePortState);

    // Loads the port checker, reads the communication settings, names the port in static 1010,
    // finds it and lists the probable causes in list box 1002.
    void OnInitDialog();
    // Help: the guide's troubleshooting page ("IoTroubleShooterIndex"), or the guide without one,
    // opened with the desktop's program for it.
    void OnHelp();

    HWND Parent() const { return m_hParent; }
    const std::string& Sentence() const { return m_strSentence; }
    const std::vector<std::string>& CauseTexts() const { return m_astrCauses; }
    UINT Icon() const { return m_uIcon; }

private:
    bool LoadPortChecker();
    void GetRegSettings();
    HRESULT EnumIOPorts(OrvIoPort* out_pPort);

    const HWND m_hParent;
    const PortState m_ePortState;
    char m_szSelPortName[MAX_PATH] = "";          // "SelPortName"
    char m_szStiDeviceName[MAX_PATH] = "";        // "SelPortSTIMoniker"
    WCHAR m_wszStiDeviceName[MAX_PATH] = u"";     // its UTF-16 copy
    char m_szPathToUserGuide[MAX_PATH] = "";      // "PathToUserGuide"
    char m_szIoTroubleShooterIndex[MAX_PATH] = "";   // "IoTroubleShooterIndex": the guide's page
    CPortChecker m_portChecker;                   // from OnInitDialog until the dialog goes

    std::string m_strSentence;                    // static 1010
    std::vector<std::string> m_astrCauses;        // list box 1002
    UINT m_uIcon = IDI_PORT_ERROR;                // static 1012
};
