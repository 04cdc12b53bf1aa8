// printhost uninstall: the package's uninstall entry run as the programs list runs it, the
// uninstaller's question and messages asked on the terminal or answered with --yes.
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_snapshot.h"
#include "platform/store.h"
#include "platform/text.h"
#include "run_printhost.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

// The registry key under HKEY_LOCAL_MACHINE that the install writes and whose UninstallString the
// uninstall command runs; the entry cases open, rewrite or delete it to make the command fail
// before any window appears.
constexpr const char* kEntry =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qelo RT-310 Series Printer Driver";
// The uninstaller's first question; with --yes it is shown followed by " y", and every case
// answering No expects it on the terminal.
constexpr const char* kRemoveQuestion = "Do you want to remove the Qelo RT-310 Series Printer Driver? [y/n]";
// Only the opening of the restart message is matched; when it is absent, the uninstaller stopped
// before removing anything.
constexpr const char* kRestartQuestion =
    "System Settings Change: Setup has finished uninstalling the Qelo RT-310 Series";
// Shown only when the removal went through, so whether it appears is each terminal case's test of
// "removed".
constexpr const char* kRemoved = "Removed the Qelo RT-310 Series Printer Driver.";

// Every test starts on a machine made by Fresh; Clear releases any held print queue before
// dropping the machine, so cases that call Fresh in a loop never inherit an open document.
class UninstallCommandTest : public ::testing::Test {
public:
    void SetUp() override { Fresh(); }
    void TearDown() override { Clear(); }

    // A new machine with the package installed by printhost.
    void Fresh() {
        // Clearing first lets Fresh be called again mid-test: the earlier machine, its scratch
        // folder and any held queue are gone before the new machine is made.
        Clear();
        machine.emplace();
        // The scratch folder sits beside the machine root, named after it with "-files", so
        // removing it never touches the machine's own tree.
        scratch = machine->root().parent_path() / (machine->root().filename().string() + "-files");
        std::filesystem::create_directories(scratch);
        auto init = Ph({"init"});
        ASSERT_EQ(init.code, 0) << init.err;
        // Taken after init but before install, so the machine after a full uninstall can be
        // compared with the machine as it was before the install.
        beforeInstall = testing_support::SnapshotMachine(machine->root());
        auto install = Ph({"install"});  // the package beside the program: this build's
        ASSERT_EQ(install.code, 0) << install.err;
    }
    void Clear() {
        // An open document makes the uninstaller refuse; aborting and closing it here lets the
        // next Fresh or the teardown start clean.
        if (queue) {
            AbortPrinter(queue);
            ClosePrinter(queue);
            queue = nullptr;
        }
        // Errors from remove_all are taken into ec, so teardown never throws.
        std::error_code ec;
        if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
        machine.reset();
    }
    printhost_test::RunResult Ph(const std::vector<std::string>& args,
                                 const std::optional<std::string>& input = std::nullopt) {
        // Every command runs against the scratch folder; input, when given, is the whole text
        // typed at the terminal, and its end counts as an answer.
        return printhost_test::Run(args, scratch, input);
    }
    // A printer exists if it can be opened by name; the handle is closed at once.
    bool PrinterExists() {
        HANDLE h = nullptr;
        if (!OpenPrinterA(const_cast<LPSTR>("RT-310 Series"), &h, nullptr)) return false;
        ClosePrinter(h);
        return true;
    }
    // Counts only the recorded shutdown requests that ask for a reboot; because earlier cases
    // leave theirs in the store, the terminal cases compare before and after rather than totals.
    size_t Restarts() {
        size_t n = 0;
        for (const auto& r : platform::store::ShutdownRequests()) n += (r.flags & EWX_REBOOT) ? 1 : 0;
        return n;
    }

    std::optional<testing_support::TempMachine> machine;
    std::filesystem::path scratch;
    testing_support::MachineSnapshot beforeInstall;
    HANDLE queue = nullptr;  // a printer with a document open, held while the test runs
};

// --yes answers both questions: everything the install added is gone, and the restart was
// asked for (and only recorded).
TEST_F(UninstallCommandTest, YesRemovesWhatInstallAdded) {
    // --yes answers y to both the removal question and the restart question.
    auto run = Ph({"uninstall", "--yes"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // The command prints the entry's command line exactly as stored, with its quotes and
    // upper-case switches, before running it.
    EXPECT_NE(run.out.find("Running \"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe\" /U /R /310VE"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Qelo RT-310 Series Printer Driver Setup\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string(kRemoveQuestion) + " y\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kRestartQuestion), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("asked to restart the machine"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kRemoved), std::string::npos) << run.out;
    // Exactly one reboot request, because the fresh machine had none before this run.
    EXPECT_EQ(Restarts(), 1u);
    testing_support::ExpectSameMachine(beforeInstall, testing_support::SnapshotMachine(machine->root()));
}

// Answers typed at the terminal: the question, then the restart question.
TEST_F(UninstallCommandTest, AnswersFromTheTerminal) {
    struct Case {
        const char* name;
        const char* input;
        int code;
        bool removed;
        size_t restarts;
        const char* shown;  // also on the terminal
    };
    // By the expected counts, "maybe" is asked again, "YES" answers the removal question, and the
    // final "y" answers the restart question, which gives 1 restart.
    const Case cases[] = {
        // No is an answer, not a failure; so is the end of the input, which answers No.
        {"no to the question", "n\n", 0, false, 0, kRemoveQuestion},
        {"yes, then no restart", "y\nn\n", 0, true, 0, kRestartQuestion},
        {"an unclear answer is asked again", "maybe\nYES\ny\n", 0, true, 1, "answer y (Yes) or n (No): "},
        {"the input ends: no", "", 0, false, 0, kRemoveQuestion},
    };
    // Every case runs on one machine; a case that removed the package leaves no printer, so the
    // next case reinstalls it first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!PrinterExists()) {
            auto again = Ph({"install"});
            ASSERT_EQ(again.code, 0) << again.err;
        }
        // For example, 1 request before and 2 after is 1 restart for this case.
        const size_t restartsBefore = Restarts();
        auto run = Ph({"uninstall"}, std::string(c.input));
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kRemoved) != std::string::npos, c.removed) << run.out;
        // No is an answer, not a failure: exit code 0, the message on the output and nothing on
        // the error stream.
        if (!c.removed) {
            EXPECT_NE(run.out.find("Nothing was removed: the answer was No.\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "") << run.err;
        }
        EXPECT_EQ(PrinterExists(), !c.removed);
        EXPECT_EQ(Restarts() - restartsBefore, c.restarts);
    }
}

// The uninstaller refuses, and says why on the terminal; nothing is removed.
TEST_F(UninstallCommandTest, RefusalsAreShown) {
    // arrange receives the test so it can run commands and keep an open queue in t.queue, where
    // Clear finds and releases it.
    struct Case {
        const char* name;
        std::function<void(UninstallCommandTest&)> arrange;
        const char* shown;
    };
    const Case cases[] = {
        {"the printer connected",
         [](UninstallCommandTest& t) {
             auto plug = t.Ph({"devices", "plug", "--printer", "RT-310 Series"});
             ASSERT_EQ(plug.code, 0) << plug.err;
         },
         "Setup Error: Qelo RT-310 Series is connected to the computer."},
        {"a standard account logged on",
         [](UninstallCommandTest& t) {
             auto add = t.Ph({"accounts", "add", "clerk"});
             ASSERT_EQ(add.code, 0) << add.err;
             // Every account is logged off so that clerk, added as a standard account, is the only
             // one logged on.
             for (const auto& name : platform::LoggedOnAccounts()) platform::LogOffAccount(name);
             ASSERT_TRUE(platform::LogOnAccount(u"clerk"));
         },
         "Setup Error: To execute uninstalling the Qelo RT-310 Series Printer Driver on your computer,\nyou must be "
         "logged on as an administrator"},
        {"a printer with a job",
         [](UninstallCommandTest& t) {
             ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"RT-310 Series"), &t.queue, nullptr));
             DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
             // The document is started but never ended, so the queue holds a job until Clear
             // aborts it.
             ASSERT_NE(StartDocPrinterW(t.queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
         },
         "Setup Error: Qelo RT-310 Series Printer Driver is under use."},
    };
    // A Fresh machine for each case, so one refusal's arrangement cannot carry over into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.arrange(*this);
        auto run = Ph({"uninstall", "--yes"});
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        // No restart question shows the uninstaller refused before removing anything.
        EXPECT_EQ(run.out.find(kRestartQuestion), std::string::npos) << run.out;
        EXPECT_TRUE(PrinterExists());
    }
}

// No entry, an entry without a command line, and one whose command line the uninstaller
// refuses (it ends without a window).
TEST_F(UninstallCommandTest, TheEntryMustHoldTheUninstallersCommandLine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    };
    // A null command deletes the UninstallString value; otherwise it is written as REG_SZ, with
    // the size counting the terminating null (strlen + 1).
    auto setCommand = [](const char* command) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEntry, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        if (command)
            RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                           static_cast<DWORD>(strlen(command) + 1));
        else
            RegDeleteValueA(key, "UninstallString");
        RegCloseKey(key);
    };
    // With lower-case switches the uninstaller ends without a window, so the command can only
    // report afterwards that the package is still installed.
    const Case cases[] = {
        {"no entry", [] { ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntry), ERROR_SUCCESS); },
         "printhost uninstall: the machine has no uninstall entry \"Qelo RT-310 Series Printer Driver\""},
        {"no command line", [&] { setCommand(nullptr); },
         "the uninstall entry \"Qelo RT-310 Series Printer Driver\" has no command line"},
        {"the switches in lower case",
         [&] { setCommand("\"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe\" /u /r /310ve"); },
         "the Qelo RT-310 Series Printer Driver is still installed"},
        {"a program that is not there", [&] { setCommand("\"C:\\Nowhere\\rt310veuninst.exe\" /U /R /310VE"); },
         "printhost uninstall: cannot start \"C:\\Nowhere\\rt310veuninst.exe\" /U /R /310VE (error 2)"},
    };
    // A Fresh machine for each case, because "no entry" deletes the key the others rewrite.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.arrange();
        auto run = Ph({"uninstall", "--yes"});
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // The setup banner never appears: the uninstaller either was not started or showed no
        // window.
        EXPECT_EQ(run.out.find("Qelo RT-310 Series Printer Driver Setup"), std::string::npos) << run.out;
        EXPECT_TRUE(PrinterExists());
    }
}

}  // namespace
