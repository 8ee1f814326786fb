// CLinksTab: the "Contacting OV" page of the property sheet, without any widget (its view is
// KUtilTreeTabView.h): the groups of links an installer put in the utility's "ContactingOV" key,
// each link a program to start with a file and parameters. Opening a link starts its program with
// the file directly followed by the parameters, split into arguments as a Windows program splits
// its command line, never through a shell.
//
// Registry, below "ContactingOV": one subkey per group ("Title"), one subkey per link below its
// group's ("PathToExe", "FileName", "CmdLineParms", "Title", "ImageID"). "[use default exe]" as
// the program asks for the program that opens the file; "[HTM file]" as the file, with it, for the
// desktop's web browser, which then gets the parameters (an address) alone.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "utility/KUtilTreeTab.h"

#include <span>
#include <string>
#include <vector>

class CKPCUtilDlg;

// A link's program, file and parameters; empty for a group.
struct LINKSITEMINFO {
    std::string strPathToExe;
    std::string strFileName;
    std::string strCmdLineParms;
};

// The images of the links' "ImageID" beyond the two books.
constexpr int KUTIL_IMAGE_LINK = 2;
constexpr int KUTIL_IMAGE_DOCUMENT = 3;

class CLinksTab : public CKUtilTreeTab {
public:
    explicit CLinksTab(CKPCUtilDlg& in_sheet);

    // Reads the groups and their links into the tree; a failure is logged and ends the reading,
    // keeping what was read.
    void OnInitPage() override;
    std::span<const HelpTopic> HelpTopics() const override;

    const LINKSITEMINFO& Info(int in_iItem) const { return m_aInfo.at(static_cast<size_t>(in_iItem)); }
    // Opens the selected link; a group does nothing.
    HRESULT InvokeLinksTreeNode();

private:
    HRESULT ReadLinks();
    void OpenItem(int iItem) override;

    CKPCUtilDlg& m_dlg;
    std::vector<LINKSITEMINFO> m_aInfo;   // per item of the tree
};
