#include "ocr/OcrWorker.h"

#include <orv/platform/DocumentFolder.h>
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "common/LogClient.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

// Whether the held file is still the document the job was given.
bool IsTheDocument(const CUniqueFd& fdHeld, const OcrJob& job)
{
    OcrDocumentId id;
    return OcrIdentify(fdHeld.Get(), id) && id == job.id;
}

// Whether the name in the folder has the held file now.
bool NamesTheHeldFile(const COrvDocumentFolder& folder, const std::string& strName, const CUniqueFd& fdHeld)
{
    CUniqueFd fdNow;
    struct stat stNow{}, stHeld{};
    return folder.HoldFile(strName, fdNow) == ERROR_SUCCESS && fstat(fdNow.Get(), &stNow) == 0 &&
           fstat(fdHeld.Get(), &stHeld) == 0 && stNow.st_dev == stHeld.st_dev && stNow.st_ino == stHeld.st_ino;
}

// The searchable document, written into the working file beside the document.
struct Searchable {
    CUniqueHandle hFile;
    std::string strWorking;
};

EOcrOutcome OutcomeOf(const OcrResult& result)
{
    switch (result.eError) {
    case EOcrError::None: return EOcrOutcome::Searchable;
    case EOcrError::LanguageData: return EOcrOutcome::NoLanguageData;
    case EOcrError::DiskFull: return EOcrOutcome::DiskFull;
    case EOcrError::PageTooLarge: return EOcrOutcome::PageTooLarge;
    case EOcrError::Unreadable: return EOcrOutcome::Unreadable;
    default: return EOcrOutcome::Failed;
    }
}

// A name in the folder could not be made or given: no room, or no right to write there.
EOcrOutcome OutcomeOfFolderError(DWORD dwError)
{
    switch (dwError) {
    case ERROR_DISK_FULL: return EOcrOutcome::DiskFull;
    case ERROR_ACCESS_DENIED: return EOcrOutcome::FolderNotWritable;
    default: return EOcrOutcome::Failed;
    }
}

// Whether the user removed, renamed, replaced or changed the document since it was held, with the
// log line that says so: what recognition made of it, and why it failed, is then no matter.
bool UserActed(const COrvDocumentFolder& folder, const OcrJob& job, const CUniqueFd& fdHeld,
               const std::string& strPath)
{
    if (IsTheDocument(fdHeld, job) && NamesTheHeldFile(folder, job.strName, fdHeld))
        return false;
    LogStatusDev("OrvKOcr - %s Removed, Renamed Or Changed During Recognition - Left As The User Left It",
                 strPath.c_str());
    return true;
}

// Gives the searchable document the name in the place of the held document, only while the name
// still holds it: the exchange of the names fails when the user removed or renamed it first.
EOcrOutcome TakeThePlace(const COrvDocumentFolder& folder, const Searchable& out, const OcrJob& job,
                         const CUniqueFd& fdHeld, const std::string& strPath)
{
    const DWORD dwError =
        folder.Replace(out.hFile.Get(), out.strWorking, job.strName, fdHeld, EOrvReplaceGone::Refuse);
    if (dwError == ERROR_SUCCESS)
        return EOcrOutcome::Searchable;
    if (UserActed(folder, job, fdHeld, strPath))
        return EOcrOutcome::Unchanged;
    LogErrorApi("OrvKOcr - MoveFile %s Failed = %lu - Kept Without Text", strPath.c_str(), UL(dwError));
    return OutcomeOfFolderError(dwError);
}

// The lock that makes one worker at a time, with this process's id in it for the broker, which
// holds the worker while it receives (COcrWorkerHold); an invalid descriptor when another holds it.
CUniqueFd TakeWorkerLock()
{
    CUniqueFd fd = OcrWorkerLock();
    if (fd && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        fd.Reset();
    const std::string strPid = std::to_string(getpid());
    if (fd && (ftruncate(fd.Get(), 0) != 0 || pwrite(fd.Get(), strPid.data(), strPid.size(), 0) < 0))
        LogErrorApi("OrvKOcr - The Worker's Id Not Written = %d", errno);
    return fd;
}

// What follows a job's outcome: its entry goes, or stays for the next worker when it failed for
// room or permission and tries are left; a failure is told once for each document and reason.
void Conclude(const OcrJob& job, EOcrOutcome eOutcome, const std::function<void(EOcrOutcome)>& fnTold)
{
    const std::string strPath = job.strFolder + '/' + job.strName;
    if (!OcrIsTriedAgain(eOutcome)) {
        OcrJobDone(job);
    } else if (job.nTries + 1 >= OCR_TRIES) {
        LogErrorDev("OrvKOcr - %s Given Up After %u Tries", strPath.c_str(), OCR_TRIES);
        OcrJobDone(job);
    } else if (!OcrJobTryAgain(job, eOutcome)) {
        LogErrorApi("OrvKOcr - %s Not Kept For The Next Worker = %d", strPath.c_str(), errno);
    }
    if (eOutcome == EOcrOutcome::Searchable || eOutcome == EOcrOutcome::Unchanged || eOutcome == job.eTold)
        return;
    if (OcrNoticeAdd(job, eOutcome))
        fnTold(eOutcome);
    else
        LogErrorApi("OrvKOcr - %s: The User Not Told = %d", strPath.c_str(), errno);
}

// Tells a job apart from the job that takes its entry later.
std::string KeyOf(const OcrJob& job)
{
    return job.strEntry + '/' + std::to_string(job.id.llSize) + '/' + std::to_string(job.id.llChangedNs);
}

// The lowest processor quota of the process's control group and those above it (cgroup v2), in
// whole processors, rounded up; nullopt where none is set.
std::optional<unsigned> CgroupProcessors(const std::string& strRoot)
{
    std::ifstream cgroup(strRoot + "proc/self/cgroup");
    std::string strLine;
    while (std::getline(cgroup, strLine) && !strLine.starts_with("0::")) {
    }
    if (!strLine.starts_with("0::/"))
        return std::nullopt;
    std::optional<unsigned> optLowest;
    for (std::filesystem::path path = strLine.substr(3);; path = path.parent_path()) {
        const std::string strGroup = path == "/" ? "" : path.string();
        std::ifstream max(strRoot + "sys/fs/cgroup" + strGroup + "/cpu.max");
        std::string strQuota;
        long long llPeriod = 0;
        if (max >> strQuota >> llPeriod && strQuota != "max" && llPeriod > 0) {
            const long long llQuota = std::atoll(strQuota.c_str());
            if (llQuota > 0) {
                const auto nProcessors = static_cast<unsigned>(std::min((llQuota + llPeriod - 1) / llPeriod, 1LL << 20));
                optLowest = std::min(optLowest.value_or(nProcessors), nProcessors);
            }
        }
        if (path == path.parent_path())
            return optLowest;
    }
}

} // namespace

EOcrOutcome OcrDoJob(const OcrJob& job, unsigned nThreads, const OcrProgress& fnProgress)
{
    const std::string strPath = job.strFolder + '/' + job.strName;
    COrvDocumentFolder folder;
    CUniqueFd fdHeld;
    if (COrvDocumentFolder::Open(job.strFolder, folder) != ERROR_SUCCESS ||
        folder.HoldFile(job.strName, fdHeld) != ERROR_SUCCESS || !IsTheDocument(fdHeld, job)) {
        LogStatusDev("OrvKOcr - %s Moved, Changed Or Removed Since It Was Saved - Left As It Is", strPath.c_str());
        return EOcrOutcome::Unchanged;
    }
    // The held file read through a descriptor of its own: the name may change meanwhile.
    const CUniqueFd fdIn(open(("/proc/self/fd/" + std::to_string(fdHeld.Get())).c_str(), O_RDONLY | O_CLOEXEC));
    Searchable out;
    if (const DWORD dwError = fdIn ? folder.CreateWorkingFile(job.strName, out.hFile, out.strWorking)
                                   : static_cast<DWORD>(OrvWin32FromErrno(errno))) {
        LogErrorApi("OrvKOcr - CreateFile For %s Failed = %lu - Kept Without Text", strPath.c_str(), UL(dwError));
        return OutcomeOfFolderError(dwError);
    }
    const int fdOut = OrvFileDescriptor(out.hFile.Get());
    struct stat st{};
    if (fstat(fdHeld.Get(), &st) == 0)
        fchmod(fdOut, st.st_mode & 07777);   // the user's permissions stay with the document
    const OcrResult result =
        OcrMakeSearchable(fdIn.Get(), fdOut, {job.strLanguages, "", nThreads, OcrReadChoice().bUpright}, fnProgress);
    EOcrOutcome eOutcome = OutcomeOf(result);
    if (UserActed(folder, job, fdHeld, strPath))
        eOutcome = EOcrOutcome::Unchanged;   // a file changed while it was read may well have failed
    else if (eOutcome != EOcrOutcome::Searchable)
        LogErrorDev("OrvKOcr - %s: %s - Kept Without Text", strPath.c_str(), result.strError.c_str());
    else if (result.dwWords == 0)
        eOutcome = EOcrOutcome::Unchanged;   // no text on any page: the document stays as it is
    else
        eOutcome = TakeThePlace(folder, out, job, fdHeld, strPath);
    if (eOutcome != EOcrOutcome::Searchable)
        (void)folder.RemoveWorkingFile(out.hFile.Get(), out.strWorking);
    LogStatusUser("OrvKOcr - %s: %lu pages, %lu words, %.1f seconds%s", strPath.c_str(), UL(result.dwPages),
                  UL(result.dwWords), result.dSeconds,
                  eOutcome == EOcrOutcome::Searchable ? OcrTurnsText(result).c_str() : " - Left As It Was");
    return eOutcome;
}

bool OcrRunWorker(unsigned nThreads, const OcrWorkerProgress& fnProgress,
                  const std::function<void(EOcrOutcome)>& fnTold)
{
    std::set<std::string> astrTried;   // a job that failed for room waits for the next worker
    const auto fnUntried = [&] {
        std::vector<OcrJob> aJobs = OcrJobsWaiting();
        std::erase_if(aJobs, [&](const OcrJob& job) { return astrTried.contains(KeyOf(job)); });
        return aJobs;
    };
    bool bWorked = false;
    // A job added after the last look, while this worker still held the lock, was left to it by
    // the worker started for that job: look again once the lock is let go.
    for (;;) {
        {
            const CUniqueFd fdLock = TakeWorkerLock();
            if (!fdLock)
                return bWorked;   // another worker is at work, and looks again before it ends
            bWorked = true;
            (void)OcrWaitUnheld();   // a session the broker receives goes first
            for (const std::string& strLeftover : COrvDocumentFolder::RemoveLeftoverWorkingFiles())
                LogStatusDev("OrvKOcr - Unfinished File Removed: %s", strLeftover.c_str());
            for (std::vector<OcrJob> aJobs; !(aJobs = fnUntried()).empty();) {
                const auto dwDocuments = static_cast<DWORD>(astrTried.size() + aJobs.size());
                for (const OcrJob& job : aJobs) {
                    astrTried.insert(KeyOf(job));
                    const auto dwDocument = static_cast<DWORD>(astrTried.size());
                    const EOcrOutcome eOutcome = OcrDoJob(job, nThreads, [&](DWORD dwDone, DWORD dwPages) {
                        if (fnProgress)
                            fnProgress({dwDocument, dwDocuments, std::min(dwDone + 1, dwPages), dwPages});
                    });
                    Conclude(job, eOutcome, fnTold);
                }
            }
        }
        if (fnUntried().empty())
            return bWorked;
    }
}

unsigned OcrProcessorsAllowed(const std::string& strRoot)
{
    unsigned nAllowed = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        nAllowed = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    if (const std::optional<unsigned> optQuota = CgroupProcessors(strRoot))
        nAllowed = std::min(nAllowed, *optQuota);
    return std::max(1u, nAllowed);
}

unsigned OcrWorkerThreads()
{
    return std::max(1u, OcrProcessorsAllowed() - 1);
}
