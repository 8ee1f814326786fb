// The documents waiting to be made searchable, and the setting that asks for it. The save action
// and the assistant hand over each PDF document they saved, once it is complete under its name;
// the text recognition worker (OrvKOcr, a program of its own) takes them in the background, at
// low priority, and lays the searchable document in the place of the image-only one only while
// the name still holds the document that was saved. What has been handed over is kept in the
// state folder until the worker has done it, so that a document waiting when the broker or the
// worker ended (killed, the machine stopped) is done at the next start. A document that failed for
// a reason the user can mend in the folder (its disk full, the folder not writable) stays waiting,
// and is tried again by the next worker, up to OCR_TRIES times in all.
//
// One entry per document: a small file in the state folder's "ocr/", named after the document's
// device and inode, holding the folder's path, the document's name, its device, inode, size and
// time of last change, the languages, the tries so far and the failure last told of it, each ended
// by a NUL (an entry of the first seven fields alone has not been tried). Entries are not flushed:
// the saving must not wait on them; after a power cut a document may stay image-only, as saved.
//
// What the user is to learn of a failure waits in "ocr-notices/", one entry per document (the
// folder, the name, the outcome, the languages), until the broker has told it: the worker tells
// the broker that notices wait, and the broker looks for them at its start too.
//
// The broker holds the worker while it receives a session (COcrWorkerHold). The hold is a lease: a
// lock of the broker's in the state folder, which the system lets go of when the broker ends,
// however it ends; the worker waits for it before its first document, and the worker program
// keeps a watch that lets the worker run again as soon as no broker holds the lock.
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

// How a document ended in the worker: searchable; left as it was saved with nothing to tell (no
// text on its pages, or the user moved, changed or removed it meanwhile); or left so for a reason
// the user is told of.
enum class EOcrOutcome : LPARAM {
    Searchable,
    Unchanged,
    NoLanguageData,      // the data of a language chosen is not installed
    DiskFull,            // no room for the searchable document: tried again
    FolderNotWritable,   // the folder (or its disk) takes no new file: tried again
    PageTooLarge,        // a page is too large for recognition
    Unreadable,          // the file is damaged, or not one our PDF writer made
    Failed,              // recognition failed otherwise (the log says why)
};

// Whether a failure is one the user can mend in the folder, after which the document is tried again.
constexpr bool OcrIsTriedAgain(EOcrOutcome e)
{
    return e == EOcrOutcome::DiskFull || e == EOcrOutcome::FolderNotWritable;
}
// How many times in all a document is tried while it fails for such a reason.
constexpr unsigned OCR_TRIES = 5;

struct OcrJob {
    std::string strEntry;       // the entry's name in the state folder
    std::string strFolder;      // the document's folder, as its writer opened it
    std::string strName;        // the document's name in it
    OcrDocumentId id;
    std::string strLanguages;   // "eng", or several joined by '+'
    unsigned nTries = 0;        // the workers that tried it before and failed for room or permission
    EOcrOutcome eTold = EOcrOutcome::Unchanged;   // the failure last told of it; Unchanged: none
};

// What the user is to be told of a document that stayed without text.
struct OcrNotice {
    std::string strEntry;       // the entry's name in the state folder
    std::string strFolder;
    std::string strName;
    EOcrOutcome eOutcome;
    std::string strLanguages;   // those the document was to be recognised in
};

// The worker tells the broker's main window (class "OVVelloraIOB-Class") of its work with this
// registered message: while it recognises, how far it is (OcrPositionMessage); 0 and 0 once it
// has ended; OCR_TELL_USER and 0 when notices wait to be told (OcrNoticesWaiting).
constexpr const char* OCR_PROGRESS_MSG = "OVVelloraIOB-TextRecognition";
constexpr WPARAM OCR_TELL_USER = 0xFFFF;

// Where the worker is: page dwPage (the one being recognised, from 1) of the dwPages of document
// dwDocument of the dwDocuments its run has had so far.
struct OcrPosition {
    DWORD dwDocument = 0;
    DWORD dwDocuments = 0;
    DWORD dwPage = 0;
    DWORD dwPages = 0;
    bool operator==(const OcrPosition&) const = default;
};
// The position as the message's wParam (the pages: dwPage in the low half) and lParam (the
// documents: dwDocument in the low half).
void OcrPositionMessage(const OcrPosition& position, WPARAM& out_wParam, LPARAM& out_lParam);
// The position a message carries: false for numbers that are none (a page or document 0, or past
// the count; a count past 2^31 - 1), and so for 0 and 0 and for OCR_TELL_USER.
bool OcrPositionOfMessage(WPARAM wParam, LPARAM lParam, OcrPosition& out_position);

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
// The job failed for room or permission (eOutcome) and waits for the next worker, with one try
// more counted and eOutcome as told; false when its entry could not be written (it then stays as
// it was).
bool OcrJobTryAgain(const OcrJob& job, EOcrOutcome eOutcome);

// Keeps what the user is to be told of the job's document; false when it could not be kept. A
// notice of the same document not yet told gives way to it.
bool OcrNoticeAdd(const OcrJob& job, EOcrOutcome eOutcome);
// The notices not yet told, oldest first; entries that cannot be read go.
std::vector<OcrNotice> OcrNoticesWaiting();
// The notice has been told: it goes.
void OcrNoticeDone(const OcrNotice& notice);

// The document's identity as the open descriptor has it; false when it cannot be told.
bool OcrIdentify(int fd, OcrDocumentId& out_id);

// The worker's lock file in the state folder, open (not locked); none when there is no state folder.
// The worker at work holds it locked, with its process id written in it.
CUniqueFd OcrWorkerLock();

// While an object lives, the broker holds the worker: recognition takes neither the processor nor
// the memory's or the disk's time from the appliance's session. The worker at work is stopped
// (SIGSTOP), and let go again (SIGCONT) when the object goes; a worker that starts meanwhile waits
// before its first document (OcrWaitUnheld). The worker names itself in its lock (OcrRunWorker),
// and only a process that holds it and is the worker program gets the signals. The hold is a
// lease (the header says how): a holder that ends without letting go leaves the worker to run.
class COcrWorkerHold {
public:
    COcrWorkerHold();
    ~COcrWorkerHold();
    COcrWorkerHold(const COcrWorkerHold&) = delete;
    COcrWorkerHold& operator=(const COcrWorkerHold&) = delete;

private:
    CUniqueFd m_fdLease;    // locked exclusively while held; none without a state folder
    CUniqueFd m_fdWorker;   // the worker stopped (a process descriptor); none when none was at work
};

// Waits while a broker holds the worker; the descriptor returned keeps a new hold from beginning
// (it waits) until it closes. None when there is no state folder.
CUniqueFd OcrWaitUnheld();

// Starts the worker, OrvKOcr beside the calling program, in the background; it ends by itself when
// nothing waits. 0 or the Win32 error. Another worker already at work leaves the new one nothing
// to do: it ends at once.
DWORD OcrStartWorker();
