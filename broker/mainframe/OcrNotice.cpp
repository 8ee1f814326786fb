#include "broker/mainframe/OcrNotice.h"

#include "broker/BrokerResource.h"
#include "broker/upload/BrokerText.h"
#include "common/HelpFormat.h"
#include "ocr/OcrLanguages.h"

#include <vector>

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

std::string LanguageName(const std::string& strLanguage)
{
    std::string strName;
    for (const NamedLanguage& name : LANGUAGE_NAMES) {
        if (strLanguage == name.pszLanguage && BrokerLoadString(name.uName, strName))
            return strName;
    }
    return strLanguage;
}

// The languages chosen whose data is missing, by name, and the packages that bring them, as one
// command line takes them.
std::string NoLanguageDataText(const std::string& strDataFolder)
{
    const std::vector<std::string> astrMissing = OcrMissingLanguages(OcrReadChoice().strLanguages, strDataFolder);
    std::string strText;
    if (astrMissing.empty())
        return BrokerLoadString(IDS_OCR_LANGUAGE_DATA, strText) ? strText : "";
    std::string strNames;
    std::string strPackages;
    for (const std::string& strLanguage : astrMissing) {
        strNames += (strNames.empty() ? "" : ", ") + LanguageName(strLanguage);
        strPackages += (strPackages.empty() ? "" : " ") + OcrLanguagePackage(strLanguage);
    }
    return BrokerLoadString(IDS_OCR_NO_LANGUAGE_DATA, strText) ? HelpFormat(strText, {strNames, strPackages}) : "";
}

} // namespace

std::string OcrNoticeText(EOcrOutcome eOutcome, const std::string& strDataFolder)
{
    std::string strText;
    switch (eOutcome) {
    case EOcrOutcome::NoLanguageData:
        return NoLanguageDataText(strDataFolder);
    case EOcrOutcome::DiskFull:
        return BrokerLoadString(IDS_OCR_DISK_FULL, strText) ? strText : "";
    default:
        return "";
    }
}
