// A full disk, made by a file-size limit on the command (SIGXFSZ ignored: a write past the
// limit fails with EFBIG, as one on a full disk fails with ENOSPC), is told as such and names
// the folder.
#include <signal.h>
#include <sys/resource.h>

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

}  // namespace
