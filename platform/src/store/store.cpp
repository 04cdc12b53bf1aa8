#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "platform/machine.h"
#include "platform/trace.h"
#include "store_schema.h"

namespace fs = std::filesystem;

namespace platform::store {

struct SessionAccess {
    static Session Make(void* db) { return Session(db); }
};

namespace {

platform::trace::Channel g_storeTrace{"store"};

// A busy database inside a transaction: the whole transaction starts again.
struct BusyRetry {};

bool IsBusy(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// How long a transaction waits for a store that another process holds, unless the process
// sets its own bound (SetBusyWait), and when the process's notice is given.
constexpr std::chrono::milliseconds kNoticeAfter{1000};

// The process's choices of how it uses the store (store.h).
struct Policy {
    bool mayCreate = true;
    bool readOnly = false;
    std::chrono::milliseconds busyWait = kDefaultBusyWait;
    std::function<void(const fs::path&)> notice;
};

Policy& Chosen() {
    static auto* policy = new Policy;  // never destroyed: used during exit
    return *policy;
}

struct Connection {
    sqlite3* db = nullptr;
    fs::path path;
    pid_t pid = 0;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    int depth = 0;  // nesting of Write/Read on the owning thread
    // The machine's change counter, shared by every process that opens the store; null
    // when it could not be mapped (readers then cannot skip any read).
    std::atomic<uint64_t>* changes = nullptr;
    uint64_t serial = 0;  // which opening of a store this is, in this process
    uint64_t rootGeneration = 0;  // MachineRootGeneration() when it was opened
    // The wait of the current transaction for a store another process holds: when it began
    // (none while not waiting), whether the process was told, and whether it may wait at all
    // (a reading process's writes never wait).
    std::optional<std::chrono::steady_clock::time_point> waitingSince;
    bool told = false;
    bool mayWait = true;
};

constexpr size_t kChangesBytes = 4096;

// Maps <database>-changes, a page whose first eight bytes count the write transactions
// committed on the machine's store by any process.
std::atomic<uint64_t>* MapChangeCounter(const fs::path& database) {
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    fs::path path = database;
    path += "-changes";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    bool sized = ::fstat(fd, &st) == 0 &&
                 (static_cast<size_t>(st.st_size) >= kChangesBytes || ::ftruncate(fd, kChangesBytes) == 0);
    void* view = sized ? ::mmap(nullptr, kChangesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (view == MAP_FAILED) return nullptr;
    return static_cast<std::atomic<uint64_t>*>(view);
}

std::recursive_mutex& Lock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

Connection& Conn() {
    static auto* conn = new Connection;  // never destroyed: used during exit
    return *conn;
}

// Whether the current transaction of `c` goes on waiting for the store that another process
// holds: it gives the process's notice once after kNoticeAfter, and gives up after the
// process's bound. Waits a moment before it answers yes.
bool KeepWaiting(Connection& c, int tries) {
    const Policy& policy = Chosen();
    const auto now = std::chrono::steady_clock::now();
    if (!c.waitingSince) c.waitingSince = now;
    const auto waited = now - *c.waitingSince;
    if (!c.mayWait) return false;
    const bool givingUp = waited >= policy.busyWait;
    // Said once, after a moment, and at the latest before giving up (a bound shorter than
    // the moment, or a machine too busy to come back within it).
    if (!c.told && (waited >= kNoticeAfter || givingUp) && policy.notice) {
        c.told = true;
        policy.notice(c.path);
    }
    if (givingUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + tries % 20));
    return true;
}

int BusyHandler(void* connection, int tries) { return KeepWaiting(*static_cast<Connection*>(connection), tries) ? 1 : 0; }

[[noreturn]] void GiveUpWaiting(const Connection& c) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - c.waitingSince.value_or(std::chrono::steady_clock::now()));
    throw StoreError(SQLITE_BUSY, "store: " + c.path.string() + " is held by another process" +
                                      (c.mayWait ? "; gave up waiting after " + std::to_string(waited.count()) + " s"
                                                 : ""));
}

// Runs `attempt` until it gets through without a busy database: a BusyRetry thrown from
// it starts it again after a short pause, for as long as the transaction may wait.
template <class F>
void RetryWhileBusy(Connection& c, F&& attempt) {
    for (int tries = 0;; ++tries) {
        try {
            attempt();
            return;
        } catch (const BusyRetry&) {
            if (!KeepWaiting(c, tries)) GiveUpWaiting(c);
            PLATFORM_TRACE(g_storeTrace, "database busy, attempt %d again", tries + 2);
        }
    }
}

// The tables every machine's store holds, as its schema makes them.
std::vector<std::string> MachineTables() {
    std::vector<std::string> names;
    const std::string_view schema = kSchemaSql;
    constexpr std::string_view kCreate = "CREATE TABLE ";
    for (size_t at = schema.find(kCreate); at != std::string_view::npos; at = schema.find(kCreate, at + 1)) {
        const size_t start = at + kCreate.size();
        names.emplace_back(schema.substr(start, schema.find('(', start) - start));
    }
    return names;
}

// Whether a failure came of a disk without room: SQLite reports a full disk as SQLITE_FULL, and
// a write that a quota or a file-size limit cut short as an I/O error whose system error says so.
// A failed commit records no system error with SQLite: `lastErrno`, the errno read right after
// the failed call, tells it then.
bool DiskFull(sqlite3* db, int rc, int lastErrno) {
    if ((rc & 0xff) == SQLITE_FULL) return true;
    if ((rc & 0xff) != SQLITE_IOERR) return false;
    for (const int system : {db ? sqlite3_system_errno(db) : 0, lastErrno})
        if (system == ENOSPC || system == EDQUOT || system == EFBIG) return true;
    return false;
}

// A failure of a call on `db`, prefixed `what`; one of a full disk is told as such, with the
// folder of the store, and carries SQLITE_FULL.
[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what, int lastErrno = 0) {
    if (DiskFull(db, rc, lastErrno)) {
        const char* file = sqlite3_db_filename(db, "main");
        const fs::path folder = file && *file ? fs::path(file).parent_path() : fs::path();
        throw StoreError(SQLITE_FULL, "store: no space left on the device that holds " + folder.string());
    }
    std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    throw StoreError(rc, message);
}

// Answers the first column of a statement's first row, outside any transaction of ours
// (0 or "" for none).
template <class T>
T QueryFirst(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    T value{};
    int lastErrno = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        lastErrno = errno;
        if (rc == SQLITE_ROW) {
            if constexpr (std::is_same_v<T, std::string>) {
                if (auto* text = sqlite3_column_text(st, 0)) value = reinterpret_cast<const char*>(text);
            } else {
                value = sqlite3_column_int64(st, 0);
            }
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (IsBusy(rc)) throw BusyRetry{};
        Fail(db, rc, "store", lastErrno);
    }
    return value;
}
int64_t QueryInt(sqlite3* db, const char* sql) { return QueryFirst<int64_t>(db, sql); }
std::string QueryText(sqlite3* db, const char* sql) { return QueryFirst<std::string>(db, sql); }


// This process's id, asked of the system once and again in a forked child: the store checks
// it on every transaction.
std::atomic<pid_t> g_pid{0};
void RememberPid() { g_pid.store(::getpid(), std::memory_order_relaxed); }
pid_t ProcessId() {
    static std::once_flag once;
    std::call_once(once, [] {
        RememberPid();
        ::pthread_atfork(nullptr, nullptr, RememberPid);
    });
    return g_pid.load(std::memory_order_relaxed);
}

void CloseLocked(Connection& c) {
    if (c.changes) ::munmap(static_cast<void*>(c.changes), kChangesBytes);
    c.changes = nullptr;
    if (!c.db) return;
    if (c.pid == ProcessId()) {
        for (auto& [sql, stmt] : c.statements) sqlite3_finalize(stmt);
        sqlite3_close_v2(c.db);
    }
    // A connection inherited through fork is abandoned, never closed: closing it would
    // release locks that belong to the parent.
    c.statements.clear();
    c.db = nullptr;
    c.depth = 0;
}

void ExecPlain(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    const int lastErrno = errno;
    if (rc != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if (IsBusy(rc)) throw BusyRetry{};
        if (DiskFull(db, rc, lastErrno)) Fail(db, rc, "store", lastErrno);
        throw StoreError(rc, std::string("store: ") + message);
    }
}

// Brings the store's tables to this program's version: made in a store without any table
// when the process may make them, the migrations run on a store of an earlier version. A
// store of this version is only read, so that opening one never waits on a writer.
void CreateSchema(Connection& c, sqlite3* db) {
    const fs::path& path = c.path;
    auto check = [&](int version, int64_t tables) {
        if (version > kSchemaVersion)
            throw StoreError(SQLITE_ERROR, "store: " + path.string() + " has schema version " + std::to_string(version) +
                                               ", newer than this program's " + std::to_string(kSchemaVersion));
        if (version == 0 && tables != 0)
            throw StoreError(SQLITE_NOTADB, "store: " + path.string() + " holds other tables than the machine's");
        if (version == 0 && !Chosen().mayCreate)
            throw StoreError(SQLITE_EMPTY, "store: " + path.string() + " holds none of the machine's tables");
    };
    int version = 0;
    RetryWhileBusy(c, [&] {
        version = static_cast<int>(QueryInt(db, "PRAGMA user_version"));
        check(version, QueryInt(db, "SELECT COUNT(*) FROM sqlite_master"));
    });
    // Asked first: a store already in WAL mode is left as it is, without the lock that a
    // change of mode takes.
    RetryWhileBusy(c, [&] {
        if (QueryText(db, "PRAGMA journal_mode") != "wal") ExecPlain(db, "PRAGMA journal_mode=WAL");
        ExecPlain(db, "PRAGMA synchronous=NORMAL");
    });
    if (version == kSchemaVersion) return;
    RetryWhileBusy(c, [&] {
        ExecPlain(db, "BEGIN IMMEDIATE");
        try {
            version = static_cast<int>(QueryInt(db, "PRAGMA user_version"));
            check(version, QueryInt(db, "SELECT COUNT(*) FROM sqlite_master"));
            if (version == 0) {
                ExecPlain(db, kSchemaSql);
                ExecPlain(db, kSeedSql);
                std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
                ExecPlain(db, setVersion.c_str());
            } else if (version < kSchemaVersion) {
                for (int v = version; v < kSchemaVersion; ++v) ExecPlain(db, kMigrationSql[v - 1]);
                std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
                ExecPlain(db, setVersion.c_str());
            }
            ExecPlain(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

static_assert(std::size(kMigrationSql) == kSchemaVersion - 1, "one migration for each version after the first");

// Closes a connection to a store that could not be used, leaving its write-ahead log as it
// found it (SQLite removes the log when its last connection closes): the log may hold what
// the store lacks.
void CloseKeepingLog(sqlite3* db) {
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_close_v2(db);
}

// The connection for the current machine, opened when needed. Caller holds Lock().
Connection& Ensure() {
    Connection& c = Conn();
    const uint64_t generation = MachineRootGeneration();  // before the root is read
    fs::path path = DatabasePath();
    if (c.db && (c.pid != ProcessId() || c.path != path)) CloseLocked(c);
    if (c.db) {
        c.rootGeneration = generation;
        return c;
    }
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw StoreError(rc, "store: cannot open " + path.string() + ": " + message);
    }
    // Set before the work that may wait, which the busy handler reads.
    c.path = path;
    c.waitingSince.reset();
    c.told = false;
    c.mayWait = true;
    sqlite3_busy_handler(db, BusyHandler, &c);
    try {
        CreateSchema(c, db);
    } catch (const StoreError& e) {
        CloseKeepingLog(db);
        c.path.clear();
        const int primary = e.code() & 0xFF;
        if ((primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) &&
            std::string_view(e.what()).find(path.string()) == std::string_view::npos)
            throw StoreError(e.code(), "store: cannot read " + path.string() + ": " + sqlite3_errstr(e.code()));
        throw;
    } catch (...) {
        CloseKeepingLog(db);
        c.path.clear();
        throw;
    }
    PLATFORM_TRACE(g_storeTrace, "opened %s (process %d)", path.c_str(), static_cast<int>(ProcessId()));
    c.db = db;
    c.pid = ProcessId();
    c.changes = MapChangeCounter(path);
    c.rootGeneration = generation;
    static uint64_t openings = 0;
    c.serial = ++openings;
    return c;
}

sqlite3_stmt* Prepare(Connection& c, std::string_view sql) {
    std::string key(sql);
    auto it = c.statements.find(key);
    if (it != c.statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c.db, key.data(), static_cast<int>(key.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        if (IsBusy(rc)) throw BusyRetry{};
        Fail(c.db, rc, "store: prepare \"" + key + "\"");
    }
    c.statements.emplace(std::move(key), st);
    return st;
}

void Bind(sqlite3* db, sqlite3_stmt* st, const std::vector<Value>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        int index = static_cast<int>(i + 1);
        const Value& v = params[i];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(st, index);
        } else if (auto* n = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(st, index, *n);
        } else if (auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(st, index, *d);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else if (auto* b = std::get_if<Blob>(&v)) {
            // An empty blob stays a blob (not NULL): zero-length values are values.
            rc = sqlite3_bind_blob(st, index, b->empty() ? "" : static_cast<const void*>(b->data()),
                                   static_cast<int>(b->size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) Fail(db, rc, "store: bind");
    }
}

Value Column(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            return static_cast<int64_t>(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(st, i);
        case SQLITE_TEXT: {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
        case SQLITE_BLOB: {
            auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, i));
            int n = sqlite3_column_bytes(st, i);
            return Blob(data, data + n);
        }
        default:
            return std::monostate{};
    }
}

// Steps a bound statement to its end, collecting rows when asked.
void Run(Connection& c, sqlite3_stmt* st, std::vector<Row>* rows, bool firstOnly = false) {
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (rows) {
                int n = sqlite3_column_count(st);
                Row row;
                row.reserve(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) row.push_back(Column(st, i));
                rows->push_back(std::move(row));
                if (firstOnly) break;
            }
            continue;
        }
        if (rc == SQLITE_DONE) break;
        const int lastErrno = errno;
        sqlite3_reset(st);
        if (IsBusy(rc)) throw BusyRetry{};
        Fail(c.db, rc, std::string("store: ") + sqlite3_sql(st), lastErrno);
    }
    sqlite3_reset(st);
}

void Transact(bool write, const std::function<void(Session&)>& work) {
    std::lock_guard guard(Lock());
    Connection& c = Ensure();
    if (c.depth > 0) {
        // Nested in a transaction of this thread: run inside it.
        Session session = SessionAccess::Make(c.db);
        work(session);
        return;
    }
    c.waitingSince.reset();
    c.told = false;
    c.mayWait = !(write && Chosen().readOnly);
    RetryWhileBusy(c, [&] {
        ExecPlain(c.db, write ? "BEGIN IMMEDIATE" : "BEGIN");
        ++c.depth;
        try {
            Session session = SessionAccess::Make(c.db);
            work(session);
            ExecPlain(c.db, "COMMIT");
            --c.depth;
        } catch (...) {
            --c.depth;
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Counted after the commit: a reader that sees the new count reads the new data.
        if (write && c.changes) c.changes->fetch_add(1, std::memory_order_release);
    });
}

}  // namespace


int64_t AsInt(const Value& v) {
    if (auto* n = std::get_if<int64_t>(&v)) return *n;
    if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v)) return std::atoll(s->c_str());
    return 0;
}

std::string AsText(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    if (auto* b = std::get_if<Blob>(&v)) return std::string(b->begin(), b->end());
    return {};
}

Blob AsBlob(const Value& v) {
    if (auto* b = std::get_if<Blob>(&v)) return *b;
    if (auto* s = std::get_if<std::string>(&v)) return Blob(s->begin(), s->end());
    return {};
}

bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

std::string JoinList(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += '\n';
        out += item;
    }
    return out;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = text.find('\n', pos);
        if (next == std::string::npos) next = text.size();
        if (next > pos) out.push_back(text.substr(pos, next - pos));
        pos = next + 1;
    }
    return out;
}

int64_t Session::Execute(std::string_view sql, const std::vector<Value>& params) {
    Connection& c = Conn();
    sqlite3_stmt* st = Prepare(c, sql);
    Bind(c.db, st, params);
    Run(c, st, nullptr);
    return sqlite3_changes64(c.db);
}

std::vector<Row> Session::Query(std::string_view sql, const std::vector<Value>& params) {
    Connection& c = Conn();
    sqlite3_stmt* st = Prepare(c, sql);
    Bind(c.db, st, params);
    std::vector<Row> rows;
    Run(c, st, &rows);
    return rows;
}

std::optional<Row> Session::QueryOne(std::string_view sql, const std::vector<Value>& params) {
    Connection& c = Conn();
    sqlite3_stmt* st = Prepare(c, sql);
    Bind(c.db, st, params);
    std::vector<Row> rows;
    Run(c, st, &rows, true);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int64_t Session::LastInsertId() { return sqlite3_last_insert_rowid(Conn().db); }

void Write(const std::function<void(Session&)>& work) { Transact(true, work); }
void Read(const std::function<void(Session&)>& work) { Transact(false, work); }

fs::path DatabasePath() { return MachineRoot() / "machine.db"; }

bool Open(std::string* error) {
    try {
        std::lock_guard guard(Lock());
        Ensure();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

void SetMayCreate(bool may) {
    std::lock_guard guard(Lock());
    Chosen().mayCreate = may;
}

void SetReadOnly(bool readOnly) {
    std::lock_guard guard(Lock());
    Chosen().readOnly = readOnly;
}

void SetBusyWait(std::chrono::milliseconds bound, std::function<void(const fs::path&)> notice) {
    std::lock_guard guard(Lock());
    Chosen().busyWait = bound;
    Chosen().notice = std::move(notice);
}

Health Check(std::string* problem, bool forWriting) {
    auto say = [&](Health health, const std::string& why) {
        if (problem) *problem = why;
        return health;
    };
    try {
        std::lock_guard guard(Lock());
        Connection& c = Ensure();
        std::vector<std::string> missing = MachineTables();
        std::string damage;
        Read([&](Session& s) {
            damage.clear();
            for (auto& row : s.Query("PRAGMA quick_check")) {
                const std::string line = AsText(row.at(0));
                if (line != "ok") damage += (damage.empty() ? "" : "; ") + line;
            }
            std::erase_if(missing, [&](const std::string& name) {
                return s.QueryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name}).has_value();
            });
        });
        if (!damage.empty() || !missing.empty()) {
            int keep = 1;
            sqlite3_file_control(c.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        }
        if (!damage.empty()) return say(Health::Damaged, "store: " + c.path.string() + " is damaged: " + damage);
        if (!missing.empty())
            return say(Health::Damaged, "store: " + c.path.string() + " lacks the machine's table " + missing.front());
        // A writer learns here, before its work begins, whether another process holds the store.
        if (forWriting) Write([](Session&) {});
        return Health::Sound;
    } catch (const StoreError& e) {
        switch (e.code() & 0xFF) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED: return say(Health::Held, e.what());
            case SQLITE_EMPTY: return say(Health::Empty, e.what());
            case SQLITE_NOTADB:
            case SQLITE_CORRUPT: return say(Health::Damaged, e.what());
            default: return say(Health::Unusable, e.what());
        }
    } catch (const std::exception& e) {
        return say(Health::Unusable, e.what());
    }
}

bool Exists() {
    std::error_code ec;
    return fs::is_regular_file(DatabasePath(), ec);
}

int SchemaVersion() {
    int version = 0;
    Read([&](Session& s) { version = static_cast<int>(AsInt(s.QueryOne("PRAGMA user_version")->at(0))); });
    return version;
}

std::string Identity() {
    std::string id;
    Read([&](Session& s) {
        auto row = s.QueryOne("SELECT id FROM store_identity LIMIT 1");
        id = row ? AsText(row->at(0)) : std::string();
    });
    return id;
}

void Close() {
    std::lock_guard guard(Lock());
    CloseLocked(Conn());
}

uint64_t ChangeCount() {
    std::lock_guard guard(Lock());
    // The store of the current machine: the process may have moved to another one since
    // its last transaction.
    Connection* current = &Conn();
    if (!current->db || current->pid != ProcessId() || current->rootGeneration != MachineRootGeneration()) {
        try {
            current = &Ensure();
        } catch (const std::exception&) {
            return 0;
        }
    }
    Connection& c = *current;
    if (!c.changes) return 0;
    // The count in the low 47 bits, which opening of a store it belongs to above them (so
    // that equal counts of two machines never look alike), and the top bit set: never 0
    // for a mapped counter, so that 0 always means "unknown".
    constexpr uint64_t kCountBits = 47;
    const uint64_t count = c.changes->load(std::memory_order_acquire) & ((uint64_t{1} << kCountBits) - 1);
    return (uint64_t{1} << 63) | ((c.serial & 0xFFFF) << kCountBits) | count;
}

}  // namespace platform::store
