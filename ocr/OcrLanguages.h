// The languages text recognition offers and the data they need: Tesseract's language packs
// ("<name>.traineddata") in its data folder, its orientation data ("osd.traineddata", which turning
// pages upright needs), and the glyphless font of the text layer ("pdf.ttf", from the same package
// as the library). Settings use these to refuse a language before it is
// stored; OcrMakeSearchable checks again before it starts, since packs can be removed meanwhile.
#pragma once

#include <string>
#include <vector>

// Tesseract's names of the languages we offer, in the order settings list them.
inline const std::vector<std::string> OCR_LANGUAGES = {"eng", "deu", "fra"};

// The data folder of the installed Tesseract package; Tesseract's own TESSDATA_PREFIX is not read,
// so that a user's setting for other programs never changes ours.
std::string OcrDefaultDataFolder();

// Why the languages cannot be used ("eng", or several joined by '+', each at most once), in one
// line: a language we do not offer, or one whose pack is not in the folder (empty: the default
// folder). Empty when all can be used.
std::string OcrLanguagesProblem(const std::string& strLanguages, const std::string& strDataFolder);

// The offered languages whose packs are in the folder (empty: the default folder), in offer order.
std::vector<std::string> OcrInstalledLanguages(const std::string& strDataFolder);

// The offered languages named in strLanguages whose packs are not in the folder (empty: the
// default folder), in the order named: what the user is told to install.
std::vector<std::string> OcrMissingLanguages(const std::string& strLanguages, const std::string& strDataFolder);

// The Debian package that installs the language's pack: "tesseract-ocr-deu".
std::string OcrLanguagePackage(const std::string& strLanguage);

// The folder the settings mean: strDataFolder, or the default one when it is empty.
std::string OcrDataFolder(const std::string& strDataFolder);

// Tesseract's name of its orientation data, and the Debian package that installs it.
constexpr const char* OCR_ORIENTATION_DATA = "osd";
constexpr const char* OCR_ORIENTATION_PACKAGE = "tesseract-ocr-osd";

// Why pages cannot be turned upright with the data in the folder (empty: the default folder): the
// orientation data is not installed, with the package to install; empty when they can.
std::string OcrOrientationProblem(const std::string& strDataFolder);
