/*
 * Decides whether text recognition can use a set of languages and the orientation data in a given
 * data folder. A language string is split on '+', and each name is checked against OCR_LANGUAGES
 * and for a regular file "<name>.traineddata" in the folder. Problems come back as one-line
 * messages, and an empty string means none. Each function that takes a folder resolves an empty
 * one to the default through OcrDataFolder, and every check stats the files again, keeping no
 * state between calls.
 */
#include "ocr/OcrLanguages.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

bool IsOffered(const std::string& strLanguage)
{
    return std::find(OCR_LANGUAGES.begin(), OCR_LANGUAGES.end(), strLanguage) != OCR_LANGUAGES.end();
}

bool HasPack(const std::string& strFolder, const std::string& strLanguage)
{
    struct stat st {};
    // A missing file fails stat, and S_ISREG rejects a directory or other non-regular entry with
    // the pack's name.
    return stat((strFolder + "/" + strLanguage + ".traineddata").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> Split(const std::string& strLanguages)
{
    std::vector<std::string> aLanguages;
    size_t iStart = 0;
    // Each '+' ends one name; the text after the last one is pushed at the end, so "deu+eng" gives
    // "deu", "eng", while "" or "eng+" yields an empty name that IsOffered later rejects.
    for (size_t iPlus; (iPlus = strLanguages.find('+', iStart)) != std::string::npos; iStart = iPlus + 1)
        aLanguages.push_back(strLanguages.substr(iStart, iPlus - iStart));
    aLanguages.push_back(strLanguages.substr(iStart));
    return aLanguages;
}

std::string OfferedList()
{
    std::string str;
    for (const std::string& strLanguage : OCR_LANGUAGES)
        str += (str.empty() ? "" : ", ") + strLanguage;
    return str;
}

} // namespace

std::string OcrDefaultDataFolder()
{
    return ORV_TESSDATA_FOLDER;
}

std::string OcrDataFolder(const std::string& strDataFolder)
{
    return strDataFolder.empty() ? OcrDefaultDataFolder() : strDataFolder;
}

std::string OcrLanguagesProblem(const std::string& strLanguages, const std::string& strDataFolder)
{
    const std::string strFolder = OcrDataFolder(strDataFolder);
    const std::vector<std::string> aLanguages = Split(strLanguages);
    for (size_t i = 0; i < aLanguages.size(); ++i) {
        const std::string& strLanguage = aLanguages[i];
        // The first failing name decides the message, checked in order: not offered, then
        // repeated, then not installed.
        if (!IsOffered(strLanguage))
            return "\"" + strLanguage + "\" is not a language of text recognition (" + OfferedList() +
                   ", several joined by '+')";
        // Only names before i are searched, so "eng+deu+eng" is reported at its second "eng".
        if (std::find(aLanguages.begin(), aLanguages.begin() + static_cast<long>(i), strLanguage) !=
            aLanguages.begin() + static_cast<long>(i))
            return "\"" + strLanguage + "\" is named twice in \"" + strLanguages + "\"";
        if (!HasPack(strFolder, strLanguage))
            return "the language data of \"" + strLanguage + "\" is not installed (no " + strLanguage +
                   ".traineddata in " + strFolder + "; install " + OcrLanguagePackage(strLanguage) + ")";
    }
    return {};
}

std::vector<std::string> OcrInstalledLanguages(const std::string& strDataFolder)
{
    const std::string strFolder = OcrDataFolder(strDataFolder);
    std::vector<std::string> aInstalled;
    for (const std::string& strLanguage : OCR_LANGUAGES)
        if (HasPack(strFolder, strLanguage))
            aInstalled.push_back(strLanguage);
    return aInstalled;
}

std::vector<std::string> OcrMissingLanguages(const std::string& strLanguages, const std::string& strDataFolder)
{
    const std::string strFolder = OcrDataFolder(strDataFolder);
    std::vector<std::string> aMissing;
    for (const std::string& strLanguage : Split(strLanguages)) {
        // Names that are not offered are skipped here rather than reported, and a name listed
        // twice is reported once.
        if (IsOffered(strLanguage) && !HasPack(strFolder, strLanguage) &&
            std::find(aMissing.begin(), aMissing.end(), strLanguage) == aMissing.end())
            aMissing.push_back(strLanguage);
    }
    return aMissing;
}

std::string OcrLanguagePackage(const std::string& strLanguage)
{
    return "tesseract-ocr-" + strLanguage;
}

std::string OcrOrientationProblem(const std::string& strDataFolder)
{
    const std::string strFolder = OcrDataFolder(strDataFolder);
    if (HasPack(strFolder, OCR_ORIENTATION_DATA))
        return {};
    return "the orientation data is not installed (no " + std::string(OCR_ORIENTATION_DATA) + ".traineddata in " +
           strFolder + "; install " + OCR_ORIENTATION_PACKAGE + ")";
}
