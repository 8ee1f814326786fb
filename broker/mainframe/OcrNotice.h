// What the broker tells the user when the text recognition worker (OrvKOcr) could not make a
// document searchable: which document, in which folder, why, and what to do. The reasons: the
// language data to install (for the languages the document was to be recognised in, with their
// packages), room to free or writing to allow in the folder (the document is tried again), a page
// too large, a file that cannot be read, a failure of recognition.
#pragma once

#include "ocr/OcrJobs.h"

#include <string>
#include <vector>

// How many documents one message names; those beyond are counted.
constexpr size_t OCR_NOTICES_NAMED = 3;

// The message for the notice, in the broker's language; empty for an outcome the user need not be
// told of. strDataFolder: where the languages' data is looked for (empty: Tesseract's own folder).
std::string OcrNoticeText(const OcrNotice& notice, const std::string& strDataFolder = {});

// The notices in one message, a paragraph each, up to OCR_NOTICES_NAMED of them and then how many
// more there are (a message naming one more names it instead); empty when none is to be told.
std::string OcrNoticesText(const std::vector<OcrNotice>& aNotices, const std::string& strDataFolder = {});
