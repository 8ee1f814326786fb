// What the broker tells the user when the text recognition worker (OrvKOcr) reports that a document
// stayed without searchable text for a reason the user can mend: the language data to install, or
// a full disk. The worker names no language: the languages are those the user chose, as the worker
// took them from the same setting.
#pragma once

#include "ocr/OcrJobs.h"

#include <string>

// The message for the outcome, in the broker's language; empty for an outcome the user need not
// be told of. strDataFolder: where the languages' data is looked for (empty: Tesseract's own folder).
std::string OcrNoticeText(EOcrOutcome eOutcome, const std::string& strDataFolder = {});
