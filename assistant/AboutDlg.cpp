/*
 * Builds the about box's version text. It finds the running program's file, reads that file's
 * version record and puts the record's product version into the about text. Any failure returns
 * early with the text left empty, so the view shows it blank.
 */
#include "assistant/AboutDlg.h"

#include <orv/platform/Module.h>
#include <orv/platform/Version.h>

#include "assistant/AssistResource.h"
#include "assistant/AssistText.h"
#include "common/HelpFormat.h"
#include "common/LogClient.h"

#include <string_view>
#include <vector>

void CAboutDlg::OnInitDialog()
{
    char szProgram[MAX_PATH] = "";
    const DWORD cchProgram = GetModuleFileName(nullptr, szProgram, sizeof szProgram);
    // Zero is a failure, and a length equal to the buffer means the path was cut short, so both
    // stop here.
    if (cchProgram == 0 || cchProgram == sizeof szProgram) {
        LogErrorApi("CAboutDlg::OnInitDialog - GetModuleFileName failed");
        return;
    }
    DWORD dwHandle = 0;
    const DWORD cbBlock = GetFileVersionInfoSize(szProgram, &dwHandle);
    if (cbBlock == 0) {
        LogErrorApi("CAboutDlg::OnInitDialog - GetFileVersionInfoSize failed");
        return;
    }
    std::vector<BYTE> abyBlock(cbBlock);
    void* pVersion = nullptr;
    UINT cchVersion = 0;
    // These two failures return without logging and leave the version text empty.
    if (!GetFileVersionInfo(szProgram, dwHandle, cbBlock, abyBlock.data()) ||
        !VerQueryValue(abyBlock.data(), "\\StringFileInfo\\040904b0\\ProductVersion", &pVersion, &cchVersion))
        return;
    // pVersion points into abyBlock, so the text is built while that block is still alive.
    m_strVersion = HelpFormat(AssistString(IDS_ABOUT_TEXT), {std::string_view(static_cast<const char*>(pVersion))});
}
