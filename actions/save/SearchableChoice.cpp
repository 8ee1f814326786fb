/*
 * Holds the searchable-PDF choice between reading and writing the stored settings. Read builds one
 * entry per OCR_LANGUAGES code, marking whether its data is installed and whether the stored list
 * names it. Each handler first checks that the control is enabled, then reports whether anything
 * changed. Write stores on and upright every time, but the languages only after the user changed
 * them.
 */
#include "actions/save/SearchableChoice.h"

#include "actions/RegHelpers.h"
#include "ocr/OcrJobs.h"
#include "ocr/OcrLanguages.h"

#include <algorithm>

namespace save {

namespace {

// Whether the language is named in "eng", "deu+eng" ...
bool IsNamed(const std::string& strLanguages, const std::string& strLanguage)
{
    // Walks the '+'-separated parts. For "deu+eng" and "eng", the first part [0,3) is "deu";
    // iStart then becomes 4, no '+' follows, so iEnd is 7 and "eng" matches. An empty list
    // compares one empty part and returns false.
    for (size_t iStart = 0; iStart <= strLanguages.size();) {
        const size_t iEnd = std::min(strLanguages.find('+', iStart), strLanguages.size());
        if (strLanguages.compare(iStart, iEnd - iStart, strLanguage) == 0)
            return true;
        iStart = iEnd + 1;
    }
    return false;
}

} // namespace

void CSearchableChoice::Read(const std::string& strDataFolder)
{
    const OcrChoice choice = OcrReadChoice();
    m_bOn = choice.bOn;
    m_bUpright = choice.bUpright;
    m_bLanguagesChanged = false;
    m_aLanguages.clear();
    const std::vector<std::string> astrInstalled = OcrInstalledLanguages(strDataFolder);
    // An entry whose code appears in the stored list but has no installed data stays chosen;
    // ChosenLanguages and ChosenInstalled skip it.
    for (const std::string& strLanguage : OCR_LANGUAGES)
        m_aLanguages.push_back({strLanguage, std::ranges::find(astrInstalled, strLanguage) != astrInstalled.end(),
                                IsNamed(choice.strLanguages, strLanguage)});
}

bool CSearchableChoice::IsLanguageEnabled(size_t iLanguage) const
{
    return m_bPdf && m_bOn && iLanguage < m_aLanguages.size() && m_aLanguages[iLanguage].bInstalled;
}

std::string CSearchableChoice::ChosenLanguages() const
{
    std::string strLanguages;
    for (const SearchableLanguage& language : m_aLanguages) {
        // For example, with eng and fra chosen and installed, and deu chosen but not installed,
        // the result is "eng+fra".
        if (language.bChosen && language.bInstalled)
            strLanguages += (strLanguages.empty() ? "" : "+") + language.strName;
    }
    return strLanguages;
}

bool CSearchableChoice::OnOnClicked(bool bOn)
{
    // Refused while the formatter does not write PDF. A click that repeats the current state
    // reports no change.
    if (!IsOnEnabled() || bOn == m_bOn)
        return false;
    m_bOn = bOn;
    return true;
}

bool CSearchableChoice::OnUprightClicked(bool bUpright)
{
    if (!IsUprightEnabled() || bUpright == m_bUpright)
        return false;
    m_bUpright = bUpright;
    return true;
}

bool CSearchableChoice::OnLanguageClicked(size_t iLanguage, bool bChosen)
{
    // The enable check also bounds iLanguage, so the index below stays in range.
    if (!IsLanguageEnabled(iLanguage) || m_aLanguages[iLanguage].bChosen == bChosen)
        return false;
    // Recognition needs a language: the last one chosen stays.
    if (!bChosen && ChosenInstalled() == 1)
        return false;
    m_aLanguages[iLanguage].bChosen = bChosen;
    m_bLanguagesChanged = true;
    return true;
}

void CSearchableChoice::Write(const CRegHelpers& reg) const
{
    if (m_aLanguages.empty())
        return;   // never read (the panel's settings could not be read): what is stored stays
    reg.SetDword(OCR_SETTINGS_KEY, OCR_ON_VALUE, m_bOn ? 1 : 0);
    reg.SetDword(OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE, m_bUpright ? 1 : 0);
    // An unchanged list is left alone, so a stored value, or its absence, survives the apply.
    if (m_bLanguagesChanged)
        reg.SetSz(OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, ChosenLanguages());
}

size_t CSearchableChoice::ChosenInstalled() const
{
    // Counts only languages that are both chosen and installed; this is the count that the
    // last-language rule in OnLanguageClicked relies on.
    return static_cast<size_t>(std::ranges::count_if(
        m_aLanguages, [](const SearchableLanguage& language) { return language.bChosen && language.bInstalled; }));
}

} // namespace save
