// CDocInfoDlg: the document information dialog (dialog 135) of the document the main dialog shows:
// its place in the list ("2 of 5"), the day it was received and its number of pages, and OK. Its
// view (DocInfoDlgView.h) runs it modally and shows the day in the user's long date format.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <string_view>

// A date stored "YYYY:MM:DD HH:MM:SS", taken apart by character position.
struct DocInfoDate {
    int iYear = 0;
    int iMonth = 0;
    int iDay = 0;
    int iHour = 0;
    int iMinute = 0;
    int iSecond = 0;
    bool operator==(const DocInfoDate&) const = default;
};

class CDocInfoDlg {
public:
    // in_strDateStored: the document's date stored (its first page's DateTime); in_iPosition: its
    // place in the list from 0, of in_iCount documents.
    CDocInfoDlg(HWND in_hParent, std::string in_strDateStored, DWORD in_dwPageCount, int in_iCount, int in_iPosition)
        : m_hParent(in_hParent), m_strDateStored(std::move(in_strDateStored)), m_dwPageCount(in_dwPageCount),
          m_iCount(in_iCount), m_iPosition(in_iPosition)
    {
    }

    // False, with out_date unchanged, when a part is no decimal number (a date written by another
    // program, a damaged file): the view then shows the text as it stands.
    static bool ParseDate(std::string_view svDateStored, DocInfoDate& out_date);

    // Static 1023 becomes "%d of %d" with the position from 1 and the count, static 1025 the page
    // count; the date is taken apart.
    void OnInitDialog();
    // F1 or a right click on a control.
    void OnHelp(int in_iControlId) const;

    HWND Parent() const { return m_hParent; }
    const std::string& PositionText() const { return m_strPosition; }
    const std::string& PagesText() const { return m_strPages; }
    const std::string& DateStored() const { return m_strDateStored; }
    // Whether the date stored could be taken apart, and its parts.
    bool HasDate() const { return m_bHasDate; }
    const DocInfoDate& Date() const { return m_date; }

private:
    const HWND m_hParent;
    const std::string m_strDateStored;
    const DWORD m_dwPageCount;
    const int m_iCount;
    const int m_iPosition;
    std::string m_strPosition;   // static 1023
    std::string m_strPages;      // static 1025
    bool m_bHasDate = false;     // static 1024: m_date, else m_strDateStored
    DocInfoDate m_date;
};
