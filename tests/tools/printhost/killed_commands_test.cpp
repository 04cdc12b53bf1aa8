// What a command killed at a chosen point leaves behind, and what the next command makes of it.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "peer/control.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Has;

class KilledCommandsTest : public printhost_test::InstalledPackageTest {
protected:
    void TearDown() override {
        for (const auto& running : Running()) ::kill(running.pid, SIGKILL);
    }
    std::vector<peer::RunningPrinter> Running() const {
        return peer::RunningPrinters(machine.Host("C:\\PrinterPeer"));
    }
    // Runs printhost killed at `point`, `input` on its standard input; its exit code.
    int KilledAt(const std::string& point, const std::vector<std::string>& args, const std::string& input = "") {
        printhost_test::BackgroundPrinthost killed;
        if (!killed.Start(args, files, {"PRINTHOST_TEST_KILL_AT=" + point})) return -1;
        killed.Answer(input);
        killed.CloseInput();
        return killed.Wait();
    }
    // The names in `folder` that begin with `stem`.
    static std::vector<std::string> Named(const fs::path& folder, const std::string& stem) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().starts_with(stem)) names.push_back(e.path().filename().string());
        return names;
    }
};

// A killed command's own copy of the user's file lies in the machine's temporary folder (none
// in the host's), and the next such command removes it.
TEST_F(KilledCommandsTest, ACopyOfTheUsersFileGoesWithTheNextCommand) {
    const fs::path picture = Picture("p.png", 400, 300);
    const std::string bytes = printhost_test::Slurp(picture);
    const fs::path machineTemp = machine.Host("C:\\Windows\\Temp");
    const struct {
        const char* name;
        const char* point;
        std::vector<std::string> args;
        std::string input;
        std::string stem;  // of the copy
        std::vector<std::string> next;
    } rows[] = {
        {"print from standard input", "standard-input-kept", {"print", "-"}, bytes, "printhost-stdin-",
         {"print", "-"}},
        {"options --save", "settings-copy-made", {"options", "--save", (files / "a.KTF").string()}, "",
         "printhost-", {"options", "--save", (files / "b.KTF").string()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(KilledAt(row.point, row.args, row.input), 128 + SIGKILL);
        EXPECT_TRUE(Named(fs::temp_directory_path(), "printhost-stdin-").empty());
        EXPECT_EQ(Named(machineTemp, row.stem).size(), 1u);
        auto next = printhost_test::Run(row.next, files, row.input);
        EXPECT_EQ(next.code, 0) << next.out << next.err;
        EXPECT_TRUE(Named(machineTemp, row.stem).empty());
    }
}

// An uninstall killed once its uninstaller removed the printer, before it stopped the printer's
// simulated printer: the next uninstall stops it, and says so.
TEST_F(KilledCommandsTest, APrinterAKilledUninstallLeftRunningIsStoppedByTheNext) {
    auto start = Ph({"peer", "start", "--sheet-time", "0"});
    ASSERT_EQ(start.code, 0) << start.out << start.err;
    ASSERT_EQ(KilledAt("uninstaller-ended", {"uninstall", "--yes"}), 128 + SIGKILL);
    ASSERT_EQ(Running().size(), 1u);
    auto again = Ph({"uninstall", "--yes"});
    EXPECT_TRUE(Has(again.out, "Stopping the simulated printer of \"RT-310 Series\"")) << again.out << again.err;
    EXPECT_TRUE(Running().empty());
}

}  // namespace
