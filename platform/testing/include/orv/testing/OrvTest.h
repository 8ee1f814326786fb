// The fixture of every test: a fresh installation root (ORV_ROOT) created before the test and
// removed after it, so tests never touch the user's settings and can run side by side, and no
// message box recorded or scripted yet; and helpers to run a piece of the test in child processes.
#pragma once

#include <orv/platform/Registry.h>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>

class COrvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Root() const { return m_strRoot; }   // with a trailing '/'

private:
    std::string m_strRoot;
};

// Runs fnBody in a forked child, which exits with what fnBody returns (or 99 on an exception).
pid_t OrvRunChild(const std::function<int()>& fnBody);

// The same on a disk that fills at cbLimit bytes: the child's files cannot grow past it (a write
// there fails with EFBIG, SIGXFSZ ignored). The child exits 10 when the limit cannot be set.
pid_t OrvRunChildOnAFullDisk(unsigned long long cbLimit, const std::function<int()>& fnBody);

// Waits for a child; its exit code, or 128 + signal when it was killed.
int OrvWaitChild(pid_t pid);

// Another process that has a file open for as long as this object lives.
class COrvFileHolder {
public:
    // Returns once the child has the file open; Holds() tells whether it could open it.
    explicit COrvFileHolder(const std::string& strPath);
    ~COrvFileHolder();
    COrvFileHolder(const COrvFileHolder&) = delete;
    COrvFileHolder& operator=(const COrvFileHolder&) = delete;

    bool Holds() const { return m_bHolds; }

private:
    int m_fdRelease = -1;   // the child ends when this end closes
    pid_t m_pid = -1;
    bool m_bHolds = false;
};

// A registry value as a test reads it back: "" or 0xDEADBEEF when the key or value is missing.
std::string OrvTestReadSz(HKEY hRoot, const std::string& strKey, const char* pszValue);
DWORD OrvTestReadDword(HKEY hRoot, const std::string& strKey, const char* pszValue);
// Whether the key exists.
bool OrvTestKeyExists(HKEY hRoot, const std::string& strKey);
// Writes a value, creating its key; fails the test when it cannot.
void OrvTestWriteSz(HKEY hRoot, const std::string& strKey, const char* pszValue, const std::string& strData);
void OrvTestWriteDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwData);

// The write calls this process has made so far (its "syscw" in /proc/self/io), so that a test
// can count what a piece of code costs. Under the sanitizers, the first check of each C++ type
// writes too: count the second run of a piece of code.
unsigned long long OrvWriteCallCount();

// How long a test waits for what other threads and processes do: a bound on a hang only, which a
// test that passes never reaches, however busy the machine. Waits for something that must not
// happen are short and explicit.
constexpr DWORD ORV_TEST_WAIT_MS = 60000;

// Polls fnDone every few milliseconds until it holds (true) or dwTimeoutMs have passed (false):
// for what other threads and processes do.
bool OrvEventually(const std::function<bool()>& fnDone, DWORD dwTimeoutMs = ORV_TEST_WAIT_MS);

// Whether the process waits for a file lock (flock) that another holds: the system lists its
// request as blocked in /proc/locks.
bool OrvTestWaitsForLock(pid_t pid);

// A folder of another user's, whether the test runs as root or not: as root, strPath made and
// given to a user id no one has; otherwise the file system's root folder, which is root's. The
// folder to use is returned.
std::string OrvTestForeignFolder(const std::string& strPath);
// A file of another user's: written, then given to that user id. Only root can give a file away.
void OrvTestWriteForeignFile(const std::string& strPath, const std::string& strContents);

// Writes a whole file; fails the test when it cannot.
void OrvWriteFile(const std::string& strPath, const std::string& strContents);
std::string OrvReadFile(const std::string& strPath);

// The names in a folder; empty when it does not exist.
std::set<std::string> OrvTestListing(const std::string& strFolder);

// Whether something (a symbolic link to nowhere included) has that name.
bool OrvTestExists(const std::string& strPath);

// What has that name, never followed, for a test to see that it is left as it was: "nothing", or
// its kind and owner, with a file's contents or a link's target.
std::string OrvTestWhatIsAt(const std::string& strPath);

// Whether the file at the path is recorded as a working file of the system's own (in the state
// folder of the installation in ORV_ROOT): a writer killed from then on leaves it to be removed.
bool OrvTestIsRecordedWorkingFile(const std::string& strPath);
