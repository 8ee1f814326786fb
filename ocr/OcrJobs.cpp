/*
 * Keeps jobs and notices as state records in two folders of the state folder, reads them back
 * oldest first by modification time, and deletes those that no longer parse. A job entry is named
 * after the document's device and inode, so handing over the same file again writes to the same
 * entry name. A notice takes its job's entry name. The worker lock and the hold lease are flock
 * locks on files of the state folder: a hold takes the lease exclusively and stops the worker
 * found through the lock, while OcrWaitUnheld takes it shared. Progress positions are packed into
 * the message's two 64-bit parameters.
 */
#include "ocr/OcrJobs.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/StateRecords.h>
#include <orv/platform/UniqueFd.h>

#include "common/HelpGuide.h"
#include "common/HelpReg.h"

#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace {

constexpr const char* WORKER = "OrvKOcr";
constexpr const char* OCR_WORKER_LOCK = "ocr.lock";
constexpr const char* OCR_HOLD_LEASE = "ocr.hold";
constexpr const char* JOBS = "ocr";
constexpr const char* NOTICES = "ocr-notices";
// Folder, name, device, inode, size, change time, languages, tries, outcome told: WriteJob writes
// them in this order and ReadJob reads them so.
constexpr size_t JOB_FIELDS = 9;
constexpr size_t UNTRIED_JOB_FIELDS = 7;   // an entry of a job handed over and never tried
constexpr size_t NOTICE_FIELDS = 4;
constexpr int LEASE_WAIT_MS = 200;

unsigned long long Number(const std::string& str)
{
    // An empty or non-numeric field gives 0; a number past the range gives ULLONG_MAX.
    return std::strtoull(str.c_str(), nullptr, 10);
}

// An outcome as an entry holds it; nullopt for one that is none.
std::optional<EOcrOutcome> OutcomeOf(const std::string& str)
{
    const unsigned long long ull = Number(str);
    // An empty field would also give 0, so it is refused apart from "0"; a number past Failed,
    // such as "8", is no outcome.
    if (str.empty() || ull > static_cast<unsigned long long>(EOcrOutcome::Failed))
        return std::nullopt;
    return static_cast<EOcrOutcome>(ull);
}

std::string TextOf(EOcrOutcome e)
{
    return std::to_string(static_cast<long long>(e));
}

// The job an entry holds; nullopt for one cut short or not of this form.
std::optional<OcrJob> ReadJob(int fdJobs, const std::string& strEntry)
{
    // The nine-field form is tried first; a seven-field entry keeps nTries at 0 and eTold at
    // Unchanged.
    std::optional<std::vector<std::string>> optFields = OrvReadStateRecord(fdJobs, strEntry.c_str(), JOB_FIELDS);
    if (!optFields)
        optFields = OrvReadStateRecord(fdJobs, strEntry.c_str(), UNTRIED_JOB_FIELDS);
    if (!optFields)
        return std::nullopt;
    const std::vector<std::string>& astrFields = *optFields;
    OcrJob job{strEntry,
               astrFields[0],
               astrFields[1],
               {Number(astrFields[2]), Number(astrFields[3]), static_cast<long long>(Number(astrFields[4])),
                static_cast<long long>(Number(astrFields[5]))},
               astrFields[6]};
    if (astrFields.size() == JOB_FIELDS) {
        const std::optional<EOcrOutcome> optTold = OutcomeOf(astrFields[8]);
        if (!optTold)
            return std::nullopt;
        // The count is capped, so an entry holding "99" reads as 5 tries, used up.
        job.nTries = static_cast<unsigned>(std::min<unsigned long long>(Number(astrFields[7]), OCR_TRIES));
        job.eTold = *optTold;
    }
    return job;
}

std::optional<OcrNotice> ReadNotice(int fdNotices, const std::string& strEntry)
{
    const std::optional<std::vector<std::string>> optFields =
        OrvReadStateRecord(fdNotices, strEntry.c_str(), NOTICE_FIELDS);
    // A missing record and a bad outcome field both count as unreadable, so RecordsOfKind deletes
    // the entry.
    const std::optional<EOcrOutcome> optOutcome = optFields ? OutcomeOf((*optFields)[2]) : std::nullopt;
    if (!optOutcome)
        return std::nullopt;
    return OcrNotice{strEntry, (*optFields)[0], (*optFields)[1], *optOutcome, (*optFields)[3]};
}

// The records of a kind, oldest first, as fnRead reads them; the entries it cannot read go.
template <class Record, class Read>
std::vector<Record> RecordsOfKind(const char* pszKind, Read fnRead)
{
    std::vector<Record> aRecords;
    const std::string strFolder = OrvStateRecordFolder(pszKind);
    // An empty folder name means there is no state folder: the descriptor holds -1 and no records
    // are returned.
    const CUniqueFd fdFolder(strFolder.empty() ? -1 : open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdFolder)
        return aRecords;
    std::vector<std::pair<long long, std::string>> aEntries;   // by the time they were written
    {
        // fdopendir owns the descriptor it is given and closedir closes it. A duplicate is passed
        // so that fdFolder stays open for fstatat and unlinkat below.
        const std::unique_ptr<DIR, int (*)(DIR*)> pDir(fdopendir(dup(fdFolder.Get())), &closedir);
        if (!pDir)
            return aRecords;
        while (const dirent* pEntry = readdir(pDir.get())) {
            struct stat st{};
            // Names starting with a dot are skipped. A symbolic link is examined itself, not its
            // target. An entry gone since readdir is left out.
            if (pEntry->d_name[0] != '.' && fstatat(fdFolder.Get(), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                aEntries.emplace_back(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, pEntry->d_name);
        }
    }
    // Pairs sort by write time in nanoseconds, then by name for equal times.
    std::ranges::sort(aEntries);
    for (const auto& [llWritten, strEntry] : aEntries) {
        if (std::optional<Record> record = fnRead(fdFolder.Get(), strEntry))
            aRecords.push_back(std::move(*record));
        else
            unlinkat(fdFolder.Get(), strEntry.c_str(), 0);
    }
    return aRecords;
}

// Removes an entry of the kind, named by the system (never a path).
void RemoveRecord(const char* pszKind, const std::string& strEntry)
{
    // An empty name, or one containing '/', is refused, so the unlink stays inside the kind's
    // folder.
    if (const std::string strFolder = OrvStateRecordFolder(pszKind);
        !strFolder.empty() && !strEntry.empty() && strEntry.find('/') == std::string::npos)
        unlink((strFolder + strEntry).c_str());
}

bool WriteJob(const OcrJob& job)
{
    const std::string strJobs = OrvStateRecordFolder(JOBS);
    if (strJobs.empty())
        return false;
    // The entry's name is device-inode, such as "2049-131074": a retry of the same document writes
    // its own entry again instead of adding one.
    return OrvWriteStateRecord(strJobs + std::to_string(job.id.ullDevice) + '-' + std::to_string(job.id.ullInode),
                               {job.strFolder, job.strName, std::to_string(job.id.ullDevice),
                                std::to_string(job.id.ullInode), std::to_string(job.id.llSize),
                                std::to_string(job.id.llChangedNs), job.strLanguages, std::to_string(job.nTries),
                                TextOf(job.eTold)});
}

// A file of the state folder, open (not locked); none when there is no state folder.
CUniqueFd StateFile(const char* pszName)
{
    std::string strState;
    if (OrvStateFolder(strState) != ERROR_SUCCESS)
        return CUniqueFd();
    // O_NOFOLLOW makes the open fail when the name is a symbolic link; a new file is readable and
    // writable by its owner alone.
    return CUniqueFd(open((strState + pszName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// flock, again when a signal interrupts it; 0 or the errno.
int Lock(int fd, int iOperation)
{
    int iResult = 0;
    do
        iResult = flock(fd, iOperation);
    while (iResult != 0 && errno == EINTR);
    return iResult == 0 ? 0 : errno;
}

// The worker at work, as a process descriptor (so that a signal never reaches another process that
// gets its number later), and only while it is the worker program; none when none is at work.
CUniqueFd WorkerAtWork()
{
    const CUniqueFd fdLock = OcrWorkerLock();
    // Getting the lock without waiting shows that nobody holds it; the lock is let go when fdLock
    // closes on return.
    if (!fdLock || Lock(fdLock.Get(), LOCK_EX | LOCK_NB) == 0)
        return CUniqueFd();   // no worker at work (the lock goes with the descriptor)
    char szPid[32] = "";
    const ssize_t cb = pread(fdLock.Get(), szPid, sizeof szPid - 1, 0);
    // An empty or unreadable file, or text that is not a number, gives pid 0 and so no process
    // descriptor.
    const pid_t pid = cb > 0 ? static_cast<pid_t>(std::atoi(szPid)) : 0;
    // The process descriptor is opened before the name is checked. If that process ends and its
    // number is reused, the descriptor still names the ended process, and a signal through it
    // reaches no other.
    CUniqueFd fdProcess(pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string strName;
    // Only a process whose comm reads exactly WORKER counts.
    if (!fdProcess || !std::getline(comm, strName) || strName != WORKER)
        return CUniqueFd();
    return fdProcess;
}

} // namespace

void OcrPositionMessage(const OcrPosition& position, WPARAM& out_wParam, LPARAM& out_lParam)
{
    // For example, page 3 of 10 gives wParam 0x0000000A00000003.
    out_wParam = static_cast<WPARAM>(position.dwPage) | static_cast<WPARAM>(position.dwPages) << 32;
    out_lParam = static_cast<LPARAM>(static_cast<unsigned long long>(position.dwDocument) |
                                     static_cast<unsigned long long>(position.dwDocuments) << 32);
}

bool OcrPositionOfMessage(WPARAM wParam, LPARAM lParam, OcrPosition& out_position)
{
    const auto ullDocuments = static_cast<unsigned long long>(lParam);
    const OcrPosition position{static_cast<DWORD>(ullDocuments & 0xFFFFFFFF), static_cast<DWORD>(ullDocuments >> 32),
                               static_cast<DWORD>(wParam & 0xFFFFFFFF), static_cast<DWORD>(wParam >> 32)};
    // A negative lParam means dwDocuments has its top bit set, a count past INT32_MAX.
    if (lParam < 0 || position.dwDocument == 0 || position.dwDocument > position.dwDocuments ||
        position.dwPage == 0 || position.dwPage > position.dwPages || position.dwPages > INT32_MAX)
        return false;
    out_position = position;
    return true;
}

OcrChoice OcrReadChoice()
{
    OcrChoice choice;
    DWORD dwOn = 0;
    (void)HelpRegGetDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, &dwOn, FALSE);
    choice.bOn = dwOn == 1;
    char szLanguages[64] = "";
    DWORD cbLanguages = sizeof szLanguages;
    // An unread or empty value falls back to the language the programs speak.
    if (HelpRegGetSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, szLanguages, &cbLanguages, FALSE) ==
            S_OK &&
        szLanguages[0] != '\0')
        choice.strLanguages = szLanguages;
    else
        choice.strLanguages = OcrDefaultLanguages();
    // Upright starts on; only a stored 0 turns it off.
    DWORD dwUpright = 1;
    if (HelpRegGetDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE, &dwUpright, FALSE) == S_OK)
        choice.bUpright = dwUpright != 0;
    return choice;
}

std::string OcrDefaultLanguages()
{
    const std::string strLanguage = HelpGuideLanguage();
    // Only German and French map to their own data; every other language gives English.
    return strLanguage == "de" ? "deu" : strLanguage == "fr" ? "fra" : "eng";
}

bool OcrIsPdfName(const std::string& strName)
{
    // Longer than four characters, so a bare ".pdf" does not count; the suffix is compared
    // whatever its case.
    return strName.size() > 4 && strcasecmp(strName.c_str() + strName.size() - 4, ".pdf") == 0;
}

bool OcrIdentify(int fd, OcrDocumentId& out_id)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Size and change time join device and inode, so a file rewritten in place no longer compares
    // equal.
    out_id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    return true;
}

bool OcrJobAdd(const std::string& strFolder, const std::string& strName, int fdDocument,
               const std::string& strLanguages)
{
    // The entry name stays empty: WriteJob names the entry from the id. The job starts with no
    // tries and Unchanged as told.
    OcrJob job{"", strFolder, strName, {}, strLanguages};
    return OcrIdentify(fdDocument, job.id) && WriteJob(job);
}

std::vector<OcrJob> OcrJobsWaiting()
{
    return RecordsOfKind<OcrJob>(JOBS, ReadJob);
}

void OcrJobDone(const OcrJob& job)
{
    RemoveRecord(JOBS, job.strEntry);
}

bool OcrJobTryAgain(const OcrJob& job, EOcrOutcome eOutcome)
{
    OcrJob again = job;
    // Tries are counted on a copy; it is written under the same device-inode name, over the old
    // entry.
    again.nTries = job.nTries + 1;
    again.eTold = eOutcome;
    return WriteJob(again);
}

bool OcrNoticeAdd(const OcrJob& job, EOcrOutcome eOutcome)
{
    const std::string strNotices = OrvStateRecordFolder(NOTICES);
    // The notice takes the job's entry name, so a later notice of the same document replaces one
    // not yet told. An empty name, or one with '/', is refused.
    return !strNotices.empty() && !job.strEntry.empty() && job.strEntry.find('/') == std::string::npos &&
           OrvWriteStateRecord(strNotices + job.strEntry,
                               {job.strFolder, job.strName, TextOf(eOutcome), job.strLanguages});
}

std::vector<OcrNotice> OcrNoticesWaiting()
{
    return RecordsOfKind<OcrNotice>(NOTICES, ReadNotice);
}

void OcrNoticeDone(const OcrNotice& notice)
{
    RemoveRecord(NOTICES, notice.strEntry);
}

CUniqueFd OcrWorkerLock()
{
    return StateFile(OCR_WORKER_LOCK);
}

COcrWorkerHold::COcrWorkerHold() : m_fdLease(StateFile(OCR_HOLD_LEASE))
{
    // A worker looking at the lease has it for an instant only: the hold waits for that, and no
    // longer than LEASE_WAIT_MS should a stopped one keep it (the worker is then held all the same).
    bool bLeased = false;
    // A lock taken without waiting cannot time out, so it is polled about once a millisecond,
    // LEASE_WAIT_MS times at most.
    for (int iMs = 0; m_fdLease && !bLeased && iMs < LEASE_WAIT_MS; ++iMs) {
        bLeased = Lock(m_fdLease.Get(), LOCK_EX | LOCK_NB) == 0;
        if (!bLeased)
            usleep(1000);
    }
    if (!bLeased)
        m_fdLease.Reset();
    m_fdWorker = WorkerAtWork();
    if (m_fdWorker)
        syscall(SYS_pidfd_send_signal, m_fdWorker.Get(), SIGSTOP, nullptr, 0);
}

COcrWorkerHold::~COcrWorkerHold()
{
    if (m_fdWorker)
        syscall(SYS_pidfd_send_signal, m_fdWorker.Get(), SIGCONT, nullptr, 0);
}

CUniqueFd OcrWaitUnheld()
{
    CUniqueFd fdLease = StateFile(OCR_HOLD_LEASE);
    // A shared lock waits while a hold has the lease exclusively and lets several workers wait at
    // once. If locking fails, the lease is dropped and the caller runs unheld.
    if (fdLease && Lock(fdLease.Get(), LOCK_SH) != 0)
        fdLease.Reset();
    return fdLease;
}

DWORD OcrStartWorker()
{
    std::string strFolder;
    if (const DWORD dwError = OrvProgramFolder(strFolder))
        return dwError;
    DWORD dwProcessId = 0;
    // The handle closes on return; the worker is not waited for.
    const CUniqueHandle hProcess(OrvCreateProcess(strFolder + WORKER, {}, nullptr, &dwProcessId));
    return hProcess ? ERROR_SUCCESS : GetLastError();
}
