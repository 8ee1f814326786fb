// The Pagis action's settings panel, without its widget (PlugInUIView.h): it tells the user
// whether documents can go to the Pagis inbox, and opens the inbox on request. It has no settings
// to change, so applying, OK and Cancel leave it as it is.
#pragma once

#include <orv/platform/Types.h>

#include <string>

namespace pagis {

class CPlugInUI {
public:
    // Runs the inbox check: the text to show and whether "Open Inbox" can be pressed follow it.
    void OnInitDialog();

    UINT TextId() const { return m_uTextId; }   // string of the text beside the picture
    bool IsOpenInboxEnabled() const { return !m_strInbox.empty(); }

    // "Open Inbox": the inbox folder in the file manager.
    HRESULT OnOpenInbox() const noexcept;

private:
    UINT m_uTextId = 0;
    std::string m_strInbox;   // empty while no usable Pagis was found
};

} // namespace pagis
