// The machine's store under faults as printhost's commands meet it: held by another process
// (readers go on at once; writers say that they wait, and give up after the bound), and
// damaged or emptied (every command says so with what to do, and exits 3; init keeps the
// damaged store beside the new one).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "held_store.h"
#include "peer/identity.h"
#include "peer/job_reader.h"
#include "platform/store.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;
namespace store = platform::store;

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

class StoreFaultsCommandTest : public printhost_test::InstalledPackageTest {
protected:
    void TearDown() override { unsetenv("PRINTHOST_STORE_WAIT"); }
    fs::path Database() const { return machine.root() / "machine.db"; }
    // Every command of the table, with the picture a print takes.
    std::vector<std::vector<std::string>> Commands() {
        return {{"jobs"},       {"printers"},
                {"cancel", "1"}, {"peer", "status"},
                {"print", Picture("p.png", 60, 40).string()}, {"uninstall", "--yes"}};
    }
};

TEST_F(StoreFaultsCommandTest, AHeldStoreIsReadAtOnceAndAWriterSaysItWaitsAndGivesUp) {
    const std::vector<std::vector<std::string>> readers = {{"printers"}, {"jobs"}, {"peer", "status"}};
    const std::vector<std::vector<std::string>> writers = {
        {"cancel", "1"}, {"print", Picture("p.png", 60, 40).string()}, {"uninstall", "--yes"}, {"install"},
        {"options", "-o", "Copies=2"}};
    setenv("PRINTHOST_STORE_WAIT", "1.5", 1);
    ASSERT_EQ(testing_support::WhileStoreHeld([&] {
        for (const auto& command : readers) {
            SCOPED_TRACE(Joined(command));
            auto r = Ph(command);
            EXPECT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_EQ(r.err.find("waiting"), std::string::npos) << r.err;
        }
        for (const auto& command : writers) {
            SCOPED_TRACE(Joined(command));
            auto r = Ph(command);
            EXPECT_EQ(r.code, 1) << r.out << r.err;
            EXPECT_NE(r.err.find("printhost " + command[0] + ": waiting for another process that holds the machine's store " +
                                 Database().string() + "\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(Database().string() + " is held by another process; gave up waiting after "),
                      std::string::npos)
                << r.err;
        }
        return 0;
    }), 0);
    auto printers = Ph({"printers"});
    EXPECT_NE(printers.out.find("RT-310 Series"), std::string::npos) << "nothing was changed: " << printers.out;
}

struct Damage {
    const char* name;
    bool settled;  // applied to the store with its log folded in, else to the log a command leaves
    void (*apply)(const fs::path& file);
};

const Damage kDamages[] = {
    {"cut in half", true, [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); }},
    {"overwritten", true,
     [](const fs::path& db) {
         const std::string garbage(fs::file_size(db), '\x5a');
         std::ofstream(db, std::ios::binary) << garbage;
     }},
    {"emptied", true, [](const fs::path& db) { fs::resize_file(db, 0); }},
    {"garbled log", false,
     [](const fs::path& log) { std::fstream(log, std::ios::binary | std::ios::in | std::ios::out) << std::string(4096, '\x33'); }},
};

TEST_F(StoreFaultsCommandTest, ADamagedStoreIsAnErrorForEveryCommandAndInitKeepsIt) {
    // The store as the commands left it (its pages in the log), and with the log folded in.
    const fs::path kept = machine.root() / "kept";
    fs::create_directories(kept / "log");
    fs::create_directories(kept / "settled");
    for (const char* file : {"machine.db", "machine.db-wal"}) fs::copy_file(machine.root() / file, kept / "log" / file);
    ASSERT_TRUE(store::Open());
    store::Close();  // the last connection folds the log in
    ASSERT_FALSE(fs::exists(machine.root() / "machine.db-wal"));
    fs::copy_file(Database(), kept / "settled" / "machine.db");

    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) fs::remove(machine.root() / file);
        const fs::path from = kept / (damage.settled ? "settled" : "log");
        for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), machine.root() / entry.path().filename());
        damage.apply(damage.settled ? Database() : fs::path(Database().string() + "-wal"));
        for (const auto& command : Commands()) {
            SCOPED_TRACE(Joined(command));
            auto r = Ph(command);
            EXPECT_EQ(r.code, 3) << r.out << r.err;
            EXPECT_NE(r.err.find("printhost " + command[0] + ": the machine's store cannot be used ("), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(Database().string()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("\"printhost init\" starts the machine anew"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("No jobs."), std::string::npos) << r.out;
        }
    }

    // init starts anew and keeps the damaged store (its garbled log with it) beside.
    const std::string garbled = printhost_test::Slurp(Database().string() + "-wal");
    auto init = Ph({"init"});
    EXPECT_EQ(init.code, 0) << init.err;
    EXPECT_NE(init.out.find("kept it as " + machine.root().string() + "/machine.db.damaged and made a new one\n"),
              std::string::npos)
        << init.out;
    EXPECT_EQ(printhost_test::Slurp(machine.root() / "machine.db.damaged-wal"), garbled);
    auto jobs = Ph({"jobs"});
    EXPECT_EQ(jobs.code, 0) << jobs.err;
}

// A store made anew over an older machine's folders: the job the older store left at the port
// keeps its file and its number, and the older job's count never speaks for a new job.
TEST_F(StoreFaultsCommandTest, AJobOfAnOlderStoreKeepsItsFileAndItsCountSpeaksForNoNewJob) {
    const fs::path work = peer::WorkFolder(machine.Host("C:\\PrinterPeer\\RT310VEUSB001"));
    auto makeStoreAnew = [&] {
        for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) fs::remove(machine.root() / file);
        ASSERT_EQ(Ph({"init"}).code, 0);
        ASSERT_EQ(Ph({"install"}).code, 0);
    };
    ASSERT_EQ(Ph({"print", Picture("a.png", 60, 40).string()}).code, 0);
    ASSERT_EQ(PortJobs().size(), 1u);
    const fs::path older = PortJobs()[0];
    ASSERT_EQ(older.filename(), "000001.prn");
    const std::string olderBytes = printhost_test::Slurp(older);
    ASSERT_TRUE(peer::WriteProgress(work, older, 2));  // a printer killed after 2 sheets of it
    makeStoreAnew();

    auto r = Ph({"print", Picture("b.png", 80, 40).string()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("(job 2, 1 page)"), std::string::npos) << r.out;
    ASSERT_EQ(PortJobs().size(), 2u);
    EXPECT_EQ(printhost_test::Slurp(older), olderBytes) << "the older job's file is not replaced";

    // The older job's file gone from the port, its count left behind: a new job 1 in a store
    // made anew again is not counted by it.
    for (const fs::path& file : PortJobs()) fs::remove(file);
    ASSERT_TRUE(peer::WriteProgress(work, older, 2));
    fs::remove(older);
    makeStoreAnew();
    r = Ph({"print", Picture("c.png", 40, 40).string()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_EQ(PortJobs().size(), 1u);
    ASSERT_EQ(PortJobs()[0].filename(), "000001.prn");
    EXPECT_EQ(peer::ReadProgress(work, PortJobs()[0]), 0u);
    auto cancel = Ph({"cancel", "1"});
    EXPECT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    EXPECT_EQ((cancel.out + cancel.err).find("sheets were printed"), std::string::npos) << cancel.out << cancel.err;
}

// A picture placed by a former store's job 1 is no job of the present store: the sheet a new
// job 1 placed its picture on is told as holding job 1 alone.
TEST_F(StoreFaultsCommandTest, APlacedJobOfAFormerStoreSpeaksForNoNewJob) {
    auto placed = Ph({"print", "--split", "4", Picture("a.png", 60, 40).string()});
    ASSERT_EQ(placed.code, 0) << placed.out << placed.err;
    for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) fs::remove(machine.root() / file);
    ASSERT_EQ(Ph({"init"}).code, 0);
    ASSERT_EQ(Ph({"install"}).code, 0);
    auto first = Ph({"print", "--split", "4", Picture("b.png", 60, 40).string()});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_NE(first.out.find("(job 1)"), std::string::npos) << first.out;
    auto second = Ph({"print", "--split", "4", Picture("c.png", 60, 40).string()});
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find("1 and 1"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(" of job 1\n"), std::string::npos) << second.out;
}

}  // namespace
