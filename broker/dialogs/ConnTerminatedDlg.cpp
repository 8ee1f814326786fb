/*
 * Turns a session's failure code into the dialog's texts: TextsFor picks a caption and message
 * pair from a fixed table, and OnInitDialog loads both strings and the code line. A string that
 * fails to load is logged and leaves its field as it was, so the caption then keeps the template's
 * text.
 */
#include "broker/dialogs/ConnTerminatedDlg.h"

#include "broker/BrokerResource.h"
#include "broker/upload/BrokerText.h"
#include "common/LogClient.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Which codes mean what. The plain Win32 errors are what a plug-in or a file call may pass on
// unconverted.
struct Reason {
    std::initializer_list<DWORD> adwCodes;
    CConnTerminatedDlg::Texts texts;
};

// Searched in order and the first match wins; a code in no entry falls to the unexpected-error
// pair.
const Reason REASONS[] = {
    {{0x80004004}, {IDS_TERMINATED_NOT_RESPONDING, IDS_TERMINATED_NOT_RESPONDING_TEXT}},
    {{0x8007000D}, {IDS_TERMINATED_INVALID_DATA, IDS_TERMINATED_INVALID_DATA_TEXT}},
    {{0x80004001, 0x80029C4A, 0x80070057, 53},
     {IDS_TERMINATED_CONFIGURATION, IDS_TERMINATED_CONFIGURATION_TEXT}},
    {{0x80030070, 0x80070070, 39, 112}, {IDS_TERMINATED_DISK_FULL, IDS_TERMINATED_DISK_FULL_TEXT}},
    {{0x80070005, 5, 19, 65, 82, 998}, {IDS_TERMINATED_CANNOT_CREATE, IDS_TERMINATED_CANNOT_CREATE_TEXT}},
};

} // namespace

CConnTerminatedDlg::Texts CConnTerminatedDlg::TextsFor(HRESULT hr)
{
    for (const Reason& reason : REASONS) {
        // The HRESULT is compared by its bit pattern: 0x80070070 matches the disk-full entry, and
        // a plain 53 matches the configuration entry unchanged.
        if (std::ranges::find(reason.adwCodes, static_cast<DWORD>(hr)) != reason.adwCodes.end())
            return reason.texts;
    }
    return {IDS_TERMINATED_UNEXPECTED, IDS_TERMINATED_UNEXPECTED_TEXT};
}

void CConnTerminatedDlg::OnInitDialog()
{
    const Texts texts = TextsFor(m_hr);
    for (const auto& [uId, pstrTarget] : {std::pair{texts.uCaption, &m_strCaption},
                                          std::pair{texts.uMessage, &m_strMessage}}) {
        std::string strText;
        if (BrokerLoadString(uId, strText))
            *pstrTarget = std::move(strText);
        else
            LogErrorApi("CConnTerminatedDlg::OnInitDialog - LoadString %u Failed", uId);
    }
    m_strCode = BrokerErrorCodeText(m_hr);
    if (m_strCode.empty())
        LogErrorApi("CConnTerminatedDlg::OnInitDialog - LoadString %u Failed", IDS_ERROR_CODE);
}
