// Text recognition: makes a PDF document of our PDF writer searchable. Every page's image is read
// back from the file (libqpdf), recognised by Tesseract, and every word found is laid over its place
// on the page as invisible text (render mode 3) in an embedded glyphless font with a ToUnicode map,
// so that search, selection and copy give its letters and a search lands on the word. The images,
// and so every page's look, stay exactly as they were; a page without text keeps no text layer.
// A page whose text stands turned (fed in sideways or upside down) is recognised turned upright and
// shown upright through its /Rotate alone, its text layer laid in the upright page.
//
// The room takes its settings as values and knows nothing of the registry, the broker or windows.
// It writes bytes only: the caller owns both files (a working file, flushing, the swap).
//
// Threads: OcrMakeSearchable recognises up to OcrSettings::nThreads pages side by side, each on a
// thread of its own with an engine of its own, and returns when all have ended. Tesseract's own
// OpenMP threads stay off on those threads (COcrEngine), so no page crowds the others.
#pragma once

#include <orv/platform/Types.h>

#include <functional>
#include <string>
#include <vector>

// What stopped a document; OcrResult::strError says it in one line for the log.
enum class EOcrError {
    None,
    LanguageData,   // a language is not one we offer, or its data is not installed
    Unreadable,     // the input cannot be read, or is not a PDF document our PDF writer made
    Engine,         // Tesseract could not start or failed on a page
    DiskFull,       // writing the output met a full disk (ENOSPC)
    WriteFailed,    // writing the output failed otherwise
    PageTooLarge,   // a page is too large to be recognised
};

struct OcrSettings {
    std::string strLanguages = "eng";   // "eng", "deu", "fra"; several joined by '+' ("deu+eng")
    std::string strDataFolder;          // Tesseract's language data; empty: OcrDefaultDataFolder()
    unsigned nThreads = 1;              // pages recognised side by side (0 counts as 1)
    bool bUpright = true;               // pages whose text stands turned are shown upright
};

struct OcrResult {
    EOcrError eError = EOcrError::None;
    std::string strError;   // empty on success
    DWORD dwPages = 0;      // pages of the document (0 when it could not be read)
    DWORD dwWords = 0;      // words laid over the pages
    double dSeconds = 0;    // the whole call
    std::vector<int> aiTurns;   // by page: the clockwise turn (degrees) it is shown with; 0: as it lies
    std::string strUpright;     // why no page could be turned upright, when upright pages were asked for
};

// The pages turned upright and by how much, or why none could be, for the document's log line:
// ", pages turned upright: 1 by 90 degrees, 3 by 180 degrees"; empty when neither.
std::string OcrTurnsText(const OcrResult& result);

// Called on the calling thread once the pages are counted (dwPagesDone 0), then each time a page has
// been recognised: dwPagesDone of dwPages.
using OcrProgress = std::function<void(DWORD dwPagesDone, DWORD dwPages)>;

// Reads the PDF document from fdIn (from its start; the descriptor's offset is left anywhere),
// recognises its pages in the settings' languages and writes the searchable document to fdOut
// from where it stands. On success fdOut holds the complete document, the same pages with a text
// layer where words were found (with dwWords 0, none: the caller may keep its original instead).
// On failure what fdOut holds is unfinished and must be discarded. Nothing is flushed or closed.
OcrResult OcrMakeSearchable(int fdIn, int fdOut, const OcrSettings& settings, const OcrProgress& fnProgress = {}) noexcept;
