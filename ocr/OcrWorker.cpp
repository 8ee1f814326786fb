#include "ocr/OcrWorker.h"

#include <orv/platform/DocumentFolder.h>
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "common/LogClient.h"
#include "ocr/OcrSearchable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {



// Whether the held file is still the document the job was given.
bool IsTheDocument(const CUniqueFd& fdHeld, const OcrJob& job)
{
    OcrDocumentId id;
    return OcrIdentify(fdHeld.Get(), id) && id == job.id;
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
    default: return EOcrOutcome::Unchanged;
    }
}

// The lock that makes one worker at a time, with this process's id in it for the broker, which
// holds the worker while it receives (OcrHoldWorker); an invalid descriptor when another holds it.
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

} // namespace

EOcrOutcome OcrDoJob(const OcrJob& job, unsigned nThreads, const OcrWorkerProgress& fnProgress)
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
        return dwError == ERROR_DISK_FULL ? EOcrOutcome::DiskFull : EOcrOutcome::Unchanged;
    }
    const int fdOut = OrvFileDescriptor(out.hFile.Get());
    struct stat st{};
    if (fstat(fdHeld.Get(), &st) == 0)
        fchmod(fdOut, st.st_mode & 07777);   // the user's permissions stay with the document
    const OcrResult result =
        OcrMakeSearchable(fdIn.Get(), fdOut, {job.strLanguages, "", nThreads, OcrReadChoice().bUpright}, fnProgress);
    EOcrOutcome eOutcome = OutcomeOf(result);
    DWORD dwError = ERROR_SUCCESS;
    if (eOutcome != EOcrOutcome::Searchable)
        LogErrorDev("OrvKOcr - %s: %s - Kept Without Text", strPath.c_str(), result.strError.c_str());
    else if (result.dwWords == 0)
        eOutcome = EOcrOutcome::Unchanged;   // no text on any page: the document stays as it is
    else if (!IsTheDocument(fdHeld, job))
        eOutcome = EOcrOutcome::Unchanged;   // the user changed it meanwhile: theirs stays
    else if ((dwError = folder.Replace(out.hFile.Get(), out.strWorking, job.strName, fdHeld)) != ERROR_SUCCESS) {
        LogErrorApi("OrvKOcr - MoveFile %s Failed = %lu - Kept Without Text", strPath.c_str(), UL(dwError));
        eOutcome = dwError == ERROR_DISK_FULL ? EOcrOutcome::DiskFull : EOcrOutcome::Unchanged;
    }
    if (eOutcome != EOcrOutcome::Searchable)
        (void)folder.RemoveWorkingFile(out.hFile.Get(), out.strWorking);
    LogStatusUser("OrvKOcr - %s: %lu pages, %lu words, %.1f seconds%s", strPath.c_str(), UL(result.dwPages),
                  UL(result.dwWords), result.dSeconds,
                  eOutcome == EOcrOutcome::Searchable ? OcrTurnsText(result).c_str() : " - Left As It Was");
    return eOutcome;
}

void OcrRunWorker(unsigned nThreads, const OcrWorkerProgress& fnProgress,
                  const std::function<void(EOcrOutcome)>& fnTold)
{
    // A job added after the last look, while this worker still held the lock, was left to it by
    // the worker started for that job: look again once the lock is let go.
    for (;;) {
        {
            const CUniqueFd fdLock = TakeWorkerLock();
            if (!fdLock)
                return;   // another worker is at work, and looks again before it ends
            for (const std::string& strLeftover : COrvDocumentFolder::RemoveLeftoverWorkingFiles())
                LogStatusDev("OrvKOcr - Unfinished File Removed: %s", strLeftover.c_str());
            for (std::vector<OcrJob> aJobs; !(aJobs = OcrJobsWaiting()).empty();) {
                for (const OcrJob& job : aJobs) {
                    const EOcrOutcome eOutcome = OcrDoJob(job, nThreads, fnProgress);
                    OcrJobDone(job);
                    if (eOutcome == EOcrOutcome::NoLanguageData || eOutcome == EOcrOutcome::DiskFull)
                        fnTold(eOutcome);
                }
            }
        }
        if (OcrJobsWaiting().empty())
            return;
    }
}
