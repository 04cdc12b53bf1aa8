// The machine store: one SQLite database per machine (<machine root>/machine.db) that
// holds the spooler's printers, drivers, printer data, jobs, forms, ports, monitors and
// driver packages, the registry, the devices with their hardware ids, and the accounts.
// Every process of the machine opens it, so that all of them see one consistent state.
//
// The database runs in WAL mode, so that readers never wait on a writer; a writer waits for
// another process's transaction for a bounded time (SetBusyWait). The schema is created on first open
// and carries a version (PRAGMA user_version). Each process holds one connection, shared
// by its threads under a lock, and reopened when the process switches machines (tests) or
// in the child of a fork. SQLite keeps per-process lock bookkeeping that a fork copies, so a
// process that forks without exec should Close() the store first (the parent reopens it on
// next use). Write transactions start IMMEDIATE and are retried when the database stays
// busy, so that writers in several processes never lose an update.
//
// Names that Windows compares without regard to case are stored COLLATE NOCASE.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::store {

// How long a transaction waits for a store another process holds unless the process
// chooses (SetBusyWait).
inline constexpr std::chrono::milliseconds kDefaultBusyWait{1000 * 1000};

// Schema version written into new stores; stores of an earlier version are brought up to
// it when opened.
inline constexpr int kSchemaVersion = 4;

using Blob = std::vector<uint8_t>;
// One column value: NULL, integer, real, UTF-8 text or bytes.
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;
using Row = std::vector<Value>;

// Thrown by the store functions on an SQLite failure (other than a busy database, which is
// retried). The spooler and the registry catch it at their entry points.
class StoreError : public std::runtime_error {
public:
    StoreError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Convenience accessors of a column value (a NULL gives 0, "" or an empty blob).
int64_t AsInt(const Value& v);
std::string AsText(const Value& v);
Blob AsBlob(const Value& v);
bool IsNull(const Value& v);

// Lists kept in one text column, one item a line (empty items are dropped).
std::string JoinList(const std::vector<std::string>& items);
std::vector<std::string> SplitList(const std::string& text);

// The session of one transaction (or of one single statement outside a transaction). It
// holds the process's connection lock while it lives.
class Session {
public:
    // Runs a statement; answers the number of rows changed.
    int64_t Execute(std::string_view sql, const std::vector<Value>& params = {});
    // Runs a query and answers every row.
    std::vector<Row> Query(std::string_view sql, const std::vector<Value>& params = {});
    // The first row, if any.
    std::optional<Row> QueryOne(std::string_view sql, const std::vector<Value>& params = {});
    int64_t LastInsertId();

private:
    friend struct SessionAccess;
    explicit Session(void* db) : db_(db) {}
    void* db_;
};

// Runs `work` inside one write transaction (BEGIN IMMEDIATE ... COMMIT). When the database
// stays busy the whole transaction is retried, so `work` must only touch the session and
// its own locals. An exception from `work` rolls the transaction back and passes on.
void Write(const std::function<void(Session&)>& work);
// Runs `work` inside one read transaction: it sees one consistent snapshot.
void Read(const std::function<void(Session&)>& work);

// Path of this machine's database file (it need not exist yet).
std::filesystem::path DatabasePath();
// Opens (creating when needed) the current machine's store; false when it cannot be
// opened, with the reason in `error`.
bool Open(std::string* error = nullptr);
// Whether opening a store that holds no table makes the machine's tables in it (the
// default) or fails with a StoreError of code SQLITE_EMPTY. A program that must never make
// a machine silently over a lost one (all but the one that makes machines) says no.
void SetMayCreate(bool may);
// A process that only reads the machine: its write transactions (a tidying a read may do)
// never wait for a store another process holds; they fail at once with a StoreError of code
// SQLITE_BUSY. Its reads never wait in any case: the store runs in WAL mode.
void SetReadOnly(bool readOnly);
// How long a transaction waits for a store that another process holds before it fails with
// a StoreError of code SQLITE_BUSY naming the store, and what is called, once a transaction,
// when it has waited about a second (the store's file is given). The default waits long
// and calls nothing.
void SetBusyWait(std::chrono::milliseconds bound, std::function<void(const std::filesystem::path&)> notice = {});

// What a check of the current machine's store found.
enum class Health {
    Sound,     // readable, with the machine's tables
    Empty,     // no table at all, and the process may not make them (SetMayCreate)
    Held,      // another process holds it beyond the wait allowed (SetBusyWait)
    Damaged,   // not a database, damaged pages, or other tables than the machine's
    Unusable,  // cannot be opened for another reason (permissions, a newer schema ...)
};
// Opens the current machine's store and checks it: every page readable and every table of
// the machine there. `forWriting` also waits, as a write does, until no other process holds
// it. Anything but Sound comes with a sentence naming the store in `problem`.
Health Check(std::string* problem = nullptr, bool forWriting = false);
// True when the machine folder holds a store.
bool Exists();
// The schema version of the open store.
int SchemaVersion();
// The open store's identity: made at random with the store, so that records kept outside
// it (a job number in a file) tell its jobs from those of a store made before it.
std::string Identity();
// Closes this process's connection (it reopens on next use).
void Close();

// A number that changes whenever any process commits a write transaction on the open
// store: a reader that remembers it beside what it read may skip reading again while it
// stays the same. 0 when unknown (no open store, or no shared counter): read again.
uint64_t ChangeCount();

// ---- Machine administration that has no Windows call of its own ----

// Registers a port. `folder` is the Windows path that receives the port's jobs; empty
// means the default C:\Ports\<name>\. Existing ports keep their folder unless one is given.
void AddPort(const std::string& name, const std::string& folder = {});
// The folder (Windows path) of a port, or nothing for an unknown port.
std::optional<std::string> PortFolder(const std::string& name);

// A driver package: the INF file's path in the driver store and the drivers it provides.
void AddDriverPackage(const std::string& infPath, const std::vector<std::string>& driverNames);

// Devices with hardware ids (the first id is the device's main one).
struct Device {
    std::string instanceId;
    std::vector<std::string> hardwareIds;
    std::string interfaceClass;  // e.g. "{A5DCBF10-6530-11D2-901F-00C04FB951ED}"
    bool present = true;
    std::string setupClassName;  // e.g. "USB"
    std::string setupClassGuid;  // e.g. "{36FC9E60-C465-11CF-8056-444553540000}"
    std::string description;     // e.g. "USB Printing Support"
};
void AddDevice(const Device& device);
void RemoveDevice(const std::string& instanceId);
std::vector<Device> Devices();

// Accounts of the machine.
struct Account {
    std::string name;
    std::string sid;
    bool admin = false;
    std::vector<std::string> groups;
};
void PutAccount(const Account& account);
std::vector<Account> Accounts();

// The accounts logged on at the machine, in the order of their logon. Logging on an account
// already logged on keeps its place.
void SetLoggedOn(const std::string& account, bool loggedOn, int64_t since = 0);
std::vector<std::string> LoggedOnAccounts();

// A restart, shutdown or logoff that a program asked the machine for (nothing restarts).
struct ShutdownRequest {
    uint32_t flags = 0;   // EWX_*
    uint32_t reason = 0;  // SHTDN_REASON_*
    std::string account;  // who asked
    int64_t requested = 0;  // FILETIME ticks of the request
};
void RecordShutdown(const ShutdownRequest& request);
std::vector<ShutdownRequest> ShutdownRequests();

}  // namespace platform::store
