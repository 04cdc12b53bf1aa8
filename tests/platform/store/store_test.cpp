/*
 * Exercises the machine-wide store. Open creates the database file under the current machine's
 * root. Write runs a callback as one transaction that is undone if the callback throws, and Read
 * runs queries. ChangeCount reports committed writes from any process. Each test runs in a
 * MachineTest, whose machine member supplies the root. TempMachine makes itself the current
 * machine while it lives, and the test then calls SetMachineRoot to return to the fixture's
 * machine. AsInt, AsText and AsBlob read cells from the Row that QueryOne yields, and the device
 * and account helpers are checked for round trips and case-insensitive keys.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "child_process.h"
#include "platform/store.h"
#include "temp_machine.h"

namespace store = platform::store;
using testing_support::MachineTest;
using testing_support::TempMachine;

namespace {

class StoreTest : public MachineTest {};

// Exists is false before the first Open. Open creates machine.db directly under the fixture
// machine's root, at the current schema version.
TEST_F(StoreTest, FirstOpenCreatesVersionedWalDatabase) {
    EXPECT_FALSE(store::Exists());
    std::string error;
    ASSERT_TRUE(store::Open(&error)) << error;
    EXPECT_TRUE(store::Exists());
    EXPECT_EQ(store::DatabasePath(), machine.root() / "machine.db");
    EXPECT_EQ(store::SchemaVersion(), store::kSchemaVersion);
    std::string mode;
    // QueryOne's result is dereferenced, so the query must yield a row. at(0) takes its first
    // column, and the journal mode comes back as lower-case text.
    store::Read([&](store::Session& s) { mode = store::AsText(s.QueryOne("PRAGMA journal_mode")->at(0)); });
    EXPECT_EQ(mode, "wal");
}

// The throw escapes Write, so the insert inside that callback is undone while the earlier
// committed row stays. The count is therefore 1, not 2.
TEST_F(StoreTest, FailedWorkRollsBackEverything) {
    store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('kept')"); });
    EXPECT_THROW(store::Write([](store::Session& s) {
                     s.Execute("INSERT INTO monitors(name) VALUES('lost')");
                     throw std::runtime_error("stop");
                 }),
                 std::runtime_error);
    int64_t count = -1;
    store::Read([&](store::Session& s) { count = store::AsInt(s.QueryOne("SELECT COUNT(*) FROM monitors")->at(0)); });
    EXPECT_EQ(count, 1);
}

// The monitors name column treats the two spellings as equal, so the second insert fails and
// surfaces from Write as StoreError.
TEST_F(StoreTest, NamesCompareWithoutCase) {
    store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('Qelo Monitor')"); });
    EXPECT_THROW(store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('QELO MONITOR')"); }),
                 store::StoreError);
}

TEST_F(StoreTest, SwitchingMachinesSwitchesStores) {
    store::Write([](store::Session& s) { s.Execute("INSERT INTO monitors(name) VALUES('first machine')"); });
    {
        TempMachine other;  // becomes the current machine
        int64_t count = -1;
        store::Read([&](store::Session& s) { count = store::AsInt(s.QueryOne("SELECT COUNT(*) FROM monitors")->at(0)); });
        // The other machine's store is separate, so it holds none of the row written for the first
        // machine.
        EXPECT_EQ(count, 0);
    }
    // Setting the fixture's root again makes the next Read open the first store, where the one row
    // written at the start remains.
    platform::SetMachineRoot(machine.root());
    int64_t count = -1;
    store::Read([&](store::Session& s) { count = store::AsInt(s.QueryOne("SELECT COUNT(*) FROM monitors")->at(0)); });
    EXPECT_EQ(count, 1);
}

// ChangeCount is compared only for equality, never order. Reads and rolled-back writes leave it
// unchanged, while a committed write moves it, including a commit made by a child process.
TEST_F(StoreTest, ChangeCountMovesWithEveryCommittedWriteOfAnyProcess) {
    store::Write([](store::Session& s) { s.Execute("CREATE TABLE t(n INTEGER)"); });
    const uint64_t first = store::ChangeCount();
    // It is nonzero after the committed CREATE TABLE, so a count of zero would mean the write went
    // unseen.
    ASSERT_NE(first, 0u);
    store::Read([](store::Session& s) { s.QueryOne("SELECT COUNT(*) FROM t"); });
    EXPECT_EQ(store::ChangeCount(), first) << "reads change nothing";
    EXPECT_THROW(store::Write([](store::Session& s) {
                     s.Execute("INSERT INTO t VALUES(1)");
                     throw std::runtime_error("rolled back");
                 }),
                 std::runtime_error);
    EXPECT_EQ(store::ChangeCount(), first) << "a rolled-back write changes nothing";
    store::Write([](store::Session& s) { s.Execute("INSERT INTO t VALUES(2)"); });
    const uint64_t second = store::ChangeCount();
    EXPECT_NE(second, first);

    // Another process's write shows here without this process reading anything.
    ASSERT_EQ(testing_support::ExitCodeOfChild([] {
                  store::Write([](store::Session& s) { s.Execute("INSERT INTO t VALUES(3)"); });
                  return 0;
              }),
              0);
    // This process read nothing in between, so the moved count can only come from the child's
    // commit.
    EXPECT_NE(store::ChangeCount(), second);
}

// Parameters are bound from a list of mixed values: an int64, a string, a blob and an empty blob.
// Each comes back with the same type and content. The test expects the following Read to see the
// TEMP table made in the Write.
TEST_F(StoreTest, TypedValuesRoundTrip) {
    // The zeros in the middle and the 255 at the end check that every byte is kept, so a blob does
    // not stop at a zero byte.
    store::Blob bytes{0, 1, 2, 0, 255};
    store::Write([&](store::Session& s) {
        s.Execute("CREATE TEMP TABLE t(a, b, c, d)");
        s.Execute("INSERT INTO t VALUES(?, ?, ?, ?)", {int64_t{-5}, std::string("text"), bytes, store::Blob{}});
    });
    store::Row row;
    store::Read([&](store::Session& s) { row = *s.QueryOne("SELECT a, b, c, d FROM t"); });
    EXPECT_EQ(store::AsInt(row[0]), -5);
    EXPECT_EQ(store::AsText(row[1]), "text");
    EXPECT_EQ(store::AsBlob(row[2]), bytes);
    EXPECT_FALSE(store::IsNull(row[3]));  // an empty value is a value, not NULL
    EXPECT_TRUE(store::AsBlob(row[3]).empty());
}

// Removing the device by a lower-case instance id still finds it, so instance ids compare without
// case. A second PutAccount whose name differs only in case replaces the first account instead of
// adding one, and the later admin flag and two groups win.
TEST_F(StoreTest, DevicesAndAccountsKeepTheirFields) {
    store::AddDevice({"USB\\VID_9F2D&PID_73DA\\1", {"USB\\Vid_9f2d&Pid_73da&Rev_0100", "USB\\Vid_9f2d&Pid_73da"},
                      "{A5DCBF10-6530-11D2-901F-00C04FB951ED}", true});
    auto devices = store::Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].hardwareIds.size(), 2u);
    EXPECT_EQ(devices[0].hardwareIds[0], "USB\\Vid_9f2d&Pid_73da&Rev_0100");
    store::RemoveDevice("usb\\vid_9f2d&pid_73da\\1");
    EXPECT_TRUE(store::Devices().empty());

    store::PutAccount({"alice", "S-1-5-21-1-1001", false, {"S-1-5-32-545"}});
    store::PutAccount({"ALICE", "S-1-5-21-1-1001", true, {"S-1-5-32-544", "S-1-5-32-545"}});
    auto accounts = store::Accounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_TRUE(accounts[0].admin);
    EXPECT_EQ(accounts[0].groups.size(), 2u);
}

}  // namespace
