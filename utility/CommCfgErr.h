// CCommCfgErr: the "Port Configuration Error" dialog, without any widget (its view is
// CommCfgErrView.h). The communication page shows it when the chosen port cannot be used: which
// port, its probable causes, and what each button does. OK keeps the current setup, Cancel goes
// back to choose another port, Help opens the user guide's troubleshooting page.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <vector>

struct OrvIoPort;

class CCommCfgErr {
public:
    // in_pPort: the port's record (none: nullptr), which must outlive the dialog; in_hParent: the
    // window the dialog is shown over.
    CCommCfgErr(HWND in_hParent, const OrvIoPort* in_pPort) : m_hParent(in_hParent), m_pPort(in_pPort) {}

    // The probable causes (string numbers) in their order.
    static std::vector<UINT> CausesFor(const OrvIoPort* in_pPort);

    // Reads the guide's settings, names the port and lists its probable causes.
    void OnInitDialog();
    // Help: the guide's troubleshooting page ("IoTroubleShooterIndex"), or the guide without one.
    void OnHelp() const;

    HWND Parent() const { return m_hParent; }
    const std::string& Sentence() const { return m_strSentence; }
    const std::vector<std::string>& CauseTexts() const { return m_astrCauses; }

private:
    void GetRegSettings();

    const HWND m_hParent;
    const OrvIoPort* const m_pPort;
    std::string m_strPathToUserGuide;          // "PathToUserGuide" of the broker's communication settings
    std::string m_strIoTroubleShooterIndex;    // "IoTroubleShooterIndex": the troubleshooter's topic
    std::string m_strSentence;                 // static 1091
    std::vector<std::string> m_astrCauses;     // list box 1002
};
