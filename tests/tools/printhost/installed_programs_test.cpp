// The programs of the package run in the machines printhost makes: a printhost installed
// with "cmake --install" (nothing of the build on any path) runs the preview program, the
// status monitor and the uninstaller as one from the build folder does; and a program of the
// package that the system's loader refuses is told as a failure, naming it and the loader's
// reason.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "printhost_fixture.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using printhost_test::Has;
using printhost_test::RunResult;

constexpr const char* kPackageFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

using printhost_test::Quoted;
using printhost_test::Shell;

class InstalledProgramsTest : public printhost_test::InstalledPackageTest {
protected:
    void TearDown() override {
        if (!peerOf.empty()) Run(peerOf, {"peer", "stop"}, peerOf == BuiltPrinthost() ? machine.root() : bare);
    }

    static fs::path BuiltPrinthost() { return testing_support::BuildBinDir() / "printhost"; }

    // Runs `printhost` on the machine at `machineRoot` with a bare environment: a home and a
    // temporary folder of the test, the system's own programs on PATH, no library path; the
    // sanitizers' settings kept.
    RunResult Run(const fs::path& printhost, std::vector<std::string> args, const fs::path& machineRoot) {
        const fs::path home = files / "bare-home", temporary = files / "bare-tmp";
        fs::create_directories(home);
        fs::create_directories(temporary);
        std::vector<std::string> env{"HOME=" + home.string(), "TMPDIR=" + temporary.string(), "PATH=/usr/bin:/bin"};
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            for (std::string_view kept : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
                if (entry.rfind(kept, 0) == 0) env.emplace_back(entry);
        }
        args.insert(args.begin(), {"--machine", machineRoot.string()});
        return printhost_test::RunWithEnvironment(printhost, args, files, env, std::string());
    }

    const fs::path bare = machine.root() / "bare";  // the machine the installed printhost makes
    fs::path peerOf;  // the printhost whose simulated printer runs
};

// A printhost installed into a prefix of its own, run with nothing of the build on any path,
// makes a machine whose programs run: the preview program answers a print-adjust job, the
// status monitor starts on a printer fault, and the uninstaller removes the package.
TEST_F(InstalledProgramsTest, AnInstalledPrinthostRunsThePackagesPrograms) {
    const fs::path prefix = machine.root() / "prefix";
    ASSERT_EQ(Shell("cmake --install " + Quoted(RT_BINARY_DIR) + " --prefix " + Quoted(prefix) + " > " +
                    Quoted(files / "install.log") + " 2>&1"),
              0)
        << printhost_test::Slurp(files / "install.log");
    const fs::path printhost = prefix / "bin" / "printhost";
    const fs::path picture = Picture("tall.png", 300, 400);

    const struct {
        std::vector<std::string> args;
        const char* says;
    } steps[] = {
        {{"init"}, "Machine ready"},
        {{"install"}, "Installed."},
        {{"peer", "start", "--sheet-time", "0"}, "peer started"},
        {{"preview-answer", "0,0,600,900"}, ""},
        {{"print", "--paper=4x6", "--print-adjust", picture.string()}, "printed 1 page"},
        {{"peer", "fault", "jam"}, "fault jam"},
        {{"print", "--paper=4x6", picture.string()}, "waiting at the port: paper jam"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::PrintToString(step.args));
        const RunResult r = Run(printhost, step.args, bare);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, step.says)) << r.out;
        if (step.args[0] == "peer" && step.args[1] == "start") peerOf = printhost;
    }
    // The job held by the jam started the status monitor, from the machine's driver folder.
    EXPECT_TRUE(printhost_test::Eventually([&] { return printhost_test::MonitorsRunning(bare) == 1; }));
    // The job taken back, the monitor ends; the uninstaller asks and removes the package.
    ASSERT_EQ(Run(printhost, {"cancel", "RT-310 Series-2"}, bare).code, 0);
    EXPECT_TRUE(printhost_test::Eventually([&] { return printhost_test::MonitorsRunning(bare) == 0; }));
    const RunResult removed = Run(printhost, {"uninstall", "--yes"}, bare);
    EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
    EXPECT_TRUE(Has(removed.out, "Do you want to remove the Qelo RT-310 Series Printer Driver?")) << removed.out;
    EXPECT_TRUE(Has(removed.out, "Removed the Qelo RT-310 Series Printer Driver.")) << removed.out;
    if (removed.code == 0) peerOf.clear();  // the removal switched the printer off
}

// A program of the package that the system's loader refuses (a library it needs is missing)
// is told by the command that needed it, naming the program and the loader's reason, and
// the command fails; the uninstaller's refusal is no answer No.
TEST_F(InstalledProgramsTest, AProgramTheLoaderRefusesIsToldAsAFailure) {
    const std::string reason = "libkernel_needed_library.so: cannot open shared object file: No such file or directory";
    const fs::path picture = Picture("tall.png", 300, 400);
    ASSERT_EQ(Ph({"preview-answer", "0,0,600,900"}).code, 0);
    const struct {
        const char* name;  // the program replaced by one the loader refuses
        std::vector<std::string> args;
        std::string input;
        std::string told;
        const char* notSaid;
    } cases[] = {
        {"rt310veuninst.exe", {"uninstall"}, "", "the uninstaller C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe", "the answer was No"},
        {"rt310veuninst.exe", {"uninstall", "--yes"}, "", "the uninstaller C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe", "still installed"},
        {"RT310VEPREV.EXE", {"print", "--paper=4x6", "--print-adjust", picture.string()}, "",
         "the preview program C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEPREV.EXE", "printed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const fs::path program = machine.Host(std::string(kPackageFolder) + c.name);
        const fs::path kept = files / c.name;
        fs::copy_file(program, kept, fs::copy_options::overwrite_existing);
        fs::copy_file(RT_UNLOADABLE_PROGRAM, program, fs::copy_options::overwrite_existing);
        const RunResult r = printhost_test::Run(c.args, files, c.input);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "printhost " + c.args[0] + ": " + c.told + " could not start: " + reason)) << r.err;
        EXPECT_FALSE(Has(r.out + r.err, c.notSaid)) << r.out << r.err;
        fs::copy_file(kept, program, fs::copy_options::overwrite_existing);
    }
    // The package is still there, whole: its uninstaller removes it.
    const RunResult removed = printhost_test::Run({"uninstall", "--yes"}, files);
    EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
}

// A status monitor that cannot start is told by the print whose printer fault needed it.
TEST_F(InstalledProgramsTest, AStatusMonitorThatCannotStartIsToldByThePrint) {
    const fs::path monitor = machine.Host(std::string(kPackageFolder) + "RT310VEsm.exe");
    fs::copy_file(RT_UNLOADABLE_PROGRAM, monitor, fs::copy_options::overwrite_existing);
    ASSERT_EQ(Ph({"peer", "start", "--sheet-time", "0"}).code, 0);
    peerOf = BuiltPrinthost();
    ASSERT_EQ(Ph({"peer", "fault", "jam"}).code, 0);
    const RunResult r = Ph({"print", "--paper=4x6", Picture("tall.png", 300, 400).string()});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "printhost print: the status monitor C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"
                           "RT310VEsm.exe could not start: libkernel_needed_library.so: cannot open shared "
                           "object file: No such file or directory"))
        << r.err;
    EXPECT_TRUE(Has(r.out, "waiting at the port: paper jam")) << r.out;
    ASSERT_EQ(Ph({"cancel", "RT-310 Series-1"}).code, 0);
}

}  // namespace

namespace {

// "install" over a machine that holds the package says where the package now comes from and
// that it replaces the package's files; into a machine without it, nothing of the kind.
TEST_F(InstalledProgramsTest, InstallOverThePackageSaysWhatItReplaces) {
    const std::string replaces = "The machine holds the package already: its files are replaced by the package from " +
                                 testing_support::BuildBinDir().string() +
                                 " (its printers and their settings are kept).\n";
    const struct {
        const char* machine;
        bool holdsIt;
    } cases[] = {{"the fixture's, installed", true}, {"a new one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        std::vector<std::string> args{"install"};
        if (!c.holdsIt) {
            const fs::path fresh = machine.root() / "fresh";
            ASSERT_EQ(Ph({"--machine", fresh.string(), "init"}).code, 0);
            args = {"--machine", fresh.string(), "install"};
        }
        const RunResult r = Ph(args);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(Has(r.out, replaces), c.holdsIt) << r.out;
        EXPECT_TRUE(Has(r.out, "Installed.\n")) << r.out;
    }
}

}  // namespace
