// System information from the machine's settings, and the size rules of its functions.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "windows.h"

namespace {

// Clears the three PRINTHOST_ settings after each test, so a value set in one test does not reach
// the next.
class KernelSysInfo : public ::testing::Test {
protected:
    void TearDown() override {
        // All three are cleared whichever ones the test set; unsetenv succeeds on a variable that
        // is absent.
        for (auto* v : {"PRINTHOST_ARCH", "PRINTHOST_OS_VERSION", "PRINTHOST_COMPUTERNAME"}) ::unsetenv(v);
    }
};

// PRINTHOST_ARCH picks the reported architecture, ignoring case ('X64'), and AMD64 when unset;
// GetNativeSystemInfo and GetSystemInfo agree.
TEST_F(KernelSysInfo, ArchitectureFromTheSettings) {
    struct Case {
        const char* setting;
        WORD architecture;
    } cases[] = {{nullptr, PROCESSOR_ARCHITECTURE_AMD64}, {"x86", PROCESSOR_ARCHITECTURE_INTEL},
                 {"X64", PROCESSOR_ARCHITECTURE_AMD64}, {"arm64", PROCESSOR_ARCHITECTURE_ARM64}};
    for (auto& c : cases) {
        if (c.setting) ::setenv("PRINTHOST_ARCH", c.setting, 1);
        else ::unsetenv("PRINTHOST_ARCH");
        SYSTEM_INFO native, plain;
        GetNativeSystemInfo(&native);
        GetSystemInfo(&plain);
        EXPECT_EQ(native.wProcessorArchitecture, c.architecture);
        EXPECT_EQ(plain.wProcessorArchitecture, c.architecture);
        // Page size and allocation granularity stay at 4096 and 64 KiB whatever the setting.
        EXPECT_EQ(native.dwPageSize, 4096u);
        EXPECT_EQ(native.dwAllocationGranularity, 0x10000u);
        EXPECT_GE(native.dwNumberOfProcessors, 1u);
    }
}

// '6.1.7601' splits into major 6, minor 1 and build 7601; unset, the version is 10 on a
// workstation.
TEST_F(KernelSysInfo, VersionFromTheSettings) {
    ::setenv("PRINTHOST_OS_VERSION", "6.1.7601", 1);
    OSVERSIONINFOA plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExA(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 6u);
    EXPECT_EQ(plain.dwMinorVersion, 1u);
    EXPECT_EQ(plain.dwBuildNumber, 7601u);
    EXPECT_EQ(plain.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    ::unsetenv("PRINTHOST_OS_VERSION");
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    // The EX structure is passed through the plain pointer type; its size field lets the call fill
    // wProductType too.
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 10u);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    OSVERSIONINFOA wrong{};
    // 12 matches neither structure's size, so the call refuses it.
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&wrong));
}

TEST_F(KernelSysInfo, ComputerNameSizeRules) {
    ::setenv("PRINTHOST_COMPUTERNAME", "studio-pc", 1);
    char name[16];
    // 4 is too small for 'studio-pc', so the call fails and stores the size needed: 9 characters
    // plus the zero, 10.
    DWORD size = 4;
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameA(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 10u);  // the name and its closing zero
    // The size stored by the failure is enough. On success, size becomes the length without the
    // zero, 9.
    EXPECT_TRUE(GetComputerNameA(name, &size));
    // The name is reported in upper case.
    EXPECT_STREQ(name, "STUDIO-PC");
    EXPECT_EQ(size, 9u);
    ::unsetenv("PRINTHOST_COMPUTERNAME");
    WCHAR wide[16];
    size = 16;
    EXPECT_TRUE(GetComputerNameW(wide, &size));
    // With the setting unset, the name is PRINTHOST.
    EXPECT_EQ(std::u16string(wide), u"PRINTHOST");
}

// Sizes around the name's length (9): the length alone is a character short of the zero.
TEST_F(KernelSysInfo, ComputerNameBuffersAtTheLimit) {
    ::setenv("PRINTHOST_COMPUTERNAME", "studio-pc", 1);
    struct Case {
        DWORD size;
        BOOL ok;
        DWORD sizeAfter;
        DWORD error;
    };
    // 11 and 10 fit 'STUDIO-PC' and its zero, and success leaves the sentinel error alone. 9 and 0
    // do not fit, and both store 10 as the size needed.
    const Case cases[] = {
        {11, TRUE, 9, 0xDEADBEEF},
        {10, TRUE, 9, 0xDEADBEEF},
        {9, FALSE, 10, ERROR_BUFFER_OVERFLOW},
        {0, FALSE, 10, ERROR_BUFFER_OVERFLOW},
    };
    for (const auto& c : cases) {
        char name[16];
        // The '#' fill marks bytes the call did not write.
        std::memset(name, '#', sizeof name);
        DWORD size = c.size;
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetComputerNameA(name, &size), c.ok) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        if (c.ok) {
            EXPECT_STREQ(name, "STUDIO-PC");
        }
        // On success the zero is at index 9, so index 10 must keep '#'. On failure nothing is
        // written, so index 0 must.
        EXPECT_EQ(name[c.ok ? 10 : 0], '#') << c.size << ": written where it should not";
    }
}

TEST_F(KernelSysInfo, SystemFoldersSizeRules) {
    char buffer[64];
    // 'C:\Windows\System32' is 19 characters; with a large enough buffer, the length without the
    // zero is returned.
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
    EXPECT_STREQ(buffer, "C:\\Windows\\System32");
    // A size of 19 leaves no room for the zero, so 20 is returned, the size including it.
    EXPECT_EQ(GetSystemDirectoryA(buffer, 19), 20u);  // too small: the size needed with the zero
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\Windows");
    WCHAR wide[64];
    EXPECT_EQ(GetWindowsDirectoryW(wide, 64), 10u);
    // A null buffer with size 0 asks only for the size needed, 20.
    EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), 20u);
}

}  // namespace
