// The diagnostic channels: which setting turns which channel and class on, what a message
// line looks like, and that a message that is off evaluates nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/trace.h"

namespace {

// Two channels known by the names that the settings strings use.
platform::trace::Channel g_spool{"spool"};
platform::trace::Channel g_store{"store"};

// Standard error, caught in a file while the object lives.
class CapturedStderr {
public:
    CapturedStderr() {
        // Flushing first keeps output buffered earlier out of the capture.
        std::fflush(stderr);
        // In the test's temporary folder (std::tmpfile takes /tmp whatever TMPDIR says), and
        // unnamed at once: it goes with the object.
        std::string pattern = (std::filesystem::temp_directory_path() / "stderr-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        // Unlinking at once leaves the file reachable only through the descriptor, so it is gone
        // when closed.
        if (fd >= 0) ::unlink(pattern.c_str());
        file_ = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
        // The real descriptor 2 is saved so that Release can restore it.
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~CapturedStderr() {
        // Release does nothing a second time, so calling Text and then the destructor restores the
        // stream only once.
        Release();
        std::fclose(file_);
    }
    std::string Text() {
        // Releasing first flushes pending messages into the file and sends later output back to
        // the real stream before the file is read from its start.
        Release();
        std::string text;
        std::rewind(file_);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        return text;
    }

private:
    void Release() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        // Marking saved_ as -1 is what makes later Release calls do nothing.
        saved_ = -1;
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

class Trace : public testing::Test {
protected:
    // Resetting to an empty setting keeps one test's channels from reaching the next test.
    void TearDown() override { platform::trace::Configure(""); }
};

TEST_F(Trace, SettingsTable) {
    using platform::trace::Class;
    struct Case {
        const char* name;
        const char* setting;
        bool spoolTrace, storeTrace, spoolErr, storeErr;
    };
    // From the rows: with no setting only Err is on; a bare or '+' name turns tracing on and '-'
    // turns it off; "all" covers every channel; items apply in order, so later items win; an "err"
    // prefix addresses the Err class; names must match whole; empty items are skipped.
    const Case cases[] = {
        {"empty: failures only", "", false, false, true, true},
        {"one channel", "spool", true, false, true, true},
        {"two channels", "spool,store", true, true, true, true},
        {"plus sign", "+store", false, true, true, true},
        {"all", "+all", true, true, true, true},
        {"all but one", "+all,-store", true, false, true, true},
        {"later items win", "-spool,spool", true, false, true, true},
        {"explicit trace class", "trace+spool", true, false, true, true},
        {"no failures anywhere", "err-all", false, false, false, false},
        {"no failures of one channel", "err-spool", false, false, false, true},
        {"unknown channel", "gdi", false, false, true, true},
        {"a name is whole, not a prefix", "spoo,stores", false, false, true, true},
        {"empty items", ",,spool,", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::trace::Configure(c.setting);
        EXPECT_EQ(g_spool.On(Class::Trace), c.spoolTrace);
        EXPECT_EQ(g_store.On(Class::Trace), c.storeTrace);
        EXPECT_EQ(g_spool.On(Class::Err), c.spoolErr);
        EXPECT_EQ(g_store.On(Class::Err), c.storeErr);
    }
}

TEST_F(Trace, MessagesAreOneLineEachOnStandardError) {
    platform::trace::Configure("spool");
    CapturedStderr captured;
    PLATFORM_TRACE(g_spool, "job %d started", 7);
    // Under "spool", store's tracing is off, yet its error below still prints, because errors are
    // on by default.
    PLATFORM_TRACE(g_store, "not shown %d", 1);
    PLATFORM_ERR(g_store, "%s", "database is locked");
    // Each line is the class, the channel and then the message, ending in a newline.
    EXPECT_EQ(captured.Text(), "trace:spool: job 7 started\nerr:store: database is locked\n");
}

TEST_F(Trace, AMessageThatIsOffEvaluatesNothing) {
    platform::trace::Configure("err-all");
    int evaluated = 0;
    CapturedStderr captured;
    // ++evaluated must not run, so the macros check the channel before they evaluate their
    // arguments.
    PLATFORM_TRACE(g_spool, "%d", ++evaluated);
    PLATFORM_ERR(g_spool, "%d", ++evaluated);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(captured.Text(), "");
}

// Without a setting the variable PRINTHOST_TRACE is read.
TEST_F(Trace, TheEnvironmentVariableSetsTheChannels) {
    ::setenv("PRINTHOST_TRACE", "store", 1);
    // A null setting reads the variable, and the channels keep that state after the variable is
    // removed again.
    platform::trace::Configure(nullptr);
    ::unsetenv("PRINTHOST_TRACE");
    EXPECT_TRUE(g_store.On(platform::trace::Class::Trace));
    EXPECT_FALSE(g_spool.On(platform::trace::Class::Trace));
}

}  // namespace
