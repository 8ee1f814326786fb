/*
 * Reads the help file and the assistant's program path for the store panel, and starts that
 * program on request through ShellExecute. Both reads share one try block, so if the first fails
 * the second is skipped and its path stays empty.
 */
#include "actions/store/PlugInUI.h"

#include <orv/platform/Shell.h>

#include "actions/RegHelpers.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

namespace store {

namespace {

constexpr char STORE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr char ASSISTANT_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";
constexpr INT SHOW_NORMAL = 1;
constexpr INT_PTR SHELL_FAILED_MAX = 32;   // ShellExecute answers above this on success

} // namespace

void CPlugInUI::OnInitDialog()
{
    try {
        // Failing reads raise CHrError, which is logged below rather than passed on.
        const CRegHelpers reg("CPlugInUI::OnInitDialog", ORVERR1_HR_API_FAILED);
        m_strPathToHelp = reg.GetSz(STORE_KEY, "PathToHelp");
        m_strPathToExe = reg.GetSz(ASSISTANT_KEY, "PathToExe");
    } catch (const CHrError&) {
        LogErrorDev("CPlugInUI::OnInitDialog - GetRegSettings Failed");
    }
}

void CPlugInUI::OnOpenNow() const
{
    const INT_PTR iResult = ShellExecute(0, "open", m_strPathToExe.c_str(), nullptr, nullptr, SHOW_NORMAL);
    // Values of 32 or less are failures; the value is logged as a number.
    if (iResult <= SHELL_FAILED_MAX)
        LogErrorApi("CPlugInUI::OnOpenNow - ShellExecute Failed = %lu", static_cast<unsigned long>(iResult));
}

} // namespace store
