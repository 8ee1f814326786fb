/*
 * Decides what the Pagis settings panel shows. OnInitDialog reads the settings, asks whether a
 * usable Pagis inbox exists, and keeps the chosen text id and the inbox path. OnOpenInbox later
 * opens that stored path, so it does something only after OnInitDialog has found an inbox.
 */
#include "actions/pagis/PlugInUI.h"

#include "actions/pagis/PagisInbox.h"
#include "common/LogClient.h"
#include "plugin/VpiSdk.h"

namespace pagis {

void CPlugInUI::OnInitDialog()
{
    PagisSettings settings;
    PagisInstallation installation;
    PagisStatus eStatus = PagisStatus::NotInstalled;   // also when the settings cannot be read or used
    std::string strUnusable;
    HRESULT hr = GetRegSettings(settings, strUnusable);
    if (SUCCEEDED(hr))
        hr = VpiCustomGetPagisInbox(settings, installation, eStatus);
    if (FAILED(hr)) {
        LogErrorDev("CPlugInUI::OnInitDialog - Invalid Registered PagisInboxLocation");
        // A WrongUser status picks the warning about the installing user. Any other failure gets
        // the not-installed text, including settings that cannot be read, where eStatus keeps its
        // NotInstalled default.
        m_uTextId = eStatus == PagisStatus::WrongUser ? IDS_PANEL_WRONG_USER : IDS_PANEL_NOT_INSTALLED;
        m_strInbox.clear();
        return;
    }
    m_uTextId = IDS_PANEL_READY;
    m_strInbox = installation.strInbox;
}

HRESULT CPlugInUI::OnOpenInbox() const noexcept
{
    // An empty path means no inbox was found, so nothing is launched.
    if (m_strInbox.empty())
        return VPI_E_INVALID_STATE;
    return VpiCustomLaunchPagisInbox(m_strInbox);
}

} // namespace pagis
