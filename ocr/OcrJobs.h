// The documents waiting to be made searchable, and the setting that asks for it. The save action
// and the assistant hand over each PDF document they saved, once it is complete under its name;
// the text recognition worker (OrvKOcr, a program of its own) takes them in the background, at
// low priority, and lays the searchable document in the place of the image-only one only while
// the name still holds the document that was saved. What has been handed over is kept in the
// state folder until the worker has done it, so that a document waiting when the broker or the
// worker ended (killed, the machine stopped) is done at the next start.
//
// One entry per document: a small file in the state folder's "ocr/", named after the document's
// device and inode, holding the folder's path, the document's name, its device, inode, size and
// time of last change, and the languages, each ended by a NUL. Entries are not flushed: the saving
// must not wait on them; after a power cut a document may stay image-only, as it was saved.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <string>
#include <vector>

// Which file a document was when it was handed over: a document changed or replaced since is the
// user's, and is left alone.
struct OcrDocumentId {
    unsigned long long ullDevice = 0;
    unsigned long long ullInode = 0;
    long long llSize = 0;
    long long llChangedNs = 0;   // st_mtim, in nanoseconds
    bool operator==(const OcrDocumentId&) const = default;
};

struct OcrJob {
    std::string strEntry;       // the entry's name in the state folder
    std::string strFolder;      // the document's folder, as its writer opened it
    std::string strName;        // the document's name in it
    OcrDocumentId id;
    std::string strLanguages;   // "eng", or several joined by '+'
};

// How a document ended in the worker: searchable, left as it was saved, or left so for a reason of
// the user's machine that the user can mend (the others are only logged).
enum class EOcrOutcome : LPARAM { Searchable, Unchanged, NoLanguageData, DiskFull };

// The worker tells the broker's main window (class "OVVelloraIOB-Class") of its work with this
// registered message: wParam the pages done of the current document and lParam its pages while it
// recognises; 0 and 0 once it has ended; OCR_TELL_USER and an EOcrOutcome where the user should
// know why a document stayed without text.
constexpr const char* OCR_PROGRESS_MSG = "OVVelloraIOB-TextRecognition";
constexpr WPARAM OCR_TELL_USER = 0xFFFF;

// The user's choice: whether PDF documents are made searchable, in which languages, and whether
// pages fed in turned are shown upright.
struct OcrChoice {
    bool bOn = false;
    std::string strLanguages;   // the setting, else the language the programs speak
    bool bUpright = true;       // the setting, else on
};

// The registry values of the choice, under the save action's key.
constexpr const char* OCR_SETTINGS_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* OCR_ON_VALUE = "SearchablePDF";               // DWORD, 1: on
constexpr const char* OCR_LANGUAGES_VALUE = "SearchableLanguages";  // "eng", "deu+eng" ...
constexpr const char* OCR_UPRIGHT_VALUE = "SearchableUpright";      // DWORD, 0: pages stay as they lie

// The choice as stored; off when nothing is stored.
OcrChoice OcrReadChoice();
// The language of text recognition that goes with the language the programs speak.
std::string OcrDefaultLanguages();

// Whether a file's name says it is a PDF document (".pdf", whatever the case).
bool OcrIsPdfName(const std::string& strName);

// Hands the document over: the PDF strName in the folder strFolder, open as fdDocument. False when
// no entry could be written (logged by the caller); the document is then kept as it was saved.
bool OcrJobAdd(const std::string& strFolder, const std::string& strName, int fdDocument,
               const std::string& strLanguages);
// The documents waiting, oldest entry first; entries that cannot be read go.
std::vector<OcrJob> OcrJobsWaiting();
// The job is done, or given up: its entry goes.
void OcrJobDone(const OcrJob& job);

// The document's identity as the open descriptor has it; false when it cannot be told.
bool OcrIdentify(int fd, OcrDocumentId& out_id);

// The worker's lock file in the state folder, open (not locked); none when there is no state folder.
// The worker at work holds it locked, with its process id written in it.
CUniqueFd OcrWorkerLock();

// While the broker receives a session, the worker at work is held (SIGSTOP), and let go again
// (SIGCONT) after it: recognition takes neither the processor nor the memory's or the disk's time
// from the appliance's session. Nothing when no worker is at work. The worker names itself in its
// lock (OcrRunWorker), and only a process that holds it and is the worker program gets the signal.
void OcrHoldWorker(bool bHold);

// Starts the worker, OrvKOcr beside the calling program, in the background; it ends by itself when
// nothing waits. 0 or the Win32 error. Another worker already at work leaves the new one nothing
// to do: it ends at once.
DWORD OcrStartWorker();
