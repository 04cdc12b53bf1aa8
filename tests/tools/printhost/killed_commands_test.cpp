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

// A machine without the package, for installs killed at a chosen point.
class KilledInstallTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        files = machine.root() / "files";
        fs::create_directories(files);
        ASSERT_EQ(Ph({"init"}).code, 0);
    }
    printhost_test::RunResult Ph(const std::vector<std::string>& args) { return printhost_test::Run(args, files); }
    int KilledAt(const std::string& point, const std::vector<std::string>& args) {
        printhost_test::BackgroundPrinthost killed;
        if (!killed.Start(args, files, {"PRINTHOST_TEST_KILL_AT=" + point})) return -1;
        killed.CloseInput();
        return killed.Wait();
    }
    fs::path files;
};

// An install killed once it copied the package's files, or once it registered the printer: the
// next install completes it and says so, and an uninstall instead removes all of it.
TEST_F(KilledInstallTest, AKilledInstallIsCompletedOrRemovedWhole) {
    const char* const points[] = {"install-files-copied", "install-printer-registered"};
    const std::string completing = "Completing the install of Qelo RT-310 Series that was cut off\n";
    for (const char* point : points) {
        SCOPED_TRACE(point);
        ASSERT_EQ(KilledAt(point, {"install"}), 128 + SIGKILL);
        auto uninstall = Ph({"uninstall", "--yes"});
        EXPECT_EQ(uninstall.code, 0) << uninstall.out << uninstall.err;
        EXPECT_TRUE(Has(uninstall.out, "Removed the Qelo RT-310 Series Printer Driver.")) << uninstall.out;
        EXPECT_TRUE(Has(Ph({"printers"}).out, "No printers."));

        ASSERT_EQ(KilledAt(point, {"install"}), 128 + SIGKILL);
        auto install = Ph({"install"});
        EXPECT_EQ(install.code, 0) << install.out << install.err;
        EXPECT_TRUE(Has(install.out, completing)) << install.out;
        EXPECT_TRUE(Has(Ph({"printers"}).out, "RT-310 Series"));
        ASSERT_EQ(Ph({"uninstall", "--yes"}).code, 0);
        EXPECT_FALSE(Has(Ph({"install"}).out, completing));
        ASSERT_EQ(Ph({"uninstall", "--yes"}).code, 0);
    }
}

}  // namespace
