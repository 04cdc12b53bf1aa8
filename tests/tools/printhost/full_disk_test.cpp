// A full disk, made by a file-size limit on the command (SIGXFSZ ignored: a write past the
// limit fails with EFBIG, as one on a full disk fails with ENOSPC), is told as such and names
// the folder.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "printhost_fixture.h"

namespace {

using printhost_test::Has;

// The files this process and the programs it starts write are limited to `kilobytes` while
// it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t kilobytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = kilobytes * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
};

class FullDiskTest : public printhost_test::InstalledPackageTest {};

// Each command's file that does not fit: the machine's store stays within the limit, the
// file the command writes does not.
TEST_F(FullDiskTest, AFullDiskIsToldWithTheFolder) {
    const std::string picture = Picture("p.png", 400, 300).string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        rlim_t kilobytes;
        std::string said;
        int code = 1;
    };
    std::vector<Row> rows = {
        // The page's spool file (the paper's size, 24-bit) is larger than the limit.
        {"print", {"print", picture}, 3000,
         "the page could not be sent: no space left on the device that holds " + machine.root().string() + ";"},
        // The driver library is copied beside the old one.
        {"install", {"install"}, 900,
         "RT310VE.DLL.new: no space left on the device that holds " +
             machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3").string() + "\n"},
    };
    // A job at the port for decode: the printer is off.
    ASSERT_EQ(Ph({"print", picture}).code, 0);
    ASSERT_EQ(PortJobs().size(), 1u);
    const std::string job = PortJobs().front().string();
    rows.push_back({"decode", {"decode", "--out", (files / "sheets").string(), job}, 1,
                    "cannot write " + (files / "sheets" / "page-001.png").string() +
                        ": no space left on the device that holds " + (files / "sheets").string() + "\n"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        printhost_test::RunResult run;
        {
            FileSizeLimit limit(row.kilobytes);
            run = Ph(row.args);
        }
        EXPECT_EQ(run.code, row.code) << run.out << run.err;
        EXPECT_TRUE(Has(run.err, row.said)) << run.err;
        EXPECT_FALSE(Has(run.err, "error ")) << run.err;
    }
}

// A device that is really full: a copy of the machine on a small memory file system (mounted
// in a mount namespace of the run's own) whose last free block a filler file takes. Changing
// the preferences and removing the package both need room in the machine's store; each says
// that the device has none, naming the machine's folder. Skipped where no such file system
// can be mounted.
TEST_F(FullDiskTest, AFullDeviceIsToldByOptionsAndUninstall) {
    char pattern[] = "/tmp/printhost-device-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path device = pattern;
    const std::filesystem::path copy = device / "m";
    const std::string script =
        "set -u\n"
        "size=$(( $(du -sk \"$M\" | cut -f1) + 8192 ))\n"
        "mount -t tmpfs -o size=${size}k tmpfs \"$T\" || exit 77\n"
        "cp -a \"$M\" \"$T/m\" || exit 78\n"
        "export PRINTHOST_MACHINE=\"$T/m\"\n"
        "dd if=/dev/zero of=\"$T/filler\" bs=64k 2>/dev/null\n"
        "\"$P\" options -o Copies=2 >\"$S/options.out\" 2>\"$S/options.err\"; echo $? >\"$S/options.code\"\n"
        "\"$P\" uninstall --yes >\"$S/uninstall.out\" 2>\"$S/uninstall.err\"; echo $? >\"$S/uninstall.code\"\n";
    std::vector<std::string> env = printhost_test::ProgramEnvironment(files);
    env.push_back("M=" + machine.root().string());
    env.push_back("T=" + device.string());
    env.push_back("S=" + files.string());
    env.push_back("P=" + (testing_support::BuildBinDir() / "printhost").string());
    auto run = printhost_test::RunWithEnvironment("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script}, device, env);
    std::filesystem::remove_all(device);
    if (run.code == 77 || run.code == 127 || (run.code != 0 && Has(run.err, "unshare")))
        GTEST_SKIP() << "no memory file system can be mounted here: " << run.err;
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::string noSpace = ": no space left on the device that holds " + copy.string() + "\n";
    EXPECT_EQ(printhost_test::Slurp(files / "options.code"), "1\n");
    const std::string options = printhost_test::Slurp(files / "options.err");
    EXPECT_TRUE(Has(options, "printhost options: the preferences could not be stored" + noSpace)) << options;
    EXPECT_FALSE(Has(options, "error ")) << options;
    EXPECT_EQ(printhost_test::Slurp(files / "uninstall.code"), "1\n");
    const std::string uninstall = printhost_test::Slurp(files / "uninstall.err");
    EXPECT_TRUE(Has(uninstall, "Printer Driver is still installed" + noSpace)) << uninstall;
    // The machine itself, off that device, is as it was.
    EXPECT_NE(Ph({"printers"}).out.find("RT-310 Series"), std::string::npos);
}

}  // namespace
