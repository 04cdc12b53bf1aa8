// GetStdHandle: the process's standard streams as file handles behind their host streams.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/host_file.h"
#include "windows.h"

namespace {

// Pairs a GetStdHandle selector with the host descriptor its handle must share a file with; name
// only labels the trace output.
struct StdCase {
    const char* name;
    DWORD which;
    int stream;
};

// The host descriptors 0, 1 and 2 are the process's standard input, output and error.
const StdCase kStreams[] = {
    {"input", STD_INPUT_HANDLE, 0},
    {"output", STD_OUTPUT_HANDLE, 1},
    {"error", STD_ERROR_HANDLE, 2},
};

TEST(StdHandles, EachStreamIsOneHandleOverItsHostStream) {
    for (const StdCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        // The last error is preset to a sentinel so a stray change by the call would not go
        // unseen.
        SetLastError(0xDEADBEEF);
        HANDLE first = GetStdHandle(c.which);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(GetStdHandle(c.which), first) << "the same handle on every call";
        int fd = platform::HostFileDescriptor(first);
        // A handle bound directly to 0, 1 or 2 would fail here, because the handle must own a
        // separate descriptor of its own.
        ASSERT_GE(fd, 3) << "a duplicate kept away from the standard descriptors";
        struct stat mine {}, host {};
        ASSERT_EQ(fstat(fd, &mine), 0);
        ASSERT_EQ(fstat(c.stream, &host), 0);
        // The descriptor numbers differ, so matching inode and device numbers are what prove that
        // both open the same host file.
        EXPECT_EQ(mine.st_ino, host.st_ino);
        EXPECT_EQ(mine.st_dev, host.st_dev);
    }
}

TEST(StdHandles, OtherNumbersAreRefused) {
    // 0 and 1 are not selectors, and -9 and -13 lie just outside the selectors' range of -10 to
    // -12.
    for (DWORD which : {DWORD(0), DWORD(-9), DWORD(-13), DWORD(1)}) {
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetStdHandle(which), INVALID_HANDLE_VALUE) << which;
        // The preset sentinel must be overwritten, which shows that the refusal itself set the
        // error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << which;
    }
}

}  // namespace
