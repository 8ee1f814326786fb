// CKUtilPage: what every page of the utility's sheet adds to a sheet page: the broker's notices,
// which the sheet passes on to its pages, the help topics of its controls, and a call to the
// page's view after every change the page makes.
#pragma once

#include <orv/platform/Types.h>
#include <orv/ui/Sheet.h>

#include "common/HelpGuide.h"

#include <functional>
#include <span>
#include <string>
#include <utility>

class CKUtilPage : public COrvSheetPage {
public:
    using COrvSheetPage::COrvSheetPage;

    // "IOB Notice of Config Update" as the sheet passes it on: PORT_STATUS and PORT_CONFIG, and
    // IOB_CLOSING when the user stopped the broker. Only pages that have been initialised get it,
    // as only pages that have been shown have a window.
    virtual void OnNotifyConfigUpdate(WPARAM /*wParam*/, LPARAM /*lParam*/) {}
    // The help topics of the page's controls.
    virtual std::span<const HelpTopic> HelpTopics() const { return {}; }

    void SetChangedCallback(std::function<void()> fnChanged) { m_fnChanged = std::move(fnChanged); }

protected:
    void Changed() const
    {
        if (m_fnChanged)
            m_fnChanged();
    }

private:
    std::function<void()> m_fnChanged;
};
