// The store action's settings panel, without its widget (PlugInUIView.h): it explains the
// Save-to-File Assistant and starts it on request. It has no settings to change, so applying, OK
// and Cancel leave it as it is.
#pragma once

#include <orv/platform/Types.h>

#include <string>

namespace store {

class CPlugInUI {
public:
    // Reads the help file and where the assistant is; a failure is logged and the panel shows nonetheless.
    void OnInitDialog();
    // "Open Now": starts the assistant; a failure is logged.
    void OnOpenNow() const;

    const std::string& HelpFile() const { return m_strPathToHelp; }   // "PathToHelp"

private:
    std::string m_strPathToHelp;
    std::string m_strPathToExe;   // the assistant's program; empty when it could not be read
};

} // namespace store
