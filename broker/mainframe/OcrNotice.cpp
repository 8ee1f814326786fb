/*
 * Turns the text recognition worker's reports of documents left without text into messages for the
 * user, in the broker's language. ReasonText picks a reason text for each outcome, building a list
 * of missing languages and their packages for NoLanguageDataText. OcrNoticeText puts the
 * document's own line in front of that reason. OcrNoticesText joins several notices into
 * paragraphs and caps how many are named. A resource string that fails to load counts as empty, so
 * that notice is dropped rather than shown half-built.
 */
#include "broker/mainframe/OcrNotice.h"

#include "broker/BrokerResource.h"
#include "broker/upload/BrokerText.h"
#include "common/HelpFormat.h"
#include "ocr/OcrLanguages.h"

namespace {

struct NamedLanguage {
    const char* pszLanguage;
    UINT uName;
};
constexpr NamedLanguage LANGUAGE_NAMES[] = {
    {"eng", IDS_OCR_LANGUAGE_ENG},
    {"deu", IDS_OCR_LANGUAGE_DEU},
    {"fra", IDS_OCR_LANGUAGE_FRA},
};

std::string Text(UINT uId)
{
    std::string strText;
    // An empty result is how a failed load reaches the callers, which then treat the notice as
    // having nothing to tell.
    return BrokerLoadString(uId, strText) ? strText : "";
}

std::string LanguageName(const std::string& strLanguage)
{
    for (const NamedLanguage& name : LANGUAGE_NAMES) {
        if (strLanguage == name.pszLanguage)
            return Text(name.uName);
    }
    // A code with no entry in LANGUAGE_NAMES, or whose name fails to load, is shown as the code
    // itself.
    return strLanguage;
}

// The languages whose data is missing, by name, and the packages that bring them, as one command
// line takes them.
std::string NoLanguageDataText(const std::string& strLanguages, const std::string& strDataFolder)
{
    const std::vector<std::string> astrMissing = OcrMissingLanguages(strLanguages, strDataFolder);
    // When the listed languages all have their data, the outcome still gets a generic
    // language-data text rather than an empty list.
    if (astrMissing.empty())
        return Text(IDS_OCR_LANGUAGE_DATA);
    std::string strNames;
    std::string strPackages;
    for (const std::string& strLanguage : astrMissing) {
        strNames += (strNames.empty() ? "" : ", ") + LanguageName(strLanguage);
        // Names are joined with ", " for reading, and packages with single spaces so they fit one
        // install command; for "deu" and "fra", the names come from their two resource strings and
        // the packages read as two words.
        strPackages += (strPackages.empty() ? "" : " ") + OcrLanguagePackage(strLanguage);
    }
    return HelpFormat(Text(IDS_OCR_NO_LANGUAGE_DATA), {strNames, strPackages});
}

// Why the document stayed without text, and what to do; empty for an outcome not told.
std::string ReasonText(const OcrNotice& notice, const std::string& strDataFolder)
{
    switch (notice.eOutcome) {
    case EOcrOutcome::NoLanguageData: return NoLanguageDataText(notice.strLanguages, strDataFolder);
    case EOcrOutcome::DiskFull: return Text(IDS_OCR_DISK_FULL);
    case EOcrOutcome::FolderNotWritable: return Text(IDS_OCR_NOT_WRITABLE);
    case EOcrOutcome::PageTooLarge: return Text(IDS_OCR_PAGE_TOO_LARGE);
    case EOcrOutcome::Unreadable: return Text(IDS_OCR_UNREADABLE);
    case EOcrOutcome::Failed: return Text(IDS_OCR_FAILED);
    default: return "";
    }
}

} // namespace

std::string OcrNoticeText(const OcrNotice& notice, const std::string& strDataFolder)
{
    const std::string strReason = ReasonText(notice, strDataFolder);
    const std::string strDocument = Text(IDS_OCR_DOCUMENT);
    // A missing reason (an outcome not told) or a missing document string empties the whole
    // notice, so OcrNoticesText skips it.
    if (strReason.empty() || strDocument.empty())
        return "";
    return HelpFormat(strDocument, {notice.strName, notice.strFolder}) + ' ' + strReason;
}

std::string OcrNoticesText(const std::vector<OcrNotice>& aNotices, const std::string& strDataFolder)
{
    std::vector<std::string> astrTexts;
    for (const OcrNotice& notice : aNotices) {
        if (std::string strText = OcrNoticeText(notice, strDataFolder); !strText.empty())
            astrTexts.push_back(std::move(strText));
    }
    // Naming one more document costs no more than a count line. With OCR_NOTICES_NAMED at 3, four
    // texts are all named; five texts name three and add a line counting 2 more.
    const size_t nNamed = astrTexts.size() <= OCR_NOTICES_NAMED + 1 ? astrTexts.size() : OCR_NOTICES_NAMED;
    std::string strMessage;
    for (size_t i = 0; i < nNamed; ++i)
        strMessage += (i == 0 ? "" : "\n\n") + astrTexts[i];
    if (nNamed < astrTexts.size())
        strMessage += "\n\n" + HelpFormat(Text(IDS_OCR_MORE), {static_cast<int>(astrTexts.size() - nNamed)});
    return strMessage;
}
