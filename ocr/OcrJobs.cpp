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
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace {

constexpr const char* WORKER = "OrvKOcr";
constexpr const char* OCR_WORKER_LOCK = "ocr.lock";

// The folder of the entries, created when missing; "" when there is none.
std::string JobFolder()
{
    return OrvStateRecordFolder("ocr");
}

// The job an entry holds; nullopt for one cut short or not of this form.
std::optional<OcrJob> ReadJob(int fdJobs, const std::string& strEntry)
{
    const std::optional<std::vector<std::string>> optFields = OrvReadStateRecord(fdJobs, strEntry.c_str(), 7);
    if (!optFields)
        return std::nullopt;
    const std::vector<std::string>& astrFields = *optFields;
    const auto fnNumber = [](const std::string& str) { return std::strtoull(str.c_str(), nullptr, 10); };
    return OcrJob{strEntry,
                  astrFields[0],
                  astrFields[1],
                  {fnNumber(astrFields[2]), fnNumber(astrFields[3]), static_cast<long long>(fnNumber(astrFields[4])),
                   static_cast<long long>(fnNumber(astrFields[5]))},
                  astrFields[6]};
}

} // namespace

OcrChoice OcrReadChoice()
{
    OcrChoice choice;
    DWORD dwOn = 0;
    (void)HelpRegGetDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, &dwOn, FALSE);
    choice.bOn = dwOn == 1;
    char szLanguages[64] = "";
    DWORD cbLanguages = sizeof szLanguages;
    if (HelpRegGetSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, szLanguages, &cbLanguages, FALSE) ==
            S_OK &&
        szLanguages[0] != '\0')
        choice.strLanguages = szLanguages;
    else
        choice.strLanguages = OcrDefaultLanguages();
    DWORD dwUpright = 1;
    if (HelpRegGetDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE, &dwUpright, FALSE) == S_OK)
        choice.bUpright = dwUpright != 0;
    return choice;
}

std::string OcrDefaultLanguages()
{
    const std::string strLanguage = HelpGuideLanguage();
    return strLanguage == "de" ? "deu" : strLanguage == "fr" ? "fra" : "eng";
}

bool OcrIsPdfName(const std::string& strName)
{
    return strName.size() > 4 && strcasecmp(strName.c_str() + strName.size() - 4, ".pdf") == 0;
}

bool OcrIdentify(int fd, OcrDocumentId& out_id)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out_id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    return true;
}

bool OcrJobAdd(const std::string& strFolder, const std::string& strName, int fdDocument,
               const std::string& strLanguages)
{
    OcrJob job{"", strFolder, strName, {}, strLanguages};
    const std::string strJobs = JobFolder();
    if (strJobs.empty() || !OcrIdentify(fdDocument, job.id))
        return false;
    return OrvWriteStateRecord(strJobs + std::to_string(job.id.ullDevice) + '-' + std::to_string(job.id.ullInode),
                               {job.strFolder, job.strName, std::to_string(job.id.ullDevice),
                                std::to_string(job.id.ullInode), std::to_string(job.id.llSize),
                                std::to_string(job.id.llChangedNs), job.strLanguages});
}

std::vector<OcrJob> OcrJobsWaiting()
{
    std::vector<OcrJob> aJobs;
    const std::string strJobs = JobFolder();
    const CUniqueFd fdJobs(strJobs.empty() ? -1 : open(strJobs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdJobs)
        return aJobs;
    std::vector<std::pair<long long, std::string>> aEntries;   // by the time they were written
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> pDir(fdopendir(dup(fdJobs.Get())), &closedir);
        if (!pDir)
            return aJobs;
        while (const dirent* pEntry = readdir(pDir.get())) {
            struct stat st{};
            if (pEntry->d_name[0] != '.' && fstatat(fdJobs.Get(), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                aEntries.emplace_back(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, pEntry->d_name);
        }
    }
    std::ranges::sort(aEntries);
    for (const auto& [llWritten, strEntry] : aEntries) {
        if (std::optional<OcrJob> job = ReadJob(fdJobs.Get(), strEntry))
            aJobs.push_back(std::move(*job));
        else
            unlinkat(fdJobs.Get(), strEntry.c_str(), 0);
    }
    return aJobs;
}

void OcrJobDone(const OcrJob& job)
{
    if (const std::string strJobs = JobFolder(); !strJobs.empty() && job.strEntry.find('/') == std::string::npos)
        unlink((strJobs + job.strEntry).c_str());
}

CUniqueFd OcrWorkerLock()
{
    std::string strState;
    if (OrvStateFolder(strState) != ERROR_SUCCESS)
        return CUniqueFd();
    return CUniqueFd(open((strState + OCR_WORKER_LOCK).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

void OcrHoldWorker(bool bHold)
{
    const CUniqueFd fdLock = OcrWorkerLock();
    if (!fdLock)
        return;
    if (flock(fdLock.Get(), LOCK_EX | LOCK_NB) == 0)
        return;   // no worker at work (the lock goes with the descriptor)
    char szPid[32] = "";
    const ssize_t cb = pread(fdLock.Get(), szPid, sizeof szPid - 1, 0);
    const pid_t pid = cb > 0 ? static_cast<pid_t>(std::atoi(szPid)) : 0;
    // Held as a descriptor of the process, so that the signal never reaches another that gets its
    // number later; and only while it is the worker program.
    const CUniqueFd fdProcess(pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string strName;
    if (!fdProcess || !std::getline(comm, strName) || strName != WORKER)
        return;
    syscall(SYS_pidfd_send_signal, fdProcess.Get(), bHold ? SIGSTOP : SIGCONT, nullptr, 0);
}

DWORD OcrStartWorker()
{
    std::string strFolder;
    if (const DWORD dwError = OrvProgramFolder(strFolder))
        return dwError;
    DWORD dwProcessId = 0;
    const CUniqueHandle hProcess(OrvCreateProcess(strFolder + WORKER, {}, nullptr, &dwProcessId));
    return hProcess ? ERROR_SUCCESS : GetLastError();
}
