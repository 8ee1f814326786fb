// The worked example of a property sheet and a wizard: the pages' logic, without any widget (the
// views are in SampleSheetView.h). Each page reads the settings when it is first activated and
// writes them when the sheet applies; the views show the pages and hand the user's input to them.
//
// Property sheet "Sample Settings": General (a name template that must hold "###", a check box, a
// picture) and Items (a tree of books and topics with an image list, thumbnails, a progress bar).
// Wizard "OV Vellora Setup": intro (Next), choice (Back; Next once a connection is chosen),
// confirmation (Back, Finish; Finish applies every page).
#pragma once

#include <orv/ui/Sheet.h>

#include <string>
#include <vector>

enum class ESampleConnection { eNone, eInfrared, eSerial };

// Where the pages keep what they saved (a program's would be the registry).
struct CSampleSettings {
    std::string strName = "OV Capture ###";
    bool bRetain = true;
    ESampleConnection eConnection = ESampleConnection::eNone;
};

// A text of the resource module of this program (AfxGetResourceHandle).
std::string SampleString(UINT uId);

class CSampleGeneralPage : public COrvSheetPage {
public:
    explicit CSampleGeneralPage(CSampleSettings& settings);

    void OnInitPage() override;
    bool OnKillActive() override;   // a name without "###" keeps the page
    bool OnApply() override;

    const std::string& Name() const { return m_strName; }
    void SetName(std::string strName) { m_strName = std::move(strName); }
    bool Retain() const { return m_bRetain; }
    void SetRetain(bool bRetain) { m_bRetain = bRetain; }
    bool IsNameValid() const;

private:
    CSampleSettings& m_settings;
    std::string m_strName;
    bool m_bRetain = false;
};

class CSampleItemsPage : public COrvSheetPage {
public:
    // The images of the image list, in the order of its strip.
    enum EImage { eBookClosed, eBookOpen, eTopic };

    CSampleItemsPage();

    size_t BookCount() const { return m_abExpanded.size(); }
    bool IsExpanded(size_t iBook) const { return m_abExpanded.at(iBook); }
    void SetExpanded(size_t iBook, bool bExpanded) { m_abExpanded.at(iBook) = bExpanded; }
    EImage BookImage(size_t iBook) const { return IsExpanded(iBook) ? eBookOpen : eBookClosed; }
    int ThumbnailCount() const { return 3; }
    int Progress() const { return 40; }   // percent

private:
    std::vector<bool> m_abExpanded = {false, true};
};

class CSampleIntroPage : public COrvSheetPage {
public:
    bool OnSetActive() override;
};

class CSampleChoicePage : public COrvSheetPage {
public:
    explicit CSampleChoicePage(CSampleSettings& settings) : m_settings(settings) {}

    void OnInitPage() override;
    bool OnSetActive() override;
    bool OnApply() override;

    ESampleConnection Connection() const { return m_eConnection; }
    void Choose(ESampleConnection eConnection);

private:
    void UpdateButtons();

    CSampleSettings& m_settings;
    ESampleConnection m_eConnection = ESampleConnection::eNone;
};

class CSampleConfirmPage : public COrvSheetPage {
public:
    CSampleConfirmPage();

    bool OnSetActive() override;
    bool OnWizardFinish() override;   // applies every page first
};

// The two sheets with their pages, as a program would hold them.
struct CSamplePropertySheet {
    explicit CSamplePropertySheet(CSampleSettings& settings);
    CSampleGeneralPage general;
    CSampleItemsPage items;
    COrvSheet sheet;
};

struct CSampleWizard {
    explicit CSampleWizard(CSampleSettings& settings);
    CSampleIntroPage intro;
    CSampleChoicePage choice;
    CSampleConfirmPage confirm;
    COrvSheet sheet;
};
