#include "RegistryStore.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/UniqueFd.h>

#include "PrivateFolder.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <utility>

namespace orv::platform {

namespace {

constexpr const char* STORE_FILE = "registry.sqlite";

// Long enough that a writer never gives up behind other processes' short transactions.
constexpr int BUSY_TIMEOUT_MS = 60000;
constexpr int BUSY_RETRY_MS = 5;

constexpr int SCHEMA_VERSION = 1;
constexpr const char* SCHEMA_SQL = R"(
CREATE TABLE keys (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,  -- never reused: a handle to a deleted key stays stale
    parent  INTEGER NOT NULL,                   -- 0 for a hive
    name    TEXT NOT NULL COLLATE NOCASE,
    class   TEXT NOT NULL,
    written INTEGER NOT NULL,                   -- last write, FILETIME units
    UNIQUE (parent, name));
CREATE TABLE vals (
    key  INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,          -- '' for the key's default value
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (key, name));
INSERT INTO keys (id, parent, name, class, written) VALUES
    (1, 0, 'HKEY_LOCAL_MACHINE', '', 0),
    (2, 0, 'HKEY_CURRENT_USER', '', 0);
PRAGMA user_version = 1;  -- SCHEMA_VERSION
)";

// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG FILETIME_UNIX_EPOCH = 116444736000000000ULL;

ULONGLONG FileTimeNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100 +
           FILETIME_UNIX_EPOCH;
}

DWORD Win32FromSqlite(sqlite3* pDb, int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_OK: return ERROR_SUCCESS;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_BADDB;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
        const int iErrno = pDb ? sqlite3_system_errno(pDb) : 0;
        return iErrno ? OrvWin32FromErrno(iErrno) : ERROR_GEN_FAILURE;
    }
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD ExecSql(sqlite3* pDb, const char* pszSql)
{
    return Win32FromSqlite(pDb, sqlite3_exec(pDb, pszSql, nullptr, nullptr, nullptr));
}

// Statements are prepared once per connection and kept for their next use: parsing the SQL costs
// more than running these small statements. Used only with the store's lock held; a connection's
// statements are finalized before it closes.
struct SCachedStatement {
    sqlite3_stmt* pStmt;
    bool bInUse;   // a CStatement holds it
};
using StatementCache = std::map<const char*, SCachedStatement>;   // by the SQL's address

// The cache of the store's connection, when pDb is that connection (not one being opened).
StatementCache* StatementCacheOf(sqlite3* pDb);

// One prepared statement, from the cache unless the same SQL is in use already. A failure to
// prepare or bind is kept and reported by Step.
class CStatement {
public:
    CStatement(sqlite3* pDb, const char* pszSql) : m_pDb(pDb)
    {
        StatementCache* const pCache = StatementCacheOf(pDb);
        const auto it = pCache != nullptr ? pCache->find(pszSql) : StatementCache::iterator();
        if (pCache != nullptr && it != pCache->end() && !it->second.bInUse) {
            m_pCached = &it->second;
            m_pCached->bInUse = true;
            m_pStmt = m_pCached->pStmt;
            m_rc = SQLITE_OK;
            return;
        }
        m_rc = sqlite3_prepare_v3(pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &m_pStmt, nullptr);
        if (m_rc != SQLITE_OK || pCache == nullptr || it != pCache->end())
            return;
        try {
            m_pCached = &pCache->emplace(pszSql, SCachedStatement{m_pStmt, true}).first->second;
        } catch (const std::bad_alloc&) {
            // Kept only for this use.
        }
    }
    ~CStatement()
    {
        if (m_pCached == nullptr) {
            sqlite3_finalize(m_pStmt);
            return;
        }
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
        m_pCached->bInUse = false;
    }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    CStatement& Bind(int iParam, int64_t i)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_int64(m_pStmt, iParam, i);
        return *this;
    }
    // Never binds NULL: an empty name is the text ''.
    CStatement& Bind(int iParam, std::string_view sv)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_text64(m_pStmt, iParam, sv.empty() ? "" : sv.data(), sv.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
        return *this;
    }
    CStatement& Bind(int iParam, std::span<const BYTE> span)
    {
        if (m_rc != SQLITE_OK)
            return *this;
        m_rc = span.empty() ? sqlite3_bind_zeroblob(m_pStmt, iParam, 0)
                            : sqlite3_bind_blob64(m_pStmt, iParam, span.data(), span.size(), SQLITE_STATIC);
        return *this;
    }

    // 0 and whether a row came, or the error.
    [[nodiscard]] DWORD Step(bool& out_bRow)
    {
        if (m_rc == SQLITE_OK) {
            const int rc = sqlite3_step(m_pStmt);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
                out_bRow = rc == SQLITE_ROW;
                return ERROR_SUCCESS;
            }
            m_rc = rc;
        }
        return Win32FromSqlite(m_pDb, m_rc);
    }
    // A statement that returns no rows.
    [[nodiscard]] DWORD Run()
    {
        bool bRow = false;
        return Step(bRow);
    }

    int64_t Int(int iColumn) const { return sqlite3_column_int64(m_pStmt, iColumn); }
    DWORD Dword(int iColumn) const { return static_cast<DWORD>(Int(iColumn)); }
    std::string Text(int iColumn) const
    {
        const auto* psz = reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, iColumn));
        return psz ? std::string(psz, static_cast<size_t>(sqlite3_column_bytes(m_pStmt, iColumn))) : std::string();
    }
    std::vector<BYTE> Blob(int iColumn) const
    {
        const auto* pby = static_cast<const BYTE*>(sqlite3_column_blob(m_pStmt, iColumn));
        return pby ? std::vector<BYTE>(pby, pby + sqlite3_column_bytes(m_pStmt, iColumn)) : std::vector<BYTE>();
    }

private:
    sqlite3* m_pDb;
    sqlite3_stmt* m_pStmt = nullptr;
    SCachedStatement* m_pCached = nullptr;   // the cache's entry, when m_pStmt is kept there
    int m_rc;   // first failure of prepare or bind, else of step
};

// The file: $ORV_ROOT/registry.sqlite, else ${XDG_CONFIG_HOME:-~/.config}/orvane/registry.sqlite.
DWORD StoreFile(std::string& out_strPath)
{
    const std::string strRoot = OrvRootFolder();
    if (!strRoot.empty()) {
        out_strPath = strRoot + (strRoot.back() == '/' ? "" : "/") + STORE_FILE;
        return ERROR_SUCCESS;
    }
    std::string strConfig;
    if (const char* psz = std::getenv("XDG_CONFIG_HOME"); psz && *psz)
        strConfig = psz;
    else if (const char* pszHome = std::getenv("HOME"); pszHome && *pszHome)
        strConfig = std::string(pszHome) + "/.config";
    else
        return ERROR_PATH_NOT_FOUND;
    if (mkdir(strConfig.c_str(), 0700) != 0 && errno != EEXIST)
        return OrvWin32FromErrno(errno);
    const std::string strFolder = strConfig + "/orvane/";
    if (const DWORD dwError = OrvEnsurePrivateFolder(strFolder))
        return dwError;
    out_strPath = strFolder + STORE_FILE;
    return ERROR_SUCCESS;
}

// Whether the file is there already as it should be: a plain file of the user's that only the user
// may use. Anything else (missing, a link, looser modes) is for the callers to look at closely.
bool IsPrivateFile(const std::string& strPath)
{
    struct stat st{};
    return lstat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Creates the missing file 0600 whatever the umask; a file that is there is left as it is.
DWORD CreateStoreFile(const std::string& strPath)
{
    const CUniqueFd fd(open(strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return errno == EEXIST ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
    return fchmod(fd.Get(), 0600) == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
}

// Takes group's and others' rights from a file of the user's; a missing file is fine, a link
// through which it would be reached is refused.
DWORD MakeFilePrivate(const std::string& strPath)
{
    const CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0)
        return OrvWin32FromErrno(errno);
    if (st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        fchmod(fd.Get(), st.st_mode & S_IRWXU) != 0)
        return OrvWin32FromErrno(errno);
    return ERROR_SUCCESS;
}

// The store's files are the user's alone. A missing file is created 0600, and SQLite gives the
// journal files it creates the file's mode; but a file of the user's that group or others may
// use, the journal files left from an earlier run included, is tightened before SQLite opens it.
// Files that are private already, as they nearly always are, cost one look each.
DWORD MakeStoreFilesPrivate(const std::string& strPath)
{
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        const std::string strFile = strPath + pszSuffix;
        if (IsPrivateFile(strFile))
            continue;
        if (*pszSuffix == '\0') {
            if (const DWORD dwError = CreateStoreFile(strFile))
                return dwError;
        }
        if (const DWORD dwError = MakeFilePrivate(strFile))
            return dwError;
    }
    return ERROR_SUCCESS;
}

DWORD UserVersion(sqlite3* pDb, int& out_iVersion)
{
    CStatement st(pDb, "PRAGMA user_version");
    bool bRow = false;
    if (const DWORD dwError = st.Step(bRow))
        return dwError;
    out_iVersion = bRow ? static_cast<int>(st.Int(0)) : 0;
    return ERROR_SUCCESS;
}

// Turning the file to write-ahead logging needs it to itself, and SQLite does not wait for that
// through the busy handler (waiting could deadlock there): retry within the same time limit.
DWORD UseWriteAheadLog(sqlite3* pDb)
{
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
    for (;;) {
        const int rc = sqlite3_exec(pDb, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= tDeadline)
            return Win32FromSqlite(pDb, rc);
        sqlite3_sleep(BUSY_RETRY_MS);
    }
}

// Creates the tables once; another process doing the same at the same time waits for the lock.
DWORD EnsureSchema(sqlite3* pDb)
{
    int iVersion = 0;
    if (const DWORD dwError = UserVersion(pDb, iVersion))
        return dwError;
    if (iVersion == SCHEMA_VERSION)
        return ERROR_SUCCESS;
    if (const DWORD dwError = ExecSql(pDb, "BEGIN IMMEDIATE"))
        return dwError;
    DWORD dwError = UserVersion(pDb, iVersion);
    if (dwError == ERROR_SUCCESS && iVersion == 0)
        dwError = ExecSql(pDb, SCHEMA_SQL);
    if (dwError == ERROR_SUCCESS)
        dwError = ExecSql(pDb, "COMMIT");
    if (dwError != ERROR_SUCCESS)
        sqlite3_exec(pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return dwError;
}

// The write-ahead log and its index stay when the last connection closes, emptied, rather than
// being deleted and made again by the next process: a program that only reads its settings then
// creates and removes no files. The last connection still copies the log into the file and empties
// it, so the file alone holds every setting between runs.
DWORD KeepWriteAheadLogFiles(sqlite3* pDb)
{
    int iPersist = 1;
    if (const DWORD dwError = Win32FromSqlite(pDb, sqlite3_file_control(pDb, "main", SQLITE_FCNTL_PERSIST_WAL, &iPersist)))
        return dwError;
    return ExecSql(pDb, "PRAGMA journal_size_limit = 0");
}

DWORD OpenStore(const std::string& strPath, sqlite3*& out_pDb)
{
    if (const DWORD dwError = MakeStoreFilesPrivate(strPath))
        return dwError;
    sqlite3* pDb = nullptr;
    const int rc = sqlite3_open_v2(strPath.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    DWORD dwError = Win32FromSqlite(pDb, rc);
    if (dwError == ERROR_SUCCESS)
        dwError = Win32FromSqlite(pDb, sqlite3_busy_timeout(pDb, BUSY_TIMEOUT_MS));
    // Readers never wait for a writer; a commit needs no sync of the file (the log keeps it whole).
    if (dwError == ERROR_SUCCESS)
        dwError = UseWriteAheadLog(pDb);
    if (dwError == ERROR_SUCCESS)
        dwError = KeepWriteAheadLogFiles(pDb);
    if (dwError == ERROR_SUCCESS)
        dwError = ExecSql(pDb, "PRAGMA synchronous = NORMAL");
    if (dwError == ERROR_SUCCESS)
        dwError = EnsureSchema(pDb);
    if (dwError != ERROR_SUCCESS) {
        sqlite3_close_v2(pDb);
        return dwError;
    }
    out_pDb = pDb;
    return ERROR_SUCCESS;
}

// The process's connection (one per module that carries the layer), opened on first use and again
// whenever ORV_ROOT names another file. A child of fork must not use its parent's connection: the
// fork handlers make sure the connection is idle at the fork, and the child opens its own.
class CStore {
public:
    CStore()
    {
        // No page cache memory made ready in advance (20 pages, each written to set it up, at
        // every start): the few pages a process reads come one by one. Refused, harmlessly,
        // when something else in the process has started SQLite already.
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
    }
    ~CStore() { Close(); }
    CStore(const CStore&) = delete;
    CStore& operator=(const CStore&) = delete;

    std::mutex m_mutex;   // guards the members below and every use of m_pDb

    // m_mutex held.
    [[nodiscard]] DWORD Connect()
    {
        std::string strPath;
        if (const DWORD dwError = StoreFile(strPath))
            return dwError;
        if (m_pDb && !m_bInherited && strPath == m_strPath)
            return ERROR_SUCCESS;
        Close();
        if (const DWORD dwError = OpenStore(strPath, m_pDb))
            return dwError;
        m_strPath = std::move(strPath);
        return ERROR_SUCCESS;
    }

    sqlite3* Db() const { return m_pDb; }

private:
    void Close()
    {
        for (const auto& [key, cached] : m_statements)
            sqlite3_finalize(cached.pStmt);
        m_statements.clear();
        sqlite3_close_v2(m_pDb);
        m_pDb = nullptr;
        m_strPath.clear();
        m_bInherited = false;
    }

    friend StatementCache* StatementCacheOf(sqlite3* pDb);

    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    sqlite3* m_pDb = nullptr;   // m_mutex
    std::string m_strPath;      // m_mutex; the file m_pDb is open on
    StatementCache m_statements;   // m_mutex; m_pDb's
    bool m_bInherited = false;  // m_mutex; m_pDb was opened by the parent of a fork
};

CStore& TheStore()
{
    static CStore s_store;
    return s_store;
}

StatementCache* StatementCacheOf(sqlite3* pDb)
{
    CStore& store = TheStore();
    return pDb == store.m_pDb ? &store.m_statements : nullptr;
}

void CStore::BeforeFork()
{
    TheStore().m_mutex.lock();
}

void CStore::AfterForkInParent()
{
    TheStore().m_mutex.unlock();
}

void CStore::AfterForkInChild()
{
    CStore& store = TheStore();
    store.m_bInherited = store.m_pDb != nullptr;
    store.m_mutex.unlock();
}

} // namespace

CRegistryTxn::~CRegistryTxn()
{
    if (m_bActive)
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

DWORD CRegistryTxn::Begin(ERegTxn eTxn)
{
    assert(!m_bActive);
    CStore& store = TheStore();
    std::unique_lock lock(store.m_mutex);
    if (const DWORD dwError = store.Connect())
        return dwError;
    if (const DWORD dwError = CStatement(store.Db(), eTxn == ERegTxn::Write ? "BEGIN IMMEDIATE" : "BEGIN").Run())
        return dwError;
    m_lock = std::move(lock);
    m_pDb = store.Db();
    m_bActive = true;
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::Commit()
{
    assert(m_bActive);
    if (const DWORD dwError = CStatement(m_pDb, "COMMIT").Run())
        return dwError;
    m_bActive = false;
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::CheckKey(RegKeyId idKey)
{
    CStatement st(m_pDb, "SELECT 1 FROM keys WHERE id = ?1");
    bool bRow = false;
    if (const DWORD dwError = st.Bind(1, idKey).Step(bRow))
        return dwError;
    return bRow ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

DWORD CRegistryTxn::FindSubKey(RegKeyId idParent, std::string_view svName, RegKeyId& out_idKey)
{
    CStatement st(m_pDb, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    bool bRow = false;
    if (const DWORD dwError = st.Bind(1, idParent).Bind(2, svName).Step(bRow))
        return dwError;
    if (!bRow)
        return ERROR_FILE_NOT_FOUND;
    out_idKey = st.Int(0);
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::CreateSubKey(RegKeyId idParent, std::string_view svName, std::string_view svClass,
                                 RegKeyId& out_idKey)
{
    CStatement st(m_pDb, "INSERT INTO keys (parent, name, class, written) VALUES (?1, ?2, ?3, ?4)");
    const auto llNow = static_cast<int64_t>(FileTimeNow());
    if (const DWORD dwError = st.Bind(1, idParent).Bind(2, svName).Bind(3, svClass).Bind(4, llNow).Run())
        return dwError;
    out_idKey = sqlite3_last_insert_rowid(m_pDb);
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::DeleteKey(RegKeyId idKey)
{
    if (const DWORD dwError = CStatement(m_pDb, "DELETE FROM vals WHERE key = ?1").Bind(1, idKey).Run())
        return dwError;
    return CStatement(m_pDb, "DELETE FROM keys WHERE id = ?1").Bind(1, idKey).Run();
}

DWORD CRegistryTxn::QueryKeyInfo(RegKeyId idKey, SRegKeyInfo& out_info)
{
    CStatement stKey(m_pDb, "SELECT class, written FROM keys WHERE id = ?1");
    CStatement stSubKeys(m_pDb, "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0),"
                                " ifnull(max(length(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?1");
    CStatement stValues(m_pDb, "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0),"
                               " ifnull(max(length(data)), 0) FROM vals WHERE key = ?1");
    bool bKey = false, bSubKeys = false, bValues = false;
    if (const DWORD dwError = stKey.Bind(1, idKey).Step(bKey))
        return dwError;
    if (!bKey)
        return ERROR_KEY_DELETED;
    if (const DWORD dwError = stSubKeys.Bind(1, idKey).Step(bSubKeys))
        return dwError;
    if (const DWORD dwError = stValues.Bind(1, idKey).Step(bValues))
        return dwError;
    assert(bSubKeys && bValues);   // aggregates always give one row
    out_info = SRegKeyInfo{
        .strClass = stKey.Text(0),
        .cSubKeys = stSubKeys.Dword(0),
        .cchMaxSubKeyName = stSubKeys.Dword(1),
        .cchMaxClass = stSubKeys.Dword(2),
        .cValues = stValues.Dword(0),
        .cchMaxValueName = stValues.Dword(1),
        .cbMaxValue = stValues.Dword(2),
        .ullWritten = static_cast<ULONGLONG>(stKey.Int(1)),
    };
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::SubKeyAt(RegKeyId idKey, DWORD dwIndex, SRegSubKey& out_subKey)
{
    CStatement st(m_pDb, "SELECT name, class, written FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    bool bRow = false;
    if (const DWORD dwError = st.Bind(1, idKey).Bind(2, int64_t{dwIndex}).Step(bRow))
        return dwError;
    if (!bRow)
        return ERROR_NO_MORE_ITEMS;
    out_subKey = SRegSubKey{st.Text(0), st.Text(1), static_cast<ULONGLONG>(st.Int(2))};
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::GetValue(RegKeyId idKey, std::string_view svName, SRegValue& out_value)
{
    CStatement st(m_pDb, "SELECT name, type, data FROM vals WHERE key = ?1 AND name = ?2");
    bool bRow = false;
    if (const DWORD dwError = st.Bind(1, idKey).Bind(2, svName).Step(bRow))
        return dwError;
    if (!bRow)
        return ERROR_FILE_NOT_FOUND;
    out_value = SRegValue{st.Text(0), st.Dword(1), st.Blob(2)};
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::ValueAt(RegKeyId idKey, DWORD dwIndex, SRegValue& out_value)
{
    CStatement st(m_pDb, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    bool bRow = false;
    if (const DWORD dwError = st.Bind(1, idKey).Bind(2, int64_t{dwIndex}).Step(bRow))
        return dwError;
    if (!bRow)
        return ERROR_NO_MORE_ITEMS;
    out_value = SRegValue{st.Text(0), st.Dword(1), st.Blob(2)};
    return ERROR_SUCCESS;
}

DWORD CRegistryTxn::SetValue(RegKeyId idKey, std::string_view svName, DWORD dwType, std::span<const BYTE> spanData)
{
    CStatement st(m_pDb, "INSERT INTO vals (key, name, type, data) VALUES (?1, ?2, ?3, ?4)"
                         " ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (const DWORD dwError = st.Bind(1, idKey).Bind(2, svName).Bind(3, int64_t{dwType}).Bind(4, spanData).Run())
        return dwError;
    return Touch(idKey);
}

DWORD CRegistryTxn::DeleteValue(RegKeyId idKey, std::string_view svName)
{
    CStatement st(m_pDb, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    if (const DWORD dwError = st.Bind(1, idKey).Bind(2, svName).Run())
        return dwError;
    if (sqlite3_changes(m_pDb) == 0)
        return ERROR_FILE_NOT_FOUND;
    return Touch(idKey);
}

DWORD CRegistryTxn::Touch(RegKeyId idKey)
{
    CStatement st(m_pDb, "UPDATE keys SET written = ?2 WHERE id = ?1");
    return st.Bind(1, idKey).Bind(2, static_cast<int64_t>(FileTimeNow())).Run();
}

namespace {

// Closes a connection of its own on every path.
struct SDbCloser {
    void operator()(sqlite3* pDb) const { sqlite3_close_v2(pDb); }
};

DWORD ReadFileKeys(sqlite3* pDb, std::vector<SRegFileKey>& out_aKeys)
{
    int iVersion = 0;
    if (const DWORD dwError = UserVersion(pDb, iVersion))
        return dwError;
    if (iVersion != SCHEMA_VERSION)
        return ERROR_BADDB;
    std::vector<SRegFileKey> aKeys;
    std::map<RegKeyId, size_t> mapIndex;   // a key's row number to its place in aKeys
    // A key's row is always written after its parent's, and row numbers only grow.
    CStatement stKeys(pDb, "SELECT id, parent, name, class FROM keys ORDER BY id");
    for (;;) {
        bool bRow = false;
        if (const DWORD dwError = stKeys.Step(bRow))
            return dwError;
        if (!bRow)
            break;
        mapIndex[stKeys.Int(0)] = aKeys.size();
        aKeys.push_back(SRegFileKey{stKeys.Int(0), stKeys.Int(1), stKeys.Text(2), stKeys.Text(3), {}});
    }
    CStatement stValues(pDb, "SELECT key, name, type, data FROM vals ORDER BY rowid");
    for (;;) {
        bool bRow = false;
        if (const DWORD dwError = stValues.Step(bRow))
            return dwError;
        if (!bRow)
            break;
        const auto it = mapIndex.find(stValues.Int(0));
        if (it == mapIndex.end())
            return ERROR_BADDB;
        aKeys[it->second].aValues.push_back(SRegValue{stValues.Text(1), stValues.Dword(2), stValues.Blob(3)});
    }
    out_aKeys = std::move(aKeys);
    return ERROR_SUCCESS;
}

} // namespace

DWORD RegistryFileKeys(const std::string& strPath, std::vector<SRegFileKey>& out_aKeys)
{
    sqlite3* pOpened = nullptr;
    const int rc = sqlite3_open_v2(strPath.c_str(), &pOpened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    const std::unique_ptr<sqlite3, SDbCloser> pDb(pOpened);
    if (const DWORD dwError = Win32FromSqlite(pDb.get(), rc))
        return dwError;
    if (const DWORD dwError = Win32FromSqlite(pDb.get(), sqlite3_busy_timeout(pDb.get(), BUSY_TIMEOUT_MS)))
        return dwError;
    // The statements' cache belongs to the store's connection: telling the two apart reads it.
    const std::lock_guard lock(TheStore().m_mutex);
    return ReadFileKeys(pDb.get(), out_aKeys);
}

} // namespace orv::platform
