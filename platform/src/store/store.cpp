#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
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

constexpr int kBusyTimeoutMs = 5000;
constexpr int kMaxAttempts = 200;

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

// Runs `attempt` until it gets through without a busy database: a BusyRetry thrown from
// it starts it again after a short pause, up to kMaxAttempts times.
template <class F>
void RetryWhileBusy(F&& attempt) {
    for (int tries = 0;; ++tries) {
        try {
            attempt();
            return;
        } catch (const BusyRetry&) {
            if (tries >= kMaxAttempts) throw StoreError(SQLITE_BUSY, "store: database stays busy");
            PLATFORM_TRACE(g_storeTrace, "database busy, attempt %d again", tries + 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + tries % 10));
        }
    }
}

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
    std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    throw StoreError(rc, message);
}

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

bool IsBusy(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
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
    if (rc != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if (IsBusy(rc)) throw BusyRetry{};
        throw StoreError(rc, std::string("store: ") + message);
    }
}

void CreateSchema(sqlite3* db) {
    RetryWhileBusy([&] {
        ExecPlain(db, "BEGIN IMMEDIATE");
        try {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
            int version = 0;
            if (st && sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            if (version == 0) {
                ExecPlain(db, kSchemaSql);
                ExecPlain(db, kSeedSql);
                std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
                ExecPlain(db, setVersion.c_str());
            } else if (version < kSchemaVersion) {
                for (int v = version; v < kSchemaVersion; ++v) ExecPlain(db, kMigrationSql[v - 1]);
                std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
                ExecPlain(db, setVersion.c_str());
            } else if (version > kSchemaVersion) {
                throw StoreError(SQLITE_ERROR, "store: machine.db has schema version " + std::to_string(version) +
                                                   ", newer than this program's " + std::to_string(kSchemaVersion));
            }
            ExecPlain(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

static_assert(std::size(kMigrationSql) == kSchemaVersion - 1, "one migration for each version after the first");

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
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
        RetryWhileBusy([&] {
            ExecPlain(db, "PRAGMA journal_mode=WAL");
            ExecPlain(db, "PRAGMA synchronous=NORMAL");
        });
        CreateSchema(db);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    PLATFORM_TRACE(g_storeTrace, "opened %s (process %d)", path.c_str(), static_cast<int>(ProcessId()));
    c.db = db;
    c.path = path;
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
        sqlite3_reset(st);
        if (IsBusy(rc)) throw BusyRetry{};
        Fail(c.db, rc, std::string("store: ") + sqlite3_sql(st));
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
    RetryWhileBusy([&] {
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

bool Exists() {
    std::error_code ec;
    return fs::is_regular_file(DatabasePath(), ec);
}

int SchemaVersion() {
    int version = 0;
    Read([&](Session& s) { version = static_cast<int>(AsInt(s.QueryOne("PRAGMA user_version")->at(0))); });
    return version;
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
