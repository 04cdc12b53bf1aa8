// File mappings on files and on shared memory, and the lifetime of their views.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kernel_test_support.h"
#include "windows.h"

namespace {

using testing_support::MachineTest;

// Fixture that opens an existing machine file while sharing read and write. The file is read-only
// unless an access mask is given.
class KernelMapping : public MachineTest {
protected:
    HANDLE OpenFile(const char16_t* path, DWORD access = GENERIC_READ) {
        return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

TEST_F(KernelMapping, ReadOnlyFileViewOutlivesItsHandles) {
    std::string bytes(5000, '\0');
    // i * 7 wraps inside a char (byte 40 holds 280 - 256 = 24), so a shifted or partial copy fails
    // the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    machine.WriteFile("C:\\Data\\desc.bin", bytes);
    // Counts taken before the test check that unmapping removes the view and that the closed
    // handles do not linger.
    size_t viewsBefore = platform::MappedViewCount();
    size_t handlesBefore = platform::OpenHandleCount();

    HANDLE file = OpenFile(u"C:\\Data\\desc.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Both handles are closed before the read, so only the view keeps the data reachable.
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);  // still readable
    EXPECT_EQ(platform::MappedViewCount(), viewsBefore + 1);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(platform::MappedViewCount(), viewsBefore);
    EXPECT_EQ(platform::OpenHandleCount(), handlesBefore);
}

TEST_F(KernelMapping, RefusedRequests) {
    machine.WriteFile("C:\\Data\\empty.bin", "");
    machine.WriteFile("C:\\Data\\small.bin", std::string(100, 'x'));
    HANDLE empty = OpenFile(u"C:\\Data\\empty.bin");
    HANDLE small = OpenFile(u"C:\\Data\\small.bin");
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    ASSERT_NE(small, INVALID_HANDLE_VALUE);
    // A read-only mapping of the 100-byte file. Several cases reuse it, either as a handle of the
    // wrong kind or as the source of a view.
    HANDLE readOnly = CreateFileMappingW(small, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(readOnly, nullptr);

    // Each case runs a call that must fail with its error. A 4096 offset is refused as unaligned,
    // and a view of 101 bytes runs past the 100-byte mapping.
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the call succeeded
        DWORD error;
    } cases[] = {
        {"an empty file", [&] { return CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr) != nullptr; },
         ERROR_FILE_INVALID},
        {"a read-only mapping larger than its file",
         [&] { return CreateFileMappingW(small, nullptr, PAGE_READONLY, 0, 200, nullptr) != nullptr; },
         ERROR_NOT_ENOUGH_MEMORY},
        {"shared memory of size 0",
         [&] { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"Z") != nullptr; },
         ERROR_INVALID_PARAMETER},
        {"a handle that is no file",
         [&] { return CreateFileMappingW(readOnly, nullptr, PAGE_READONLY, 0, 0, nullptr) != nullptr; },
         ERROR_INVALID_HANDLE},
        {"a writable view of a read-only mapping",
         [&] { return MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0) != nullptr; }, ERROR_ACCESS_DENIED},
        {"an unaligned offset", [&] { return MapViewOfFile(readOnly, FILE_MAP_READ, 0, 4096, 0) != nullptr; },
         ERROR_MAPPED_ALIGNMENT},
        {"a view past the end", [&] { return MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, 101) != nullptr; },
         ERROR_ACCESS_DENIED},
        {"unmapping what is no view", [&] { return UnmapViewOfFile(&cases) != FALSE; }, ERROR_INVALID_ADDRESS},
        {"opening a missing name", [&] { return OpenFileMappingW(FILE_MAP_READ, FALSE, u"Global\\None") != nullptr; },
         ERROR_FILE_NOT_FOUND},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last error is cleared first so that a code left from an earlier call cannot satisfy
        // the check.
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    CloseHandle(readOnly);
    CloseHandle(small);
    CloseHandle(empty);
}

// Writes through a FILE_MAP_WRITE view reach the file: bytes 2 to 4 of ten 'a' become XYZ. The
// file is read back only after the view, the mapping and the file are all closed.
TEST_F(KernelMapping, WritableFileMappingReachesTheFile) {
    machine.WriteFile("C:\\Data\\rw.bin", std::string(10, 'a'));
    HANDLE file = OpenFile(u"C:\\Data\\rw.bin", GENERIC_READ | GENERIC_WRITE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::memcpy(view + 2, "XYZ", 3);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(machine.ReadFile("C:\\Data\\rw.bin"), "aaXYZaaaaa");
}

// Which views write through to the file: FILE_MAP_WRITE and FILE_MAP_ALL_ACCESS (which
// holds the copy bit too) do; FILE_MAP_COPY alone gives a private copy that the file and
// other views never see.
TEST_F(KernelMapping, OnlyACopyViewKeepsItsWritesToItself) {
    struct Case {
        const char* name;
        DWORD access;
        const char* file;
    };
    const Case cases[] = {
        {"write", FILE_MAP_WRITE, "aaXYZaaaaa"},
        {"all access", FILE_MAP_ALL_ACCESS, "aaXYZaaaaa"},
        {"copy", FILE_MAP_COPY, "aaaaaaaaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the file as ten 'a' so that writes from the case before do not carry
        // over.
        machine.WriteFile("C:\\Data\\rw.bin", std::string(10, 'a'));
        HANDLE file = OpenFile(u"C:\\Data\\rw.bin", GENERIC_READ | GENERIC_WRITE);
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
        ASSERT_NE(mapping, nullptr);
        auto* view = static_cast<char*>(MapViewOfFile(mapping, c.access, 0, 0, 0));
        // A second, read-only view of the same mapping shows whether the first view's write is
        // shared.
        auto* other = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(other, nullptr);
        std::memcpy(view + 2, "XYZ", 3);
        EXPECT_EQ(std::string(view, 10), "aaXYZaaaaa") << "the view sees its own writes";
        EXPECT_EQ(std::string(other, 10), c.file) << "another view";
        UnmapViewOfFile(other);
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        CloseHandle(file);
        // After everything is closed, the file must match what the other view saw, so a copy view
        // leaves it as ten 'a'.
        EXPECT_EQ(machine.ReadFile("C:\\Data\\rw.bin"), c.file);
    }
}

// Creating under a fresh name leaves the last error at 0. Creating again under the same name
// returns a handle to the same object and reports ERROR_ALREADY_EXISTS.
TEST_F(KernelMapping, NamedSharedMemoryIsZeroedSharedAndLivesWithItsViews) {
    const char16_t* name = u"Global\\QELO_STATUS_MONITOR_MEM_RT310VEUSB001";
    HANDLE created = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 540, name);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    auto* first = static_cast<unsigned char*>(MapViewOfFile(created, FILE_MAP_ALL_ACCESS, 0, 0, 540));
    ASSERT_NE(first, nullptr);
    // New shared memory must read as zero in all 540 bytes.
    for (int i = 0; i < 540; ++i) ASSERT_EQ(first[i], 0) << i;

    HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 540, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    ASSERT_NE(opened, nullptr);
    auto* second = static_cast<unsigned char*>(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, 540));
    ASSERT_NE(second, nullptr);
    first[8] = 'R';
    EXPECT_EQ(second[8], 'R');  // one memory behind both views

    // Closing all three handles and the first view leaves the object alive only through the view
    // named second.
    CloseHandle(created);
    CloseHandle(again);
    CloseHandle(opened);
    UnmapViewOfFile(first);
    // The remaining view still holds the object: it can be opened and shows the data.
    HANDLE reopened = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    ASSERT_NE(reopened, nullptr);
    auto* third = static_cast<unsigned char*>(MapViewOfFile(reopened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third[8], 'R');
    UnmapViewOfFile(third);
    CloseHandle(reopened);
    UnmapViewOfFile(second);
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);  // gone with the last view
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The file handle is closed as soon as the mapping exists, and the view still reads the file's
// bytes. Opening by "NamedFile" finds the mapping that was created as "Local\\NamedFile".
TEST_F(KernelMapping, NamedFileMappingOpensByName) {
    machine.WriteFile("C:\\Data\\named.bin", "named file bytes");
    HANDLE file = OpenFile(u"C:\\Data\\named.bin");
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, u"Local\\NamedFile");
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file);
    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, u"NamedFile");
    ASSERT_NE(opened, nullptr);
    auto* view = static_cast<const char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 16), "named file bytes");
    EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, 0), nullptr);  // read-only as created
    UnmapViewOfFile(view);
    CloseHandle(opened);
    CloseHandle(mapping);
}

// Views of 0x30000 bytes of shared memory. The 16-byte view at offset 0x20000 sees byte 0x20003 of
// the whole view as its index 3, because 0x20003 - 0x20000 = 3. This offset is accepted, unlike
// the 4096 offset refused above.
TEST_F(KernelMapping, ViewsAtAnOffset) {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x30000, nullptr);
    auto* whole = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    auto* tail = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0x20000, 16));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(tail, nullptr);
    whole[0x20003] = 42;
    EXPECT_EQ(tail[3], 42);
    UnmapViewOfFile(tail);
    UnmapViewOfFile(whole);
    CloseHandle(mapping);
}

}  // namespace
