// The store under faults: one held by another process, one damaged or emptied, and a
// process that may not make a machine's tables. Each is told as what it is, never taken
// for an empty machine, and a wait for another process is said and bounded.
#include <functional>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "held_store.h"
#include "platform/machine.h"
#include "platform/store.h"
#include "temp_machine.h"

namespace fs = std::filesystem;
namespace store = platform::store;
using testing_support::MachineTest;

namespace {

// Puts platform::store into faults and checks what Check, Open and Identity report. The faults are
// a damaged, emptied or foreign database file, an empty file when making is forbidden, a log
// garbled after a child process, a store held by another process, and a store without its identity
// table. The store's settings are global and each test changes them, so TearDown restores them:
// may-create on, read-only off and the default busy wait, then closes the store. kShortWait bounds
// the waits in the held-store steps, so a writer gives up quickly.
constexpr std::chrono::milliseconds kShortWait{1500};

class StoreFaultsTest : public MachineTest {
protected:
    void TearDown() override {
        store::SetMayCreate(true);
        store::SetReadOnly(false);
        store::SetBusyWait(store::kDefaultBusyWait);
        store::Close();
    }
    // A sound store whose pages are all in the database file itself (no write-ahead log).
    void MakeSettledStore() {
        ASSERT_TRUE(store::Open());
        store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('a monitor')"); });
        store::Close();  // the last connection: the log is folded into the file and removed
        ASSERT_FALSE(fs::exists(machine.root() / "machine.db-wal"));
    }
    // Reads the whole file as bytes, so a refused store can be compared with itself before and
    // after.
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// health is what Check must report after apply has run on a settled store.
struct Damage {
    const char* name;
    void (*apply)(const fs::path& database);
    store::Health health;
};

// Cutting, overwriting and clearing the version mark count as Damaged; only a zero-length file
// counts as Empty.
const Damage kDamages[] = {
    {"cut in half", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); }, store::Health::Damaged},
    {"overwritten",
     [](const fs::path& db) {
         const std::string garbage(fs::file_size(db), '\x5a');
         std::ofstream(db, std::ios::binary) << garbage;
     },
     store::Health::Damaged},
    {"emptied", [](const fs::path& db) { fs::resize_file(db, 0); }, store::Health::Empty},
    // Tables without the machine's version mark, as another program's database has.
    {"another program's database",
     [](const fs::path& db) {
         std::fstream f(db, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(60);  // the header's user version
         f.write("\0\0\0\0", 4);
     },
     store::Health::Damaged},
};

TEST_F(StoreFaultsTest, ADamagedOrEmptiedStoreIsToldAsSuchAndNeverMadeAnew) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        // Each damage starts from no store at all: the connection is closed, making is allowed,
        // and the database is removed along with its log and shared-memory files.
        store::Close();
        store::SetMayCreate(true);
        for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"})
            fs::remove(machine.root() / file);
        MakeSettledStore();
        const fs::path database = store::DatabasePath();
        damage.apply(database);
        const std::string before = Bytes(database);
        // Making is forbidden before the check, so Check cannot replace the damaged file with a
        // new store.
        store::SetMayCreate(false);
        std::string problem = "(sentinel)";
        EXPECT_EQ(store::Check(&problem), damage.health);
        // Whatever the damage, the report names the database's path.
        EXPECT_NE(problem.find(database.string()), std::string::npos) << problem;
        store::Close();
        EXPECT_EQ(Bytes(database), before) << "a store that cannot be used is left as it was";
    }
}

TEST_F(StoreFaultsTest, AStoreWithoutTablesIsMadeOnlyByAProcessThatMayMakeIt) {
    const fs::path database = store::DatabasePath();
    fs::create_directories(database.parent_path());
    std::ofstream(database).close();  // empty, as a store whose log was lost is
    store::SetMayCreate(false);
    std::string error = "(sentinel)";
    EXPECT_FALSE(store::Open(&error));
    EXPECT_NE(error.find("none of the machine's tables"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(database), 0u);
    // Once making is allowed, the same empty file is given its tables and checks as Sound.
    store::SetMayCreate(true);
    error = "(sentinel)";
    EXPECT_TRUE(store::Open(&error)) << error;
    EXPECT_EQ(store::Check(), store::Health::Sound);
}

TEST_F(StoreFaultsTest, AGarbledLogOverAnUnsettledStoreIsNoMachineAndIsKept) {
    // The store's pages still in its log, as a process that ends without closing it leaves them.
    ASSERT_EQ(testing_support::ExitCodeOfChild([] {
                  store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('a monitor')"); });
                  return 0;
              }),
              0);
    const fs::path log = machine.root() / "machine.db-wal";
    // A log larger than the database shows that the written pages are still in the log.
    ASSERT_GT(fs::file_size(log), fs::file_size(store::DatabasePath()));
    // 4096 bytes overwrite the start of the log in place without shortening it, and the
    // shared-memory file is removed as well.
    std::fstream(log, std::ios::binary | std::ios::in | std::ios::out) << std::string(4096, '\x33');
    fs::remove(machine.root() / "machine.db-shm");
    const std::string garbled = Bytes(log);
    store::SetMayCreate(false);
    std::string problem = "(sentinel)";
    // With the log unreadable, the database file holds no tables, so the store counts as Empty
    // rather than Damaged.
    EXPECT_EQ(store::Check(&problem), store::Health::Empty) << problem;
    EXPECT_NE(problem.find("none of the machine's tables"), std::string::npos) << problem;
    store::Close();
    EXPECT_EQ(Bytes(log), garbled) << "the log is kept for whoever mends the store";
}

TEST_F(StoreFaultsTest, AStoreHeldByAnotherProcessIsReadAtOnceAndWaitedForWithAWordAndABound) {
    ASSERT_TRUE(store::Open());
    const fs::path database = store::DatabasePath();
    struct Step {
        const char* name;
        int (*run)(const fs::path& database);
    };
    // These are static so the captureless step functions and notice callback can reach them; each
    // step starts with notices at 0.
    static int notices = 0;
    static fs::path noticed;
    const Step steps[] = {
        {"a read goes on", [](const fs::path&) {
             int64_t count = -1;
             store::Read([&](store::Session& s) { count = store::AsInt(s.QueryOne("SELECT COUNT(*) FROM monitors")->at(0)); });
             return count == 0 && notices == 0 ? 0 : 1;
         }},
        {"a reader's write fails at once", [](const fs::path&) {
             store::SetReadOnly(true);
             try {
                 store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('x')"); });
                 return 1;
             } catch (const store::StoreError& e) {
                 return (e.code() & 0xFF) == 5 && notices == 0 ? 0 : 2;
             }
         }},
        {"a writer waits, says so once, and gives up", [](const fs::path& db) {
             std::string problem = "(sentinel)";
             // Passing true asks for writing. With the store held, the check waits up to
             // kShortWait, calls the notice once with the database path, and reports Held with a
             // message naming that path and "gave up".
             const store::Health health = store::Check(&problem, true);
             if (health != store::Health::Held) return 1;
             if (problem.find(db.string()) == std::string::npos || problem.find("gave up") == std::string::npos) return 2;
             return notices == 1 && noticed == db ? 0 : 3;
         }},
        {"a sound store checked for reading", [](const fs::path&) {
             // Checking for reading does not need the hold to end, so the held store is Sound.
             return store::Check(nullptr, false) == store::Health::Sound ? 0 : 1;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(testing_support::WhileStoreHeld([&] {
                      notices = 0;
                      // Read-only mode and the busy wait are reset for each step, because the
                      // second step turns read-only on.
                      store::SetReadOnly(false);
                      store::SetBusyWait(kShortWait, [](const fs::path& file) {
                          ++notices;
                          noticed = file;
                      });
                      return step.run(database);
                  }),
                  0);
    }
}

TEST_F(StoreFaultsTest, EveryStoreHasItsOwnIdentityAndAnEarlierStoreGainsOne) {
    const std::string first = store::Identity();
    EXPECT_EQ(first.size(), 32u) << first;
    store::Close();
    // Closing does not change the identity, because it is read back from the store.
    EXPECT_EQ(store::Identity(), first) << "kept with the store";
    {
        testing_support::TempMachine other;  // becomes the current machine
        EXPECT_NE(store::Identity(), first);
    }
    // The temporary machine has gone out of scope, so this test's machine is made current again.
    platform::SetMachineRoot(machine.root());
    // Dropping the identity table and setting user_version to 3 makes the store look like one made
    // before the identity existed.
    store::Write([](store::Session& s) {
        s.Execute("DROP TABLE store_identity");
        s.Execute("PRAGMA user_version = 3");
    });
    store::Close();
    // After reopening, the store has a 32-character identity again and its schema is at
    // kSchemaVersion.
    EXPECT_EQ(store::Identity().size(), 32u);
    EXPECT_EQ(store::SchemaVersion(), store::kSchemaVersion);
}

}  // namespace
