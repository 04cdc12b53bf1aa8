// INF files: opening and appending them, the errors of malformed ones, and what a handle
// tells of each file, walked as a removal on an old system walks the installed oem INFs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handles.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {

constexpr const char* kInfFolder = "C:\\Windows\\INF\\";
// kWin4 is a minimal INF that passes as INF_STYLE_WIN4: a Version section with a signature, a
// class and a catalog file. The catalog file is what a handle reports as the original catalog when
// no .pnf names one.
const std::string kWin4 = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nCatalogFile=own.cat\r\n";

class InfFilesTest : public testing_support::MachineTest {
protected:
    // The handle count taken here is compared in TearDown. A refused open must therefore leave no
    // handle behind, and an opened INF must be closed.
    void SetUp() override { handles = platform::OpenHandleCount(); }
    void TearDown() override { EXPECT_EQ(platform::OpenHandleCount(), handles); }
    // Writes the text as a file in the machine's INF folder, replacing any earlier file of that
    // name.
    void Write(const std::string& name, const std::string& text) { machine.WriteFile(kInfFolder + name, text); }
    size_t handles = 0;
};

TEST_F(InfFilesTest, MalformedInfsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        DWORD style;
        DWORD error;
        UINT line;
    } cases[] = {
        {"empty", "", INF_STYLE_WIN4, ERROR_GENERAL_SYNTAX, 0},
        {"only comments", "; nothing\r\n\r\n", INF_STYLE_WIN4, ERROR_GENERAL_SYNTAX, 0},
        {"entry before any section", "; head\r\nkey=value\r\n[Version]\r\n", INF_STYLE_WIN4, ERROR_EXPECTED_SECTION_NAME, 2},
        {"unclosed section", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Strings\r\n", INF_STYLE_WIN4,
         ERROR_BAD_SECTION_NAME_LINE, 3},
        {"section name too long", "[" + std::string(256, 'x') + "]\r\n", INF_STYLE_WIN4, ERROR_SECTION_NAME_TOO_LONG, 1},
        {"no signature", "[Version]\r\nClass=Printer\r\n", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
        {"old style asked for", kWin4, INF_STYLE_OLDNT, ERROR_WRONG_INF_STYLE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bad.inf is rewritten for each case, so every case opens only its own text.
        Write("bad.inf", c.text);
        UINT line = kSentinel;
        SetLastError(kSentinel);
        EXPECT_EQ(SetupOpenInfFileA("C:\\Windows\\INF\\bad.inf", nullptr, c.style, &line), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(line, c.line);
    }
    SetLastError(kSentinel);
    // A missing file fails with ERROR_FILE_NOT_FOUND. A null line pointer is accepted.
    EXPECT_EQ(SetupOpenInfFileA("C:\\Windows\\INF\\missing.inf", nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The installed copies of INFs ("oem0.inf" ...) with their precompiled companions naming the
// original INF; one handle holds them all.
TEST_F(InfFilesTest, AHandleTellsEachInfsPathAndOriginalName) {
    Write("oem0.inf", kWin4);
    Write("oem0.pnf", "OriginalInfName=RT310VE.inf\r\nOriginalCatalogName=rt310ve.cat\r\n");
    Write("oem1.inf", "; another vendor's\r\n" + kWin4);
    // oem2.inf is empty, so appending it fails. It must not be counted among the handle's files.
    Write("oem2.inf", "");
    UINT line = kSentinel;
    HINF inf = SetupOpenInfFileA("C:\\Windows\\INF\\oem0.inf", nullptr, INF_STYLE_WIN4, &line);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    EXPECT_EQ(line, 0u);
    ASSERT_TRUE(SetupOpenAppendInfFileA("C:\\Windows\\INF\\oem1.inf", inf, nullptr));
    SetLastError(kSentinel);
    EXPECT_FALSE(SetupOpenAppendInfFileA("C:\\Windows\\INF\\oem2.inf", inf, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GENERAL_SYNTAX));

    DWORD needed = kSentinel;
    // The first call passes no buffer and only reports the size needed. The call that is one byte
    // short must fail without filling anything.
    ASSERT_TRUE(SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    auto* info = reinterpret_cast<SP_INF_INFORMATION*>(buffer.data());
    SetLastError(kSentinel);
    EXPECT_FALSE(SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, info, needed - 1, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, info, needed, &needed));
    // Only oem0 and oem1 are held, because the failed append of oem2 added nothing. Both use the
    // WIN4 style.
    EXPECT_EQ(info->InfCount, 2u);
    EXPECT_EQ(info->InfStyle, static_cast<DWORD>(INF_STYLE_WIN4));
    struct Expected {
        const char* path;
        const char* original;
        const char* catalog;
    } expected[] = {
        {"C:\\Windows\\INF\\oem0.inf", "RT310VE.inf", "rt310ve.cat"},
        {"C:\\Windows\\INF\\oem1.inf", "oem1.inf", "own.cat"},
    };
    for (UINT i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].path);
        DWORD size = kSentinel;
        ASSERT_TRUE(SetupQueryInfFileInformationA(info, i, nullptr, 0, &size));
        // The size counts the terminating NUL. For example, "C:\Windows\INF\oem0.inf" has 23
        // characters, so 24 is reported.
        EXPECT_EQ(size, std::string(expected[i].path).size() + 1);
        std::vector<char> path(size);
        SetLastError(kSentinel);
        EXPECT_FALSE(SetupQueryInfFileInformationA(info, i, path.data(), size - 1, &size));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        ASSERT_TRUE(SetupQueryInfFileInformationA(info, i, path.data(), size, &size));
        EXPECT_STREQ(path.data(), expected[i].path);
        SP_ORIGINAL_FILE_INFO_A original{};
        original.cbSize = sizeof original;
        ASSERT_TRUE(SetupQueryInfOriginalFileInformationA(info, i, nullptr, &original));
        EXPECT_STREQ(original.OriginalInfName, expected[i].original);
        EXPECT_STREQ(original.OriginalCatalogName, expected[i].catalog);
    }
    SP_ORIGINAL_FILE_INFO_A original{};
    // A cbSize of 4 is smaller than SP_ORIGINAL_FILE_INFO_A and is refused with
    // ERROR_INVALID_USER_BUFFER.
    original.cbSize = 4;
    SetLastError(kSentinel);
    EXPECT_FALSE(SetupQueryInfOriginalFileInformationA(info, 0, nullptr, &original));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    original.cbSize = sizeof original;
    SetLastError(kSentinel);
    // The handle holds only indexes 0 and 1, so index 2 is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SetupQueryInfOriginalFileInformationA(info, 2, nullptr, &original));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Closing the one handle covers the appended file too, which keeps TearDown's count even.
    SetupCloseInfFile(inf);
}

}  // namespace
