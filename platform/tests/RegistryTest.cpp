/*
 * Exercises the registry calls against their on-disk store: where registry.sqlite and the -wal and
 * -shm files beside it are placed and with what modes, how keys and values are named, typed,
 * sized, ordered, listed and deleted, which Win32 error each failure gives, and how a forked
 * child, two processes and several threads share one store. Which store a call uses follows
 * ORV_ROOT at that moment, or XDG_CONFIG_HOME when it is unset, so tests switch stores by setting
 * the variable. The helpers in the anonymous namespace own handles, wrap the frequent calls and
 * collect names and bytes for comparison.
 */
#include <orv/platform/Registry.h>

#include <orv/platform/UniqueFd.h>
#include <orv/testing/OrvTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Key under HKEY_LOCAL_MACHINE that most tests write to; each backslash separates one key level
// from the next, four levels here.
constexpr const char* SHARED_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";

// Closes the key it holds.
class CKey {
public:
    CKey() = default;
    // Copying is removed so that each handle is closed by exactly one CKey.
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    ~CKey()
    {
        if (m_h)
            RegCloseKey(m_h);
    }

    HKEY Get() const { return m_h; }
    // Hands the member's address to a call that stores an opened handle in it; meant for a CKey
    // that holds none yet, since a held handle would be overwritten without being closed.
    HKEY* Out() { return &m_h; }

private:
    HKEY m_h = nullptr;
};

// Creates or opens pszSubKey under hRoot with full access and no class; when pdwDisposition is
// given it receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY, as
// CreateMakesMissingParentsAndTellsWhatItDid checks.
LONG Create(HKEY hRoot, const char* pszSubKey, CKey& out_key, DWORD* pdwDisposition = nullptr)
{
    return RegCreateKeyEx(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          out_key.Out(), pdwDisposition);
}

// Now as a FILETIME, from the clock the registry reads (time() lags it by up to a tick).
ULONGLONG FileTimeNow()
{
    constexpr ULONGLONG FILETIME_UNIX_EPOCH = 116444736000000000ULL;   // 100 ns intervals, 1601 to 1970
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds become 100 ns units by multiplying by 10000000, nanoseconds by dividing by 100 with
    // truncation: 1 s and 250 ns give 10000002 before the epoch offset is added.
    return static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100 +
           FILETIME_UNIX_EPOCH;
}

LONG Open(HKEY hRoot, const char* pszSubKey, CKey& out_key)
{
    // Opens an existing key with KEY_READ; unlike Create it makes no missing level, so a key that
    // is not there fails with ERROR_FILE_NOT_FOUND.
    return RegOpenKeyEx(hRoot, pszSubKey, 0, KEY_READ, out_key.Out());
}

// A string value as the system writes it: with its terminator.
LONG SetSz(HKEY hKey, const char* pszName, const std::string& str)
{
    // The byte count includes the terminator, so "English" is stored as 8 bytes and reads back as
    // std::string("English", 8).
    return RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(str.c_str()),
                         static_cast<DWORD>(str.size() + 1));
}

LONG SetDword(HKEY hKey, const char* pszName, DWORD dw)
{
    // Stores the four bytes of dw as they lie in memory; the tests compare them with little-endian
    // strings, 7 becoming the bytes 07 00 00 00.
    return RegSetValueEx(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw);
}

// The value's bytes and type; empty with type REG_NONE when it cannot be read.
struct SRead {
    // lResult is what RegQueryValueEx returned, dwType the type it reported and strData the bytes
    // read, terminator included for string types.
    LONG lResult;
    DWORD dwType;
    std::string strData;
};

SRead Read(HKEY hKey, const char* pszName)
{
    // A fixed 256-byte buffer: a value longer than that fails the query, and Read then hands back
    // empty data with that failure in lResult.
    SRead read{0, REG_NONE, std::string(256, '\0')};
    DWORD cb = static_cast<DWORD>(read.strData.size());
    read.lResult = RegQueryValueEx(hKey, pszName, nullptr, &read.dwType,
                                   reinterpret_cast<BYTE*>(read.strData.data()), &cb);
    // cb comes back as the number of bytes the value holds, so the string is cut to exactly those;
    // on failure it is emptied rather than left holding 256 NULs.
    read.strData.resize(read.lResult == ERROR_SUCCESS ? cb : 0);
    return read;
}

std::vector<std::string> SubKeyNames(HKEY hKey)
{
    std::vector<std::string> vstr;
    for (DWORD i = 0;; ++i) {
        char szName[256];
        // Reset on each pass, as the call replaces cch with the length of the name it wrote; a
        // short name would otherwise shrink the room offered for the next one.
        DWORD cch = sizeof szName;
        FILETIME ft{};
        const LONG lResult = RegEnumKeyEx(hKey, i, szName, &cch, nullptr, nullptr, nullptr, &ft);
        if (lResult != ERROR_SUCCESS) {
            // The list ends at the first index past the last subkey; any other failure is reported
            // but still ends the list.
            EXPECT_EQ(lResult, ERROR_NO_MORE_ITEMS);
            return vstr;
        }
        // The returned count is the name's length without its terminator, for example 5 for Image.
        EXPECT_EQ(cch, std::strlen(szName));
        vstr.push_back(szName);
    }
}

std::vector<std::string> ValueNames(HKEY hKey)
{
    std::vector<std::string> vstr;
    for (DWORD i = 0;; ++i) {
        char szName[256];
        DWORD cch = sizeof szName;
        // Names are listed by index from 0 without type or data; the order is the store's, which
        // the tests expect to be the order in which the values were first written.
        const LONG lResult = RegEnumValue(hKey, i, szName, &cch, nullptr, nullptr, nullptr, nullptr);
        if (lResult != ERROR_SUCCESS) {
            EXPECT_EQ(lResult, ERROR_NO_MORE_ITEMS);
            return vstr;
        }
        vstr.push_back(szName);
    }
}

mode_t ModeOf(const std::string& strPath)
{
    struct stat st{};
    EXPECT_EQ(lstat(strPath.c_str(), &st), 0) << strPath;
    // lstat reports a link itself rather than its target; masking with 07777 keeps the permission,
    // setuid, setgid and sticky bits, so the result compares directly with 0600 or 0700. If lstat
    // fails, the expectation fails and the zeroed mode is returned.
    return st.st_mode & 07777;
}

// Sets an environment variable for one scope, then puts the old value back.
class CScopedEnv {
public:
    // Remembers whether the variable was set, and its old text, before changing it; a null
    // pszValue unsets the variable for the scope.
    CScopedEnv(const char* pszName, const char* pszValue) : m_pszName(pszName)
    {
        if (const char* psz = std::getenv(pszName)) {
            m_strOld = psz;
            m_bHadOld = true;
        }
        Set(pszValue);
    }
    // Restores the old text, or unsets the variable when it had none before.
    ~CScopedEnv() { Set(m_bHadOld ? m_strOld.c_str() : nullptr); }

    void Set(const char* pszValue) const
    {
        if (pszValue)
            setenv(m_pszName, pszValue, 1);
        else
            unsetenv(m_pszName);
    }

private:
    // Kept as a pointer, not copied, so the name must outlive the object; each caller passes a
    // string literal.
    const char* m_pszName;
    std::string m_strOld;
    bool m_bHadOld = false;
};

} // namespace

// Each test is expected to start from an empty store under Root(), and tests that point ORV_ROOT
// elsewhere set it back to Root() afterwards.
class Registry : public COrvTest {};

TEST_F(Registry, StoreIsCreated0600UnderTheRoot)
{
    const mode_t modeOld = umask(0);   // the mode must not depend on the caller's umask
    // The key stays open until the end of the test, so the store and its log files are still open
    // when their modes are checked.
    CKey key;
    const LONG lResult = Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key);
    umask(modeOld);
    // Checked only after umask is restored, since a failed ASSERT returns at once and would
    // otherwise leave umask at 0.
    ASSERT_EQ(lResult, ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), "Reference", 1), ERROR_SUCCESS);

    // The write-ahead log and its index live beside the file while it is open, with its mode.
    for (const char* pszFile : {"registry.sqlite", "registry.sqlite-wal", "registry.sqlite-shm"}) {
        SCOPED_TRACE(pszFile);
        EXPECT_EQ(ModeOf(Root() + pszFile), 0600u);
    }
}

// Files left with looser modes used to stay so, the settings readable by every user.
TEST_F(Registry, AnExistingStoreOfLooserModesIsMadePrivate)
{
    const std::string strRoot = Root() + "older/";
    // A separate root, so the three files made next exist as store files before any registry call
    // has opened them.
    ASSERT_TRUE(std::filesystem::create_directory(strRoot));
    struct Case { const char* pszFile; mode_t mode; };
    const Case aCases[] = {{"registry.sqlite", 0644}, {"registry.sqlite-wal", 0666}, {"registry.sqlite-shm", 0640}};
    for (const Case& c : aCases) {
        OrvWriteFile(strRoot + c.pszFile, "");
        // Modes looser than 0600, one per file: readable by all, readable and writable by all,
        // readable by the group.
        ASSERT_EQ(chmod((strRoot + c.pszFile).c_str(), c.mode), 0);
    }
    // Pointing ORV_ROOT at the new directory makes the next registry call open the store found
    // there.
    setenv("ORV_ROOT", strRoot.c_str(), 1);
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), "Reference", 1), ERROR_SUCCESS);
    }
    // Switched back only after the block closed its key, so the modes read below are those left
    // once the store was used.
    setenv("ORV_ROOT", Root().c_str(), 1);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFile);
        EXPECT_EQ(ModeOf(strRoot + c.pszFile), 0600u);
    }
}

// A store file that is a link is refused, whether what it points to is private or not, and that
// keeps its mode.
TEST_F(Registry, AStoreFileThatIsALinkIsRefused)
{
    // Six cases, each making one store file name a link to a target that is either private (0600)
    // or readable by others (0644); each case gets its own root, so only that one file is a link.
    for (const mode_t modeTarget : {0600, 0644}) {
        for (const char* pszFile : {"registry.sqlite", "registry.sqlite-wal", "registry.sqlite-shm"}) {
            const std::string strCase = pszFile + std::string(modeTarget == 0600 ? ".private" : ".open");
            SCOPED_TRACE(strCase);
            const std::string strRoot = Root() + strCase + "/";
            ASSERT_TRUE(std::filesystem::create_directory(strRoot));
            const std::string strTarget = Root() + strCase + ".target";
            OrvWriteFile(strTarget, "");
            ASSERT_EQ(chmod(strTarget.c_str(), modeTarget), 0);
            ASSERT_EQ(symlink(strTarget.c_str(), (strRoot + pszFile).c_str()), 0);
            setenv("ORV_ROOT", strRoot.c_str(), 1);
            CKey key;
            EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_ACCESS_DENIED);
            setenv("ORV_ROOT", Root().c_str(), 1);
            // The target keeps its mode, so refusing the link did not chmod through it.
            EXPECT_EQ(ModeOf(strTarget), modeTarget);
        }
    }
}

// The log and its index stay when the store closes, emptied into the file: the next process
// neither makes nor removes files, and the file alone holds every setting.
TEST_F(Registry, ClosingTheStoreEmptiesItsLogIntoTheFileAndKeepsTheLogFiles)
{
    const std::string strStore = Root() + "store/";
    ASSERT_TRUE(std::filesystem::create_directory(strStore));
    // UseStore directs later calls to the test's own store directory; LeaveStore moves back to
    // Root() and opens a key there so that the move takes effect.
    auto UseStore = [&] { setenv("ORV_ROOT", strStore.c_str(), 1); };
    auto LeaveStore = [&] {   // opening another store closes this one
        setenv("ORV_ROOT", Root().c_str(), 1);
        CKey key;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "", key), ERROR_SUCCESS);
    };
    // An unchanged inode shows that a file was neither removed nor made anew between two looks.
    auto Inode = [](const std::string& strPath) {
        struct stat st{};
        EXPECT_EQ(lstat(strPath.c_str(), &st), 0) << strPath;
        return st.st_ino;
    };
    const std::string strLog = strStore + "registry.sqlite-wal";
    const std::string strIndex = strStore + "registry.sqlite-shm";

    UseStore();
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), "Reference", 7), ERROR_SUCCESS);
    }
    LeaveStore();
    // Zero bytes even though a value was just written, so the write reached registry.sqlite before
    // the store closed.
    EXPECT_EQ(std::filesystem::file_size(strLog), 0u);
    const ino_t inoLog = Inode(strLog);
    const ino_t inoIndex = Inode(strIndex);

    UseStore();   // a process that only reads
    {
        CKey key;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        EXPECT_EQ(Read(key.Get(), "Reference").dwType, static_cast<DWORD>(REG_DWORD));
    }
    LeaveStore();
    // Same inodes after a process that only read, so opening and closing the store left the log
    // and index files in place.
    EXPECT_EQ(Inode(strLog), inoLog);
    EXPECT_EQ(Inode(strIndex), inoIndex);

    // With the log and index removed, the value 7 can come only from registry.sqlite, where it
    // reads back as its four DWORD bytes.
    ASSERT_TRUE(std::filesystem::remove(strLog));
    ASSERT_TRUE(std::filesystem::remove(strIndex));
    UseStore();
    CKey key;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
    const SRead read = Read(key.Get(), "Reference");
    ASSERT_EQ(read.lResult, ERROR_SUCCESS);
    EXPECT_EQ(read.strData, std::string("\x07\0\0\0", 4));
}

TEST_F(Registry, WithoutRootTheStoreLivesInTheUsersConfigurationFolder)
{
    const std::string strConfig = Root() + "config";
    // XDG_CONFIG_HOME points into the test's root and ORV_ROOT is unset; both are restored when
    // the test ends, envRoot first since it was made last.
    const CScopedEnv envConfig("XDG_CONFIG_HOME", strConfig.c_str());
    const CScopedEnv envRoot("ORV_ROOT", nullptr);
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, "Control Panel\\Infrared", key), ERROR_SUCCESS);
    }
    // The folder the store is placed in is private to the user (0700), and the store file itself
    // is 0600.
    EXPECT_EQ(ModeOf(strConfig + "/orvane"), 0700u);
    EXPECT_EQ(ModeOf(strConfig + "/orvane/registry.sqlite"), 0600u);
}

TEST_F(Registry, StoreFollowsTheRootOfTheMoment)
{
    const std::string strFirst = Root() + "first";
    const std::string strSecond = Root() + "second";
    ASSERT_TRUE(std::filesystem::create_directory(strFirst));
    ASSERT_TRUE(std::filesystem::create_directory(strSecond));
    // Only the environment changes between steps; no handle or argument tells the store which root
    // to use.
    auto Use = [](const std::string& strRoot) { setenv("ORV_ROOT", strRoot.c_str(), 1); };

    Use(strFirst);
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "Language", "first"), ERROR_SUCCESS);
    }
    Use(strSecond);
    {
        CKey key;
        // The second root starts without the key, so the first root's key is not visible there.
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "Language", "second"), ERROR_SUCCESS);
    }
    Use(strFirst);
    CKey key;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
    // The first root still holds its own "first", six bytes with the terminator, and the second
    // root has a store file of its own.
    EXPECT_EQ(Read(key.Get(), "Language").strData, std::string("first", 6));
    EXPECT_TRUE(std::filesystem::exists(strSecond + "/registry.sqlite"));
}

TEST_F(Registry, CreateMakesMissingParentsAndTellsWhatItDid)
{
    struct Case { const char* pszName; HKEY hRoot; const char* pszSubKey; DWORD dwDisposition; };
    // Rows run in order and build on each other: the second and third rows find the key the first
    // made, and the fifth adds one level to it. The fourth shows a trailing separator is accepted,
    // the sixth that HKEY_CURRENT_USER keeps keys of its own, and the last that an empty subkey
    // opens the hive itself.
    const Case aCases[] = {
        {"three levels, none there", HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora", REG_CREATED_NEW_KEY},
        {"the same again", HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora", REG_OPENED_EXISTING_KEY},
        {"other case, same key", HKEY_LOCAL_MACHINE, "software\\ORVANE\\vellora", REG_OPENED_EXISTING_KEY},
        {"a trailing separator", HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\", REG_OPENED_EXISTING_KEY},
        {"one more level", HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", REG_CREATED_NEW_KEY},
        {"the other hive is separate", HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Vellora", REG_CREATED_NEW_KEY},
        {"the hive itself", HKEY_CURRENT_USER, "", REG_OPENED_EXISTING_KEY},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CKey key;
        DWORD dwDisposition = 0;
        ASSERT_EQ(Create(c.hRoot, c.pszSubKey, key, &dwDisposition), ERROR_SUCCESS);
        EXPECT_EQ(dwDisposition, c.dwDisposition);
        CKey keyOpened;
        // Each key that Create reported must also open by the same path.
        EXPECT_EQ(Open(c.hRoot, c.pszSubKey, keyOpened), ERROR_SUCCESS);
    }
}

TEST_F(Registry, ClassesRootIsLocalMachineSoftwareClasses)
{
    const std::string strServer = "/opt/orvane/OrvObx1.so";
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_CLASSES_ROOT, "CLSID\\{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}\\InProcServer32", key),
                  ERROR_SUCCESS);
        // A null name sets the key's default value.
        ASSERT_EQ(SetSz(key.Get(), nullptr, strServer), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "ThreadingModel", "Both"), ERROR_SUCCESS);
    }
    CKey key;
    // The key written under HKEY_CLASSES_ROOT is found under HKEY_LOCAL_MACHINE at
    // SOFTWARE\Classes with the same subpath.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE,
                   "SOFTWARE\\Classes\\CLSID\\{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}\\InProcServer32", key),
              ERROR_SUCCESS);
    // NULL and "" both name the default value.
    EXPECT_EQ(Read(key.Get(), "").strData, strServer + '\0');
    EXPECT_EQ(Read(key.Get(), nullptr).dwType, REG_SZ);
    // Value names ignore case: "threadingmodel" finds ThreadingModel, whose data is "Both" plus
    // its terminator.
    EXPECT_EQ(Read(key.Get(), "threadingmodel").strData, std::string("Both", 5));

    CKey keyClasses;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, nullptr, keyClasses), ERROR_SUCCESS);
    // A null subkey opens HKEY_CLASSES_ROOT itself; CLSID is its only subkey because the store
    // began empty.
    EXPECT_EQ(SubKeyNames(keyClasses.Get()), std::vector<std::string>{"CLSID"});
}

TEST_F(Registry, ValuesKeepTheirTypeAndBytes)
{
    struct Case { const char* pszName; DWORD dwType; std::string strData; };
    // Each row is written with exactly its bytes and must read back unchanged. The REG_MULTI_SZ
    // data keeps its closing double terminator, the REG_SZ without a terminator stays at 3 bytes,
    // the zero-byte REG_BINARY stays empty, and the empty name writes the default value.
    const Case aCases[] = {
        {"SelPortName", REG_SZ, std::string("COM1", 5)},
        {"FilePath", REG_EXPAND_SZ, std::string("%TEMP%\\log", 11)},
        {"Ports", REG_MULTI_SZ, std::string("COM1\0COM2\0\0", 11)},
        {"Blob", REG_BINARY, std::string("\x00\xFF\x00\x7F", 4)},
        {"SelPortEnabled", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {"Empty", REG_BINARY, std::string()},
        {"Unterminated", REG_SZ, std::string("abc", 3)},
        {"", REG_SZ, std::string("default", 8)},
    };
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(RegSetValueEx(key.Get(), c.pszName, 0, c.dwType, reinterpret_cast<const BYTE*>(c.strData.data()),
                                static_cast<DWORD>(c.strData.size())),
                  ERROR_SUCCESS);
        const SRead read = Read(key.Get(), c.pszName);
        EXPECT_EQ(read.lResult, ERROR_SUCCESS);
        EXPECT_EQ(read.dwType, c.dwType);
        EXPECT_EQ(read.strData, c.strData);
    }
    // Writing again replaces type and size.
    ASSERT_EQ(SetDword(key.Get(), "SelPortName", 7), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.Get(), "SelPortName").dwType, REG_DWORD);
    EXPECT_EQ(Read(key.Get(), "SelPortName").strData, std::string("\x07\x00\x00\x00", 4));
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase)
{
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvObx1.dll\\Debug", key),
                  ERROR_SUCCESS);
        // 10000 is 0x2710, so its bytes in memory are 10 27 00 00, the string compared below.
        ASSERT_EQ(SetDword(key.Get(), "OBxThreadMutexTimeout", 10000), ERROR_SUCCESS);
    }
    CKey key;
    // Several levels of the path, and the value name read below, differ in case from how they were
    // written.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANE\\Vellora\\SHARED\\orvobx1.DLL\\DEBUG", key), ERROR_SUCCESS);
    const SRead read = Read(key.Get(), "ObxThreadMutexTimeout");
    ASSERT_EQ(read.lResult, ERROR_SUCCESS);
    EXPECT_EQ(read.strData, std::string("\x10\x27\x00\x00", 4));

    // Written again under another case: one value, its first name kept.
    ASSERT_EQ(SetDword(key.Get(), "obxthreadmutextimeout", 500), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.Get()), std::vector<std::string>{"OBxThreadMutexTimeout"});
    CKey keyShared;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, keyShared), ERROR_SUCCESS);
    // The subkey also keeps the spelling it was created with, though it was opened as orvobx1.DLL.
    EXPECT_EQ(SubKeyNames(keyShared.Get()), std::vector<std::string>{"OrvObx1.dll"});
}

TEST_F(Registry, QueryHandsOutTheSizeAndRefusesAShortBuffer)
{
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(key.Get(), "Language", "English"), ERROR_SUCCESS);   // 8 bytes

    struct Case { const char* pszName; bool bBuffer; DWORD cbBuffer; LONG lResult; DWORD cbAfter; bool bCopied; };
    // English with its terminator is 8 bytes. Without a buffer the call only reports that size. A
    // buffer short of it gets ERROR_MORE_DATA, the needed 8 in cb and no bytes at all, shown by
    // the x fill staying. A buffer of 8 or more gets the string.
    const Case aCases[] = {
        {"no buffer: the size", false, 0, ERROR_SUCCESS, 8, false},
        {"one byte short", true, 7, ERROR_MORE_DATA, 8, false},
        {"empty buffer", true, 0, ERROR_MORE_DATA, 8, false},
        {"exact fit", true, 8, ERROR_SUCCESS, 8, true},
        {"larger buffer", true, 64, ERROR_SUCCESS, 8, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        char szBuffer[64];
        std::memset(szBuffer, 'x', sizeof szBuffer);
        DWORD cb = c.cbBuffer;
        DWORD dwType = REG_NONE;
        EXPECT_EQ(RegQueryValueEx(key.Get(), "Language", nullptr, &dwType,
                                  c.bBuffer ? reinterpret_cast<BYTE*>(szBuffer) : nullptr, &cb),
                  c.lResult);
        EXPECT_EQ(cb, c.cbAfter);
        // Only the first 8 bytes are compared, the most any row may write.
        EXPECT_EQ(std::string(szBuffer, 8), c.bCopied ? std::string("English", 8) : std::string(8, 'x'));
    }
}

TEST_F(Registry, FailuresAreTheWin32Numbers)
{
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Image\\0000", key), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "CreateFileName", "COM1"), ERROR_SUCCESS);
    }
    CKey keyShared;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, keyShared), ERROR_SUCCESS);
    const HKEY hShared = keyShared.Get();
    // One character past the 255 a key name may have.
    const std::string strLongName(256, 'k');

    // A plain function pointer, so every lambda in the table must be capture-free; the long name
    // reaches the last row as an argument instead of a capture.
    struct Case { const char* pszName; LONG (*pfnCall)(HKEY hShared, const std::string& strLong); LONG lResult; };
    // Image\0000 holding CreateFileName is the only key below Shared, and Shared has no values.
    // That makes 0001, None, Language and the default value missing, puts index 1 past the last
    // subkey, and makes Image a key with subkeys.
    const Case aCases[] = {
        {"open a missing key", [](HKEY h, const std::string&) { CKey k; return Open(h, "Image\\0001", k); },
         ERROR_FILE_NOT_FOUND},
        {"open below a missing key", [](HKEY h, const std::string&) { CKey k; return Open(h, "None\\0000", k); },
         ERROR_FILE_NOT_FOUND},
        {"query a missing value", [](HKEY h, const std::string&) { return Read(h, "Language").lResult; },
         ERROR_FILE_NOT_FOUND},
        {"query the unset default value", [](HKEY h, const std::string&) { return Read(h, nullptr).lResult; },
         ERROR_FILE_NOT_FOUND},
        {"delete a missing value", [](HKEY h, const std::string&) { return RegDeleteValue(h, "Language"); },
         ERROR_FILE_NOT_FOUND},
        {"delete a missing key", [](HKEY h, const std::string&) { return RegDeleteKey(h, "Image\\0001"); },
         ERROR_FILE_NOT_FOUND},
        {"delete a key that has subkeys", [](HKEY h, const std::string&) { return RegDeleteKey(h, "Image"); },
         ERROR_ACCESS_DENIED},
        {"delete a hive", [](HKEY, const std::string&) { return RegDeleteKey(HKEY_LOCAL_MACHINE, ""); },
         ERROR_ACCESS_DENIED},
        {"enumerate past the last subkey",
         [](HKEY h, const std::string&) {
             char sz[256];
             DWORD cch = sizeof sz;
             return RegEnumKeyEx(h, 1, sz, &cch, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_NO_MORE_ITEMS},
        {"enumerate the values of a key without any",
         [](HKEY h, const std::string&) {
             char sz[256];
             DWORD cch = sizeof sz;
             return RegEnumValue(h, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_NO_MORE_ITEMS},
        {"a subkey name that does not fit",
         [](HKEY h, const std::string&) {
             char sz[5];
             DWORD cch = sizeof sz;   // "Image" needs 6 with its terminator
             return RegEnumKeyEx(h, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_MORE_DATA},
        {"a handle that is no key", [](HKEY, const std::string&) { return Read(HKEY_USERS, "x").lResult; },
         ERROR_INVALID_HANDLE},
        {"a stray pointer as handle",
         [](HKEY, const std::string& s) { return Read(reinterpret_cast<HKEY>(const_cast<char*>(s.data())), "x").lResult; },
         ERROR_INVALID_HANDLE},
        {"no handle", [](HKEY, const std::string&) { return RegCloseKey(nullptr); }, ERROR_INVALID_HANDLE},
        {"no place for the opened key",
         [](HKEY h, const std::string&) { return RegOpenKeyEx(h, "Image", 0, KEY_READ, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"data without its size",
         [](HKEY h, const std::string&) {
             // A data buffer is given but no size for it.
             BYTE ab[4];
             return RegQueryValueEx(h, "x", nullptr, nullptr, ab, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a path starting with a separator", [](HKEY h, const std::string&) { CKey k; return Create(h, "\\Image", k); },
         ERROR_BAD_PATHNAME},
        {"a path with a doubled separator",
         [](HKEY h, const std::string&) { CKey k; return Create(h, "Image\\\\0001", k); }, ERROR_BAD_PATHNAME},
        {"a key name over 255 characters",
         [](HKEY h, const std::string& s) { CKey k; return Create(h, s.c_str(), k); }, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.pfnCall(hShared, strLongName), c.lResult);
    }
    // None of the refused calls changed anything.
    EXPECT_EQ(SubKeyNames(hShared), std::vector<std::string>{"Image"});
    CKey keyEntry;
    ASSERT_EQ(Open(hShared, "Image\\0000", keyEntry), ERROR_SUCCESS);
    EXPECT_EQ(Read(keyEntry.Get(), "CreateFileName").strData, std::string("COM1", 5));
}

TEST_F(Registry, SubKeysComeSortedWithoutCaseValuesInTheOrderWritten)
{
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave", key), ERROR_SUCCESS);
    // Created out of order and in mixed case, to show the listing is sorted regardless of either.
    for (const char* pszSubKey : {"NameTmpl", "0002", "Links", "0000", "links2", "LINKS1"}) {
        CKey keySub;
        ASSERT_EQ(Create(key.Get(), pszSubKey, keySub), ERROR_SUCCESS);
    }
    // Sorted as if folded to one case: digits before letters, and links, links1, links2 in that
    // order, each name keeping the case it was created with.
    EXPECT_EQ(SubKeyNames(key.Get()),
              (std::vector<std::string>{"0000", "0002", "Links", "LINKS1", "links2", "NameTmpl"}));

    CKey keyTemplates;
    ASSERT_EQ(Open(key.Get(), "NameTmpl", keyTemplates), ERROR_SUCCESS);
    // Written in an order that is neither sorted nor reversed, so a listing in write order can be
    // told apart from a sorted one.
    for (const char* pszValue : {"NameTmpl3", "NameTmpl1", "Custom", "NameTmpl2"})
        ASSERT_EQ(SetSz(keyTemplates.Get(), pszValue, "OV Capture ###"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(keyTemplates.Get(), "NAMETMPL1", "[Date] ###"), ERROR_SUCCESS);   // keeps its place
    ASSERT_EQ(RegDeleteValue(keyTemplates.Get(), "Custom"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(keyTemplates.Get(), "Custom", "OVCap###"), ERROR_SUCCESS);        // now the last
    EXPECT_EQ(ValueNames(keyTemplates.Get()),
              (std::vector<std::string>{"NameTmpl3", "NameTmpl1", "NameTmpl2", "Custom"}));
}

TEST_F(Registry, EnumerationHandsOutNamesDataAndTimes)
{
    // Taken before the key is created, so the subkey's last-write time must fall between this and
    // a second reading taken after the writes.
    const ULONGLONG ullBefore = FileTimeNow();
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
    {
        CKey keySub;
        char szClass[] = "Device";
        // RegCreateKeyEx is called directly to give Image the class Device, which the enumeration
        // must hand back.
        ASSERT_EQ(RegCreateKeyEx(key.Get(), "Image", 0, szClass, 0, KEY_WRITE, nullptr, keySub.Out(), nullptr),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(SetSz(key.Get(), "LastIrPortName", "IR"), ERROR_SUCCESS);

    char szName[16];
    DWORD cchName = sizeof szName;
    char szClass[16];
    DWORD cchClass = sizeof szClass;
    FILETIME ft{};
    // Image is the only subkey, so it is index 0.
    ASSERT_EQ(RegEnumKeyEx(key.Get(), 0, szName, &cchName, nullptr, szClass, &cchClass, &ft), ERROR_SUCCESS);
    EXPECT_STREQ(szName, "Image");
    // Both counts exclude the terminator: 5 for Image, 6 for Device.
    EXPECT_EQ(cchName, 5u);
    EXPECT_STREQ(szClass, "Device");
    EXPECT_EQ(cchClass, 6u);
    // The FILETIME halves joined into one 64-bit count of 100 ns units, comparable with
    // FileTimeNow.
    const ULONGLONG ullWritten = (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    EXPECT_GE(ullWritten, ullBefore);
    EXPECT_LE(ullWritten, FileTimeNow());

    cchName = sizeof szName;
    DWORD dwType = REG_NONE;
    BYTE abyData[2];
    DWORD cbData = sizeof abyData;
    // LastIrPortName is the only value; its data "IR" plus terminator is 3 bytes, so a 2-byte
    // buffer gets ERROR_MORE_DATA with the needed 3 in cbData.
    EXPECT_EQ(RegEnumValue(key.Get(), 0, szName, &cchName, nullptr, &dwType, abyData, &cbData), ERROR_MORE_DATA);
    EXPECT_EQ(cbData, 3u);
    BYTE abyBig[8];
    cbData = sizeof abyBig;
    ASSERT_EQ(RegEnumValue(key.Get(), 0, szName, &cchName, nullptr, &dwType, abyBig, &cbData), ERROR_SUCCESS);
    EXPECT_STREQ(szName, "LastIrPortName");
    EXPECT_EQ(cchName, 14u);
    EXPECT_EQ(dwType, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(abyBig), cbData), std::string("IR", 3));
}

TEST_F(Registry, InfoCountsSubKeysValuesAndTheLongestNames)
{
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Image", key), ERROR_SUCCESS);
    for (const char* pszSubKey : {"0000", "0001", "Parameters"}) {
        CKey keySub;
        ASSERT_EQ(Create(key.Get(), pszSubKey, keySub), ERROR_SUCCESS);
    }
    ASSERT_EQ(SetSz(key.Get(), "CreateFileName", "COM1"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), "DeviceType", 1), ERROR_SUCCESS);

    // cchMaxClass and cbSecurity start at 9, so reading 0 afterwards shows the call wrote them.
    DWORD cSubKeys = 0, cchMaxSubKey = 0, cchMaxClass = 9, cValues = 0, cchMaxValueName = 0, cbMaxValue = 0;
    DWORD cbSecurity = 9;
    FILETIME ft{};
    ASSERT_EQ(RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, &cSubKeys, &cchMaxSubKey, &cchMaxClass, &cValues,
                              &cchMaxValueName, &cbMaxValue, &cbSecurity, &ft),
              ERROR_SUCCESS);
    EXPECT_EQ(cSubKeys, 3u);
    EXPECT_EQ(cchMaxSubKey, 10u);      // "Parameters"
    EXPECT_EQ(cchMaxClass, 0u);
    EXPECT_EQ(cValues, 2u);
    EXPECT_EQ(cchMaxValueName, 14u);   // "CreateFileName"
    EXPECT_EQ(cbMaxValue, 5u);         // "COM1" and its terminator
    EXPECT_EQ(cbSecurity, 0u);
    EXPECT_NE(ft.dwHighDateTime, 0u);

    // Counts alone, the rest not asked for.
    CKey keyEmpty;
    ASSERT_EQ(Open(key.Get(), "0000", keyEmpty), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKey(keyEmpty.Get(), nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, &cValues,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(cSubKeys, 0u);
    EXPECT_EQ(cValues, 0u);
}

TEST_F(Registry, DeleteTakesAKeyWithItsValuesOnceItHasNoSubKeys)
{
    CKey keyShared;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, keyShared), ERROR_SUCCESS);
    CKey keyEntry;
    ASSERT_EQ(Create(keyShared.Get(), "Image\\0000", keyEntry), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(keyEntry.Get(), "CreateFileName", "COM1"), ERROR_SUCCESS);

    // Image still holds 0000, so it cannot go yet; the subkey, named here in other case, is
    // removed first, then Image.
    EXPECT_EQ(RegDeleteKey(keyShared.Get(), "Image"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegDeleteKey(keyShared.Get(), "IMAGE\\0000"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(keyShared.Get(), "Image"), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(keyShared.Get()).empty());

    // A handle to the deleted key is stale, also once a key of the same name exists again.
    EXPECT_EQ(Read(keyEntry.Get(), "CreateFileName").lResult, ERROR_KEY_DELETED);
    CKey keyAgain;
    ASSERT_EQ(Create(keyShared.Get(), "Image\\0000", keyAgain), ERROR_SUCCESS);
    // The recreated key is a new, empty key: the old value did not come back with the name.
    EXPECT_EQ(Read(keyAgain.Get(), "CreateFileName").lResult, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetSz(keyEntry.Get(), "CreateFileName", "COM2"), ERROR_KEY_DELETED);
    CKey keyBelow;
    // The stale handle refuses writes and new subkeys as well as reads.
    EXPECT_EQ(Create(keyEntry.Get(), "Sub", keyBelow), ERROR_KEY_DELETED);

    // An open key can delete itself through an empty subkey.
    ASSERT_EQ(RegDeleteKey(keyAgain.Get(), ""), ERROR_SUCCESS);
    CKey keyGone;
    EXPECT_EQ(Open(keyShared.Get(), "Image\\0000", keyGone), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ACorruptFileIsReportedAsABadDatabase)
{
    OrvWriteFile(Root() + "registry.sqlite", std::string(4096, 'x'));
    CKey key;
    // 4096 bytes of x are no store the registry can read; opening any key in it gives ERROR_BADDB
    // rather than a missing-key error.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_BADDB);
}

// A child that went on with its parent's connection would not hold the file's locks itself: once
// the parent let go of the file, the child's writes went to a log that was already removed.
TEST_F(Registry, AForkedChildUsesItsOwnConnection)
{
    CKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), "Parent", 1), ERROR_SUCCESS);
    // Two pipes keep the steps in order: the child signals once its first writes are done, then
    // waits for the parent's byte before its last write.
    int afdToParent[2], afdToChild[2];
    ASSERT_EQ(pipe(afdToParent), 0);
    ASSERT_EQ(pipe(afdToChild), 0);
    const CUniqueFd fdFromChild(afdToParent[0]), fdToParent(afdToParent[1]);
    const CUniqueFd fdFromParent(afdToChild[0]), fdToChild(afdToChild[1]);

    const HKEY hShared = key.Get();
    // The child's steps return 1 to 3 at the step that failed and 0 when all went through, and the
    // parent expects 0 from OrvWaitChild.
    const pid_t pid = OrvRunChild([&] {
        // The parent's handle means the same key here.
        if (Read(hShared, "Parent").lResult != ERROR_SUCCESS || SetDword(hShared, "Child", 2) != ERROR_SUCCESS)
            return 1;
        char ch = 0;
        if (write(fdToParent.Get(), "c", 1) != 1 || read(fdFromParent.Get(), &ch, 1) != 1)
            return 2;
        return SetDword(hShared, "ChildLater", 3) == ERROR_SUCCESS ? 0 : 3;
    });
    char ch = 0;
    // Blocks until the child has written Child and signalled.
    ASSERT_EQ(read(fdFromChild.Get(), &ch, 1), 1);
    // The parent moves to another store, which closes its connection to this one.
    const std::string strOther = Root() + "other";
    ASSERT_TRUE(std::filesystem::create_directory(strOther));
    setenv("ORV_ROOT", strOther.c_str(), 1);
    CKey keyOther;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, keyOther), ERROR_SUCCESS);
    // Only now, with the parent on another store, is the child let go to write ChildLater.
    ASSERT_EQ(write(fdToChild.Get(), "p", 1), 1);
    ASSERT_EQ(OrvWaitChild(pid), 0);

    setenv("ORV_ROOT", Root().c_str(), 1);
    // Back on the first store, the parent's still-open handle lists all three values in the order
    // written, the child's two included.
    EXPECT_EQ(ValueNames(hShared), (std::vector<std::string>{"Parent", "Child", "ChildLater"}));
}

TEST_F(Registry, TwoProcessesWriteAThousandValuesEachAtOnce)
{
    constexpr int VALUES_PER_WRITER = 1000;
    int afdGo[2];
    ASSERT_EQ(pipe(afdGo), 0);
    // One pipe starts both writers: each child blocks on a one-byte read, and the two bytes
    // written below release both.
    CUniqueFd fdGoRead(afdGo[0]), fdGoWrite(afdGo[1]);

    // Each writer waits for the start, then writes on its own; its exit code counts the failed calls.
    auto Writer = [&](char chWriter) {
        return OrvRunChild([&, chWriter] {
            fdGoWrite.Reset();
            char ch = 0;
            if (read(fdGoRead.Get(), &ch, 1) != 1)
                return 100;
            int nFailed = 0;
            for (int i = 0; i < VALUES_PER_WRITER; ++i) {
                CKey key;
                const std::string strName = std::string(1, chWriter) + std::to_string(i);
                // Create and set are repeated on every pass, so each process opens and writes the
                // store a thousand times while the other does the same.
                nFailed += Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Stress", key) != ERROR_SUCCESS;
                nFailed += SetDword(key.Get(), strName.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS;
            }
            // Capped at 99 so the count fits an exit status and 100 keeps meaning that the start
            // signal never came.
            return nFailed < 99 ? nFailed : 99;
        });
    };
    const pid_t pidA = Writer('A');
    const pid_t pidB = Writer('B');
    ASSERT_EQ(write(fdGoWrite.Get(), "gg", 2), 2);
    EXPECT_EQ(OrvWaitChild(pidA), 0);
    EXPECT_EQ(OrvWaitChild(pidB), 0);

    CKey key;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Stress", key), ERROR_SUCCESS);
    DWORD cValues = 0;
    ASSERT_EQ(RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cValues, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The names A0 to A999 and B0 to B999 are all distinct, so 2000 values show that no write was
    // lost.
    EXPECT_EQ(cValues, 2u * VALUES_PER_WRITER);
    for (const char chWriter : {'A', 'B'}) {
        for (int i = 0; i < VALUES_PER_WRITER; ++i) {
            const std::string strName = std::string(1, chWriter) + std::to_string(i);
            DWORD dw = 0;
            DWORD cb = sizeof dw;
            ASSERT_EQ(RegQueryValueEx(key.Get(), strName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&dw), &cb),
                      ERROR_SUCCESS)
                << strName;
            // Each value holds its own index, so data stored under the wrong name would show here.
            ASSERT_EQ(dw, static_cast<DWORD>(i)) << strName;
        }
    }
}

TEST_F(Registry, ThreadsOfOneProcessWriteSideBySide)
{
    constexpr int THREADS = 4;
    constexpr int VALUES_PER_THREAD = 100;
    // One counter per thread, each written only by its own thread, so no lock is needed.
    std::vector<int> anFailed(THREADS);
    std::vector<std::thread> aThreads;
    for (int t = 0; t < THREADS; ++t) {
        aThreads.emplace_back([t, &anFailed] {
            for (int i = 0; i < VALUES_PER_THREAD; ++i) {
                CKey key;
                // Names such as 2-17 differ across threads and passes, so 4 × 100 = 400 distinct
                // values are expected at the end.
                const std::string strName = std::to_string(t) + "-" + std::to_string(i);
                anFailed[t] += Create(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Threads", key) != ERROR_SUCCESS;
                anFailed[t] += SetSz(key.Get(), strName.c_str(), strName) != ERROR_SUCCESS;
                // The read-back includes the terminator SetSz stored.
                anFailed[t] += Read(key.Get(), strName.c_str()).strData != strName + '\0';
            }
        });
    }
    for (std::thread& thread : aThreads)
        thread.join();
    EXPECT_EQ(anFailed, std::vector<int>(THREADS, 0));
    CKey key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Threads", key), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.Get()).size(), size_t{THREADS * VALUES_PER_THREAD});
}

// What another root's registry brings: the keys and values this one lacks come with their class,
// type and bytes; a value this one has stays unless the caller says it is to be replaced; a run
// with nothing left to add writes nothing; a file that holds no registry adds nothing.
TEST_F(Registry, AddMissingAddsWhatTheRegistryLacksAndKeepsWhatItHas)
{
    const std::string strOther = Root() + "other";
    ASSERT_TRUE(std::filesystem::create_directory(strOther));
    const std::string strClsid = "SOFTWARE\\Classes\\CLSID\\{6E2A9110-7D31-11D0-9C55-02A1B3C4D5E6}";
    {
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "Language", "de"), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "Guide", "/old/guide.html"), ERROR_SUCCESS);
    }
    {
        // Set for this block only, so the keys below land in the other root's store and ORV_ROOT
        // reverts when the block ends.
        const CScopedEnv root("ORV_ROOT", strOther.c_str());
        CKey key;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, SHARED_KEY, key), ERROR_SUCCESS);
        // Language here is an empty string and Guide holds a new path; MaxRate, the CLSID key and
        // the HKEY_CURRENT_USER key exist only in this store.
        ASSERT_EQ(SetSz(key.Get(), "Language", ""), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(key.Get(), "Guide", "/new/guide.html"), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), "MaxRate", 115200), ERROR_SUCCESS);
        CKey keyServer;
        char szClass[] = "Server";
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (strClsid + "\\InProcServer32").c_str(), 0, szClass, 0, KEY_WRITE,
                                 nullptr, keyServer.Out(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetSz(keyServer.Get(), nullptr, "/new/Orv0001.so"), ERROR_SUCCESS);
        CKey keyUser;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, "Control Panel\\Infrared", keyUser), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(keyUser.Get(), "IrEnabled", 1), ERROR_SUCCESS);
    }
    // Values that named the old place take the new one's.
    const OrvRegReplaceFn fnReplace = [](DWORD dwType, std::span<const BYTE> spanData) {
        return dwType == REG_SZ && std::string_view(reinterpret_cast<const char*>(spanData.data()), spanData.size())
                                       .starts_with("/old/");
    };
    const std::string strFile = strOther + "/registry.sqlite";
    // The other store is named by its file while ORV_ROOT again points at this test's root, so
    // that is where the missing entries are added.
    ASSERT_EQ(OrvRegistryAddMissing(strFile, fnReplace), ERROR_SUCCESS);

    struct Expected { HKEY hRoot; std::string strKey; const char* pszName; DWORD dwType; std::string strData; };
    const DWORD dwRate = 115200, dwOn = 1;
    // What this registry must hold afterwards; string lengths include the terminator, 3 for de and
    // 16 for each path.
    const Expected aExpected[] = {
        {HKEY_LOCAL_MACHINE, SHARED_KEY, "Language", REG_SZ, std::string("de", 3)},
        {HKEY_LOCAL_MACHINE, SHARED_KEY, "Guide", REG_SZ, std::string("/new/guide.html", 16)},
        {HKEY_LOCAL_MACHINE, SHARED_KEY, "MaxRate", REG_DWORD, std::string(reinterpret_cast<const char*>(&dwRate), 4)},
        {HKEY_LOCAL_MACHINE, strClsid + "\\InProcServer32", nullptr, REG_SZ, std::string("/new/Orv0001.so", 16)},
        {HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", REG_DWORD,
         std::string(reinterpret_cast<const char*>(&dwOn), 4)},
    };
    for (const Expected& expected : aExpected) {
        SCOPED_TRACE(expected.strKey + " " + (expected.pszName ? expected.pszName : "(default)"));
        CKey key;
        ASSERT_EQ(Open(expected.hRoot, expected.strKey.c_str(), key), ERROR_SUCCESS);
        const SRead read = Read(key.Get(), expected.pszName);
        EXPECT_EQ(read.dwType, expected.dwType);
        EXPECT_EQ(read.strData, expected.strData);
    }
    {
        CKey key;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, strClsid.c_str(), key), ERROR_SUCCESS);
        char szName[64];
        DWORD cchName = sizeof szName;
        char szClass[16];
        DWORD cchClass = sizeof szClass;
        // InProcServer32 is the CLSID key's only subkey, so index 0 returns it with the class it
        // had in the other store.
        ASSERT_EQ(RegEnumKeyEx(key.Get(), 0, szName, &cchName, nullptr, szClass, &cchClass, nullptr), ERROR_SUCCESS);
        EXPECT_STREQ(szClass, "Server");
    }

    // Everything is there: another run writes nothing into this registry's files.
    auto Files = [&] { return OrvReadFile(Root() + "registry.sqlite") + OrvReadFile(Root() + "registry.sqlite-wal"); };
    const std::string strBefore = Files();
    ASSERT_EQ(OrvRegistryAddMissing(strFile, fnReplace), ERROR_SUCCESS);
    EXPECT_TRUE(Files() == strBefore);

    OrvWriteFile(Root() + "garbage.sqlite", std::string(4096, 'x'));
    // A file of garbage is reported as ERROR_BADDB and a missing one as ERROR_FILE_NOT_FOUND, the
    // same codes the registry gives for its own store.
    EXPECT_EQ(OrvRegistryAddMissing(Root() + "garbage.sqlite", fnReplace), ERROR_BADDB);
    EXPECT_EQ(OrvRegistryAddMissing(Root() + "missing.sqlite", fnReplace), ERROR_FILE_NOT_FOUND);
}
