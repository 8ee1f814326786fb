#include <orv/platform/Process.h>

#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>

#include "KernelObject.h"
#include "ProgramFile.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

extern char** environ;

using namespace orv::platform;

namespace {

DWORD ExitCodeOf(int iStatus)
{
    if (WIFSIGNALED(iStatus))
        return 128 + static_cast<DWORD>(WTERMSIG(iStatus));
    return static_cast<DWORD>(WEXITSTATUS(iStatus));
}

// A started process. Its reaper thread first waits for its end without reaping it, so that its id
// stays its own (a zombie's) until Reap, and Terminate, which checks under the same lock, can never
// signal a process that got the id later.
class CProcess final : public CEndable {
public:
    void SetPid(pid_t pid)
    {
        const std::lock_guard lock(m_mutex);
        m_pid = pid;
    }

    // The reaper thread's body.
    void AwaitAndReap()
    {
        siginfo_t info{};
        while (waitid(P_PID, Pid(), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        DWORD dwExitCode = 0;
        {
            const std::lock_guard lock(m_mutex);
            int iStatus = 0;
            pid_t pidEnded;
            while ((pidEnded = waitpid(m_pid, &iStatus, 0)) < 0 && errno == EINTR) {
            }
            m_bReaped = true;
            // Failing, it was reaped elsewhere (SIGCHLD ignored): ended, with a status unknown.
            dwExitCode = pidEnded == m_pid ? ExitCodeOf(iStatus) : 1;
            if (m_optTerminateCode && WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGKILL)
                dwExitCode = *m_optTerminateCode;
        }
        End(dwExitCode);
    }

    // 0 or the Win32 error.
    DWORD Terminate(UINT uExitCode)
    {
        const std::lock_guard lock(m_mutex);
        if (m_bReaped || m_pid <= 0)   // ended, or not started yet: kill(0) would hit our group
            return ERROR_ACCESS_DENIED;
        // Ended already (a zombie), or reaped behind our back (SIGCHLD ignored): its id may be
        // another process's by now.
        siginfo_t info{};
        if (waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return ERROR_ACCESS_DENIED;
        if (kill(m_pid, SIGKILL) != 0)
            return OrvWin32FromErrno(errno);
        m_optTerminateCode = uExitCode;
        return ERROR_SUCCESS;
    }

private:
    pid_t Pid()
    {
        const std::lock_guard lock(m_mutex);
        return m_pid;
    }

    std::mutex m_mutex;
    pid_t m_pid = 0;                          // m_mutex
    bool m_bReaped = false;                   // m_mutex
    std::optional<DWORD> m_optTerminateCode;  // m_mutex: set by Terminate
};

std::string SearchPath()
{
    const char* pszPath = std::getenv("PATH");
    if (pszPath != nullptr)
        return pszPath;
    std::string strPath(confstr(_CS_PATH, nullptr, 0), '\0');
    confstr(_CS_PATH, strPath.data(), strPath.size());
    strPath.pop_back();   // confstr's terminator
    return strPath;
}

// Owners of posix_spawn's two records.
struct CSpawnActions {
    posix_spawn_file_actions_t actions;
    CSpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~CSpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct CSpawnAttributes {
    posix_spawnattr_t attributes;
    CSpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~CSpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// 0 and the pid of the started process, or the errno.
int Spawn(const std::string& strPath, const std::string& strProgram, const std::vector<std::string>& astrArgs,
          const char* pszDirectory, pid_t& out_pid)
{
    std::vector<char*> apszArgv;
    apszArgv.push_back(const_cast<char*>(strProgram.c_str()));
    for (const std::string& strArg : astrArgs)
        apszArgv.push_back(const_cast<char*>(strArg.c_str()));
    apszArgv.push_back(nullptr);

    // Only the standard streams pass to the program, whatever else this process has open.
    CSpawnActions actions;
    if (const int iError = posix_spawn_file_actions_addclosefrom_np(&actions.actions, STDERR_FILENO + 1))
        return iError;
    if (pszDirectory != nullptr && *pszDirectory != '\0') {
        if (const int iError = posix_spawn_file_actions_addchdir_np(&actions.actions, pszDirectory))
            return iError;
    }
    // The child must not inherit a mask of signals that this thread happens to block.
    CSpawnAttributes attributes;
    sigset_t sigsEmpty;
    sigemptyset(&sigsEmpty);
    if (const int iError = posix_spawnattr_setsigmask(&attributes.attributes, &sigsEmpty))
        return iError;
    if (const int iError = posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK))
        return iError;
    return posix_spawn(&out_pid, strPath.c_str(), &actions.actions, &attributes.attributes, apszArgv.data(),
                       environ);
}

} // namespace

bool OrvIsProgramFile(const std::string& strPath) noexcept
{
    struct stat st{};
    return stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(strPath.c_str(), X_OK) == 0;
}

DWORD OrvFindProgram(const std::string& strProgram, std::string& out_strPath) noexcept
{
    try {
        if (strProgram.empty())
            return ERROR_FILE_NOT_FOUND;
        if (strProgram.find('/') != std::string::npos) {
            // Absolute, so that a child's own working folder cannot change which file it is.
            std::string strPath = strProgram;
            if (strPath.front() != '/') {
                char szFolder[PATH_MAX];
                if (getcwd(szFolder, sizeof szFolder) == nullptr)
                    return OrvWin32FromErrno(errno);
                strPath = std::string(szFolder) + '/' + strPath;
            }
            out_strPath = std::move(strPath);
            return ERROR_SUCCESS;
        }
        const std::string strSearch = SearchPath();
        size_t iStart = 0;
        while (iStart <= strSearch.size()) {
            size_t iEnd = strSearch.find(':', iStart);
            if (iEnd == std::string::npos)
                iEnd = strSearch.size();
            if (iEnd > iStart) {
                const std::string strPath = strSearch.substr(iStart, iEnd - iStart) + '/' + strProgram;
                if (OrvIsProgramFile(strPath)) {
                    out_strPath = strPath;
                    return ERROR_SUCCESS;
                }
            }
            iStart = iEnd + 1;
        }
        return ERROR_FILE_NOT_FOUND;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool OrvProgramStillInstalled() noexcept
{
    try {
        std::string strPath;
        return OrvProgramPath(strPath) == ERROR_SUCCESS && OrvIsProgramFile(strPath);
    } catch (...) {
        return true;   // nothing known to the contrary
    }
}

DWORD OrvRunProgramAgain(const std::vector<std::string>& astrArgs) noexcept
{
    try {
        if (astrArgs.empty())
            return ERROR_INVALID_PARAMETER;
        std::string strPath;
        if (const DWORD dwError = OrvProgramPath(strPath))
            return dwError;
        std::vector<char*> apszArgs;
        for (const std::string& strArg : astrArgs)
            apszArgs.push_back(const_cast<char*>(strArg.c_str()));
        apszArgs.push_back(nullptr);
        if (close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            return OrvWin32FromErrno(errno);
        execv(strPath.c_str(), apszArgs.data());
        return OrvWin32FromErrno(errno);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

HANDLE OrvCreateProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                        const char* pszDirectory, DWORD* pdwProcessId) noexcept
{
    try {
        std::string strPath;
        if (const DWORD dwError = OrvFindProgram(strProgram, strPath)) {
            SetLastError(dwError);
            return nullptr;
        }
        auto pProcess = std::make_shared<CProcess>();
        if (!pProcess->Valid()) {
            OrvSetLastErrorFromErrno();
            return nullptr;
        }
        const HANDLE hProcess = HandleInsert(pProcess);
        pid_t pid = 0;
        if (const int iError = Spawn(strPath, strProgram, astrArgs, pszDirectory, pid)) {
            CloseHandle(hProcess);
            SetLastError(OrvWin32FromErrno(iError));
            return nullptr;
        }
        pProcess->SetPid(pid);
        // Reaps the process whatever becomes of the handle. Should no thread start, the process
        // is still running and must keep its handle, which then never signals.
        try {
            std::thread([pProcess] { pProcess->AwaitAndReap(); }).detach();
        } catch (...) {
        }
        if (pdwProcessId)
            *pdwProcessId = static_cast<DWORD>(pid);
        return hProcess;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* pdwExitCode) noexcept
{
    return GetExitCodeOf<CProcess>(hProcess, pdwExitCode);
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) noexcept
{
    const auto pProcess = HandleLookupAs<CProcess>(hProcess);
    const DWORD dwError = pProcess ? pProcess->Terminate(uExitCode) : ERROR_INVALID_HANDLE;
    SetLastError(dwError);
    return dwError == ERROR_SUCCESS;
}

std::vector<std::string> OrvSplitCommandLine(std::string_view svCommandLine)
{
    std::vector<std::string> astrArgs;
    std::string strArg;
    bool bInArg = false;     // an argument has begun (an empty "" is one)
    bool bQuoted = false;
    size_t i = 0;
    while (i < svCommandLine.size()) {
        const char c = svCommandLine[i];
        if ((c == ' ' || c == '\t') && !bQuoted) {
            if (bInArg)
                astrArgs.push_back(std::exchange(strArg, {}));
            bInArg = false;
            ++i;
            continue;
        }
        bInArg = true;
        if (c == '\\') {
            size_t nBackslashes = 0;
            while (i < svCommandLine.size() && svCommandLine[i] == '\\') {
                ++nBackslashes;
                ++i;
            }
            const bool bBeforeQuote = i < svCommandLine.size() && svCommandLine[i] == '"';
            strArg.append(bBeforeQuote ? nBackslashes / 2 : nBackslashes, '\\');
            if (bBeforeQuote && nBackslashes % 2 == 1) {
                strArg += '"';
                ++i;
            }
            continue;
        }
        if (c == '"') {
            if (bQuoted && i + 1 < svCommandLine.size() && svCommandLine[i + 1] == '"') {
                strArg += '"';
                i += 2;
                continue;
            }
            bQuoted = !bQuoted;
            ++i;
            continue;
        }
        strArg += c;
        ++i;
    }
    if (bInArg)
        astrArgs.push_back(std::move(strArg));
    return astrArgs;
}
