/*
 * Runs every test in a fresh root: SetUp creates a unique temporary folder and points ORV_ROOT at
 * it, and TearDown unsets it and deletes the folder. Child helpers fork, run a body and report its
 * exit code, and COrvFileHolder uses two pipes to keep a child holding a file open until the
 * holder goes. The registry, file and folder helpers report failures to the test instead of
 * throwing. The rest read what the kernel exposes under /proc (locks and write counts) or look at
 * paths without following links.
 */
#include <orv/testing/OrvTest.h>

#include <orv/platform/MessageBox.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

void COrvTest::SetUp()
{
    // mkdtemp replaces the XXXXXX in place, so the template then holds the created folder's path.
    std::string strTemplate = std::filesystem::temp_directory_path().string() + "/orvtest-XXXXXX";
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_strRoot = strTemplate + '/';
    ASSERT_EQ(setenv("ORV_ROOT", strTemplate.c_str(), 1), 0);
    OrvUiReset();
}

void COrvTest::TearDown()
{
    // m_strRoot is empty when SetUp failed before creating the root. The error_code overload keeps
    // a failed removal from throwing out of TearDown.
    unsetenv("ORV_ROOT");
    if (!m_strRoot.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_strRoot, ec);
    }
}

pid_t OrvRunChild(const std::function<int()>& fnBody)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Stays 99 when fnBody throws.
        int iCode = 99;
        try {
            iCode = fnBody();
        } catch (...) {
        }
        // _exit ends the child without running atexit handlers or static destructors and without
        // flushing stdio, so it does not repeat those for what the parent owns.
        _exit(iCode);
    }
    return pid;
}

pid_t OrvRunChildOnAFullDisk(unsigned long long cbLimit, const std::function<int()>& fnBody)
{
    // Capturing by reference is enough: the lambda runs in the child, inside OrvRunChild's call,
    // while cbLimit and fnBody still exist.
    return OrvRunChild([&] {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit alike, so the body cannot raise the soft limit again.
        const rlimit limit{cbLimit, cbLimit};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? fnBody() : 10;
    });
}

int OrvWaitChild(pid_t pid)
{
    int iStatus = 0;
    // -1 when waitpid fails. A child killed by SIGKILL (9) gives 128 + 9 = 137.
    if (waitpid(pid, &iStatus, 0) != pid)
        return -1;
    if (WIFSIGNALED(iStatus))
        return 128 + WTERMSIG(iStatus);
    return WEXITSTATUS(iStatus);
}

COrvFileHolder::COrvFileHolder(const std::string& strPath)
{
    // aiOpened carries the child's one-byte report of whether it opened the file. aiRelease is
    // never written: the child blocks reading it until the parent's write end closes.
    int aiOpened[2], aiRelease[2];
    if (pipe2(aiOpened, O_CLOEXEC) != 0)
        return;
    if (pipe2(aiRelease, O_CLOEXEC) != 0) {
        close(aiOpened[0]);
        close(aiOpened[1]);
        return;
    }
    m_pid = OrvRunChild([&] {
        // The child must drop its copy of aiRelease[1], or its read would never see end of file.
        close(aiOpened[0]);
        close(aiRelease[1]);
        // fd stays open until the child exits, and that is the hold.
        const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
        const char chOpened = fd >= 0 ? 'o' : 'f';
        char ch = 0;
        // Exits 0 once the report is written and the release read returns, either with end of file
        // (0) or with a byte.
        return write(aiOpened[1], &chOpened, 1) == 1 && read(aiRelease[0], &ch, 1) >= 0 ? 0 : 1;
    });
    // With its own write end closed, the parent's read sees end of file (0 bytes, so m_bHolds is
    // false) if the child dies before reporting, or if fork failed.
    close(aiOpened[1]);
    close(aiRelease[0]);
    char ch = 0;
    m_bHolds = m_pid > 0 && read(aiOpened[0], &ch, 1) == 1 && ch == 'o';
    close(aiOpened[0]);
    m_fdRelease = aiRelease[1];
}

COrvFileHolder::~COrvFileHolder()
{
    // Closing the release end lets the child's read return, and OrvWaitChild then reaps it.
    if (m_fdRelease >= 0)
        close(m_fdRelease);
    if (m_pid > 0)
        OrvWaitChild(m_pid);
}

namespace {

// Reads one value into a buffer; false when the key or value is missing.
bool ReadValue(HKEY hRoot, const std::string& strKey, const char* pszValue, BYTE* pbData, DWORD cbData)
{
    HKEY hKey = nullptr;
    // cbData is a copy: RegQueryValueEx overwrites it with the size written, and the caller does
    // not see that.
    if (RegOpenKeyEx(hRoot, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    const LONG lError = RegQueryValueEx(hKey, pszValue, nullptr, nullptr, pbData, &cbData);
    RegCloseKey(hKey);
    return lError == ERROR_SUCCESS;
}

} // namespace

bool OrvTestKeyExists(HKEY hRoot, const std::string& strKey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

std::string OrvTestReadSz(HKEY hRoot, const std::string& strKey, const char* pszValue)
{
    char szData[MAX_PATH] = {};
    // Passes one byte less than the buffer, so the last byte stays zero and the string is
    // terminated even when the value fills the space.
    return ReadValue(hRoot, strKey, pszValue, reinterpret_cast<BYTE*>(szData), sizeof szData - 1) ? szData : "";
}

DWORD OrvTestReadDword(HKEY hRoot, const std::string& strKey, const char* pszValue)
{
    DWORD dwData = 0;
    return ReadValue(hRoot, strKey, pszValue, reinterpret_cast<BYTE*>(&dwData), sizeof dwData) ? dwData : 0xDEADBEEF;
}

namespace {

void WriteValue(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwType, const void* pData,
                DWORD cbData)
{
    HKEY hKey = nullptr;
    // An ASSERT fails only this void helper, which returns; the test that called it goes on.
    ASSERT_EQ(RegCreateKeyEx(hRoot, strKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr), ERROR_SUCCESS)
        << strKey;
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS)
        << strKey << " " << pszValue;
    RegCloseKey(hKey);
}

} // namespace

void OrvTestWriteSz(HKEY hRoot, const std::string& strKey, const char* pszValue, const std::string& strData)
{
    // The size counts the terminating NUL.
    WriteValue(hRoot, strKey, pszValue, REG_SZ, strData.c_str(), static_cast<DWORD>(strData.size() + 1));
}

void OrvTestWriteDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwData)
{
    WriteValue(hRoot, strKey, pszValue, REG_DWORD, &dwData, sizeof dwData);
}

bool OrvEventually(const std::function<bool()>& fnDone, DWORD dwTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    // fnDone is tested before the clock, so it runs at least once even with a timeout of 0, and
    // the deadline is checked only after it fails.
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

namespace {
constexpr uid_t NO_ONES_ID = 4242;
}

std::string OrvTestForeignFolder(const std::string& strPath)
{
    // Without root no file can be given away, so "/" serves, since root owns it.
    if (geteuid() != 0)
        return "/";
    // create_directories returns false when the folder already exists, and that fails the test
    // too.
    EXPECT_TRUE(std::filesystem::create_directories(strPath)) << strPath;
    EXPECT_EQ(chown(strPath.c_str(), NO_ONES_ID, NO_ONES_ID), 0) << strPath;
    return strPath;
}

void OrvTestWriteForeignFile(const std::string& strPath, const std::string& strContents)
{
    OrvWriteFile(strPath, strContents);
    EXPECT_EQ(chown(strPath.c_str(), NO_ONES_ID, NO_ONES_ID), 0) << strPath;
}

void OrvWriteFile(const std::string& strPath, const std::string& strContents)
{
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file << strContents;
    ASSERT_TRUE(file.good()) << strPath;
}

std::string OrvReadFile(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

bool OrvTestWaitsForLock(pid_t pid)
{
    // A blocked request: "<n>: -> FLOCK  ADVISORY  READ <pid> <device>:<inode> 0 EOF".
    std::ifstream locks("/proc/locks");
    for (std::string strLine; std::getline(locks, strLine);) {
        std::istringstream fields(strLine);
        std::string strNumber, strArrow, strKind, strAdvisory, strMode;
        pid_t pidOwner = 0;
        // Only blocked requests carry "->" as their second field, which puts the pid sixth. For
        // "1: -> FLOCK ADVISORY READ 1234 ...", pidOwner is 1234. A held lock's line has "FLOCK"
        // second and fails the arrow check.
        if (fields >> strNumber >> strArrow >> strKind >> strAdvisory >> strMode >> pidOwner && strArrow == "->" &&
            strKind == "FLOCK" && pidOwner == pid)
            return true;
    }
    return false;
}

std::set<std::string> OrvTestListing(const std::string& strFolder)
{
    std::set<std::string> astrNames;
    std::error_code error;
    // With the error_code overload, a missing folder yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(strFolder, error))
        astrNames.insert(entry.path().filename().string());
    return astrNames;
}

bool OrvTestExists(const std::string& strPath)
{
    std::error_code error;
    // symlink_status does not follow links, so a link to nowhere still exists.
    return std::filesystem::exists(std::filesystem::symlink_status(strPath, error));
}

bool OrvTestIsRecordedWorkingFile(const std::string& strPath)
{
    struct stat st{};
    const char* pszRoot = std::getenv("ORV_ROOT");
    // The entry's name is the device and inode joined by '-'. lstat takes a link's own identity,
    // not its target's.
    return pszRoot != nullptr && lstat(strPath.c_str(), &st) == 0 &&
           OrvTestExists(std::string(pszRoot) + "/state/working/" + std::to_string(st.st_dev) + '-' +
                         std::to_string(st.st_ino));
}

std::string OrvTestWhatIsAt(const std::string& strPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(strPath, error);
    struct stat st{};
    // The owner is left out when lstat fails.
    const std::string strOwner = lstat(strPath.c_str(), &st) == 0 ? " of " + std::to_string(st.st_uid) : "";
    switch (status.type()) {
    case fs::file_type::not_found: return "nothing";
    case fs::file_type::regular: return "file" + strOwner + ": " + OrvReadFile(strPath);
    case fs::file_type::symlink: return "link to " + fs::read_symlink(strPath, error).string();
    case fs::file_type::directory: return "folder" + strOwner;
    case fs::file_type::fifo: return "fifo" + strOwner;
    default: return "something else";
    }
}

unsigned long long OrvWriteCallCount()
{
    // Read with plain calls: the sanitizers' first checks of a C++ type write to a pipe, and
    // would count themselves.
    char sz[1024] = {};
    const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    // One byte is kept back so that the text stays NUL-terminated for strstr.
    const ssize_t cb = fd >= 0 ? read(fd, sz, sizeof sz - 1) : -1;
    if (fd >= 0)
        close(fd);
    const char* const psz = cb > 0 ? std::strstr(sz, "syscw: ") : nullptr;
    if (psz == nullptr) {
        ADD_FAILURE() << "no write count in /proc/self/io";
        return 0;
    }
    // "syscw: " is 7 characters long. strtoull stops at the line's end.
    return std::strtoull(psz + 7, nullptr, 10);
}
