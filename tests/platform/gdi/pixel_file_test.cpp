// Pixel files: the recorded copy of a picture, its view after the resident pages are let go,
// and the spare file taken again by the next picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/pixel_file.h"
#include "temp_machine.h"
#include "win/errors.h"

using platform::gdi::PixelFile;

namespace {

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 12));
    return bytes;
}

bool Holds(const PixelFile& file, const std::vector<uint8_t>& bytes) {
    return file.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), file.data());
}

// How many of the process's open files lie in `folder` (unnamed ones included).
int OpenFilesUnder(const std::filesystem::path& folder) {
    const std::string prefix = std::filesystem::weakly_canonical(folder).string() + "/";
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

}  // namespace

TEST(PixelFileTest, NothingToKeepGivesNoFile) {
    const uint8_t byte = 1;
    EXPECT_EQ(PixelFile::Make(nullptr, 100), nullptr);
    EXPECT_EQ(PixelFile::Make(&byte, 0), nullptr);
}

TEST(PixelFileTest, HoldsItsOwnCopyAfterTheResidentPagesGo) {
    std::vector<uint8_t> bytes = Pattern(3 << 20, 7);
    const std::vector<uint8_t> expected = bytes;
    auto file = PixelFile::Make(bytes.data(), bytes.size());
    ASSERT_NE(file, nullptr);
    std::fill(bytes.begin(), bytes.end(), 0xEE);  // the caller's buffer is its own again
    EXPECT_TRUE(Holds(*file, expected));
    file->DropResident();
    EXPECT_TRUE(Holds(*file, expected));
    file->DropResident();
    EXPECT_TRUE(Holds(*file, expected));
}

// Pictures made one after another, each let go before the next: a spare taken again must show
// the new picture whole, whether it is smaller, the same size or larger than the spare.
TEST(PixelFileTest, TheSpareShowsOnlyTheNewPicture) {
    struct Case {
        const char* name;
        size_t size;
    };
    const Case cases[] = {
        {"first", 2 << 20},
        {"smaller, in the spare", (1 << 20) + 4097},
        {"the same size again", (1 << 20) + 4097},
        {"larger than the spare", 5 << 20},
        {"small after large", 1 << 20},
    };
    uint8_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Pattern(c.size, seed++);
        auto file = PixelFile::Make(bytes.data(), bytes.size());
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(Holds(*file, bytes));
        file->DropResident();
        EXPECT_TRUE(Holds(*file, bytes));
    }
}

TEST(PixelFileTest, FilesAliveTogetherKeepTheirOwnBytes) {
    const std::vector<uint8_t> a = Pattern(2 << 20, 3), b = Pattern(2 << 20, 4);
    auto first = PixelFile::Make(a.data(), a.size());
    auto second = PixelFile::Make(b.data(), b.size());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->data(), second->data());
    first.reset();  // becomes the spare
    auto third = PixelFile::Make(a.data(), a.size());
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(Holds(*second, b));
    EXPECT_TRUE(Holds(*third, a));
}

// Prefetch is a hint: any range, inside the view or reaching beyond it, leaves the bytes as
// they are and never touches memory outside the view.
TEST(PixelFileTest, PrefetchOfAnyRangeLeavesTheBytes) {
    const std::vector<uint8_t> bytes = Pattern((2 << 20) + 123, 9);
    auto file = PixelFile::Make(bytes.data(), bytes.size());
    ASSERT_NE(file, nullptr);
    // Addresses counted from the view's start; those outside it are never formed as pointers
    // into the view by arithmetic on it.
    const auto at = [&](int64_t offset) {
        return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(file->data()) + offset);
    };
    const int64_t end = static_cast<int64_t>(file->size());
    const struct Case {
        const char* name;
        const uint8_t* first;
        const uint8_t* last;
    } cases[] = {
        {"whole view", at(0), at(end)},
        {"rows in the middle", at(5000), at(900000)},
        {"one byte", at(4096), at(4097)},
        {"starting before the view", at(-8192), at(10000)},
        {"ending beyond the view", at(end - 10000), at(end + (1 << 20))},
        {"before the view", at(-65536), at(-4096)},
        {"beyond the view", at(end + 4096), at(end + 65536)},
        {"reversed", at(10000), at(5000)},
        {"empty", at(7000), at(7000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file->DropResident();
        file->Prefetch(c.first, c.last);
        EXPECT_TRUE(Holds(*file, bytes));
    }
}

// Where a picture is kept: an unnamed file in the machine's spool folder when there is one,
// an in-memory file when there is none. Either way the bytes read back whole, the folder
// shows no file the spooler could take for a job, and the caller's last error stays.
TEST(PixelFileTest, KeptInAnUnnamedFileOfTheSpoolFolderOrInMemory) {
    const struct Case {
        const char* name;
        bool spoolFolder;
        size_t size;  // each larger than any picture before, so no case takes a spare
    } cases[] = {
        {"spool folder", true, 6 << 20},
        {"no spool folder", false, 7 << 20},
        {"spool folder again", true, 8 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempMachine machine;
        const std::filesystem::path folder = machine.root() / "C" / "Windows" / "System32" / "spool" / "PRINTERS";
        if (c.spoolFolder) std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bytes = Pattern(c.size, 5);
        SetLastError(0xBEEF);
        auto file = PixelFile::Make(bytes.data(), bytes.size());
        EXPECT_EQ(GetLastError(), 0xBEEFu);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(Holds(*file, bytes));
        file->DropResident();
        EXPECT_TRUE(Holds(*file, bytes));
        EXPECT_EQ(OpenFilesUnder(folder), c.spoolFolder ? 1 : 0);
        if (c.spoolFolder) {
            EXPECT_TRUE(std::filesystem::is_empty(folder));
        }
    }
}

// A child forked from a process that keeps pixel files inherits their descriptors, but the
// files stay the parent's: the child neither takes the parent's spare nor keeps a file it
// let go as its own spare, so parent and child never write pictures into one file.
TEST(PixelFileTest, AForkedChildNeverWritesIntoItsParentsFiles) {
    // Larger than any spare an earlier case of this program left, so each case starts with
    // no spare at all.
    constexpr size_t kSize = 9 << 20;
    const std::vector<uint8_t> parentBytes = Pattern(kSize, 21), childBytes = Pattern(kSize, 22);
    struct Case {
        const char* name;
        bool parentKeepsItsFile;  // else the parent's file is its spare when the child starts
    };
    const Case cases[] = {{"the parent's spare", false}, {"a file the parent still uses", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parentFile = PixelFile::Make(parentBytes.data(), parentBytes.size());
        ASSERT_NE(parentFile, nullptr);
        if (!c.parentKeepsItsFile) parentFile.reset();  // becomes the spare
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's copy of the parent's file is let go here, as a child that never
            // prints with it would.
            parentFile.reset();
            auto own = PixelFile::Make(childBytes.data(), childBytes.size());
            char byte = 1;
            if (!own || write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
            _exit(Holds(*own, childBytes) ? 0 : 1);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);  // the child's picture is in its file
        if (!parentFile) parentFile = PixelFile::Make(parentBytes.data(), parentBytes.size());
        ASSERT_NE(parentFile, nullptr);
        ASSERT_EQ(write(go[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's picture was overwritten";
        EXPECT_TRUE(Holds(*parentFile, parentBytes));
    }
}
