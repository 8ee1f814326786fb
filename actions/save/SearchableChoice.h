// The save panel's choice of searchable PDF documents (text recognition), without its widgets:
// whether it is on, the languages offered (ocr/OcrLanguages.h), each with whether its data is
// installed and whether it is chosen, and whether pages fed in turned are shown upright. The choice
// matters only while the panel's formatter writes PDF documents: otherwise nothing can be changed,
// and what was stored stays (the assistant's save-as to PDF follows it too).
//
// A language whose data is not installed cannot be chosen, and at least one installed language
// stays chosen. The languages are stored only once the user changed them: until then the stored
// value, or its absence (the languages then follow the language the programs speak), stays.
//
// The host's user-interface thread only.
#pragma once

#include <string>
#include <vector>

class CRegHelpers;

namespace save {

struct SearchableLanguage {
    std::string strName;   // Tesseract's: "eng", "deu", "fra"
    bool bInstalled = false;
    bool bChosen = false;
};

class CSearchableChoice {
public:
    // Reads the stored choice; strDataFolder: where the languages' data is looked for (empty:
    // Tesseract's own folder). Before, no language is listed.
    void Read(const std::string& strDataFolder = {});

    // Whether the panel's formatter writes PDF documents.
    void SetPdf(bool bPdf) { m_bPdf = bPdf; }

    bool IsOn() const { return m_bOn; }
    bool IsOnEnabled() const { return m_bPdf; }
    // In the order of OCR_LANGUAGES.
    const std::vector<SearchableLanguage>& Languages() const { return m_aLanguages; }
    bool IsLanguageEnabled(size_t iLanguage) const;
    // The chosen languages joined by '+', in the order of OCR_LANGUAGES; those without data left out.
    std::string ChosenLanguages() const;
    // Pages turned upright: a choice within text recognition.
    bool IsUpright() const { return m_bUpright; }
    bool IsUprightEnabled() const { return m_bPdf && m_bOn; }

    // The user's input; true when it changed the choice, false when it was refused.
    bool OnOnClicked(bool bOn);
    bool OnLanguageClicked(size_t iLanguage, bool bChosen);
    bool OnUprightClicked(bool bUpright);

    // Writes the choice as OcrReadChoice reads it, once it was read; a failure is raised
    // (CHrError) by reg.
    void Write(const CRegHelpers& reg) const;

private:
    size_t ChosenInstalled() const;

    std::vector<SearchableLanguage> m_aLanguages;
    bool m_bOn = false;
    bool m_bUpright = true;
    bool m_bPdf = false;
    bool m_bLanguagesChanged = false;   // the user changed the languages since they were read
};

} // namespace save
