// Printer data: results are returned (not put in the last error); a missing or short
// buffer answers ERROR_MORE_DATA with the size; a shorter stored value writes only its
// own bytes; only an administering handle may write.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "spool_fixture.h"

using spool_test::InstallPrinter;
using spool_test::Open;

namespace {

class PrinterDataTest : public testing_support::MachineTest {
protected:
    // Installs the default printer before opening it, so every test starts with a printer and an
    // administering handle to it.
    void SetUp() override {
        InstallPrinter();
        admin = Open();
    }
    // Closes only the fixture's handle; handles a test opens itself are closed in that test.
    void TearDown() override { ClosePrinter(admin); }
    // Writes through the administering handle. The ASSERT_EQ returns from this helper only, so a
    // failed store does not by itself stop the calling test.
    void Store(const char16_t* name, DWORD type, std::vector<BYTE> bytes) {
        ASSERT_EQ(SetPrinterDataW(admin, name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    HANDLE admin = nullptr;
};

// One row of the read table: the value name asked for, the buffer offered and the expected return,
// needed size and buffer bytes.
struct ReadCase {
    const char* name;
    const char16_t* value;
    DWORD bufferSize;  // bytes offered
    bool nullBuffer;
    DWORD result;
    DWORD needed;
    std::array<BYTE, 8> after;  // the buffer after the call (prefilled with 0xEE)
};

TEST_F(PrinterDataTest, ReadRules) {
    Store(u"PRINTER STATUS", REG_DWORD, {0x05, 0x01, 0x00, 0x00});
    // Two stored bytes, so a one-byte buffer must answer ERROR_MORE_DATA with needed 2, not the 4
    // of a DWORD.
    Store(u"MOUNTED MEDIA ID", REG_BINARY, {0x07, 0x00});  // stored with two bytes
    Store(u"RIBBON REMAIN", REG_BINARY, {0x34, 0x12});
    // Fill byte that shows which bytes a call wrote. For example, 0x34 0x12 followed by six 0xEE
    // means only the two stored bytes were copied into the 4 offered.
    const BYTE E = 0xEE;
    const ReadCase cases[] = {
        {"exact size", u"PRINTER STATUS", 4, false, ERROR_SUCCESS, 4, {0x05, 0x01, 0, 0, E, E, E, E}},
        {"larger buffer", u"PRINTER STATUS", 8, false, ERROR_SUCCESS, 4, {0x05, 0x01, 0, 0, E, E, E, E}},
        {"name in other case", u"printer status", 4, false, ERROR_SUCCESS, 4, {0x05, 0x01, 0, 0, E, E, E, E}},
        {"short buffer", u"PRINTER STATUS", 3, false, ERROR_MORE_DATA, 4, {E, E, E, E, E, E, E, E}},
        {"no buffer", u"PRINTER STATUS", 0, true, ERROR_MORE_DATA, 4, {E, E, E, E, E, E, E, E}},
        {"two stored bytes read with one", u"MOUNTED MEDIA ID", 1, false, ERROR_MORE_DATA, 2, {E, E, E, E, E, E, E, E}},
        {"shorter stored value", u"RIBBON REMAIN", 4, false, ERROR_SUCCESS, 2, {0x34, 0x12, E, E, E, E, E, E}},
        {"missing value", u"TOTAL PRINT", 4, false, ERROR_FILE_NOT_FOUND, 0xABCD, {E, E, E, E, E, E, E, E}},
    };
    // Each case gets a fresh buffer and a fresh needed value, so no case sees bytes left over from
    // the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<BYTE, 8> buffer;
        buffer.fill(E);
        DWORD needed = 0xABCD, type = 0;
        SetLastError(4242);
        // The no-buffer case passes nullptr with a size of 0, which is the usual size query.
        DWORD result = GetPrinterDataW(admin, c.value, &type, c.nullBuffer ? nullptr : buffer.data(), c.bufferSize, &needed);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(buffer, c.after);
        EXPECT_EQ(GetLastError(), 4242u) << "the result must not go through the last error";
    }
}

TEST_F(PrinterDataTest, TypeIsReportedAndValuesAreReplaced) {
    Store(u"DEVICE ID", REG_SZ, {'M', 'F', 'G', ':', 'Q', 0});
    // Replaces the six-byte REG_SZ with a two-byte REG_BINARY under the same name. The read must
    // then give the new type and needed 2, not 6.
    Store(u"DEVICE ID", REG_BINARY, {'X', 0});
    DWORD type = 0, needed = 0;
    BYTE buffer[16] = {};
    EXPECT_EQ(GetPrinterDataW(admin, u"DEVICE ID", &type, buffer, sizeof buffer, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(needed, 2u);
    // The size query first, then exactly the size reported.
    EXPECT_EQ(GetPrinterDataW(admin, u"DEVICE ID", nullptr, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 2u);
}

TEST_F(PrinterDataTest, WritingNeedsTheAdministerRight) {
    struct Case {
        const char* name;
        ACCESS_MASK access;
        DWORD result;
    };
    const Case cases[] = {
        {"use only", PRINTER_ACCESS_USE, ERROR_ACCESS_DENIED},
        {"administer", PRINTER_ACCESS_ADMINISTER, ERROR_SUCCESS},
        {"all access", PRINTER_ALL_ACCESS, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a separate handle with only this case's access mask, independent of the fixture's
        // handle.
        HANDLE h = Open(spool_test::kPrinter, c.access);
        DWORD value = 7;
        EXPECT_EQ(SetPrinterDataW(h, u"Forms", REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), c.result);
        ClosePrinter(h);
    }
    // Opened without defaults: the use right only.
    HANDLE plain = nullptr;
    // Null defaults, so this handle carries only the use right.
    ASSERT_TRUE(OpenPrinterW(spool_test::kPrinter, &plain, nullptr));
    DWORD value = 1, needed = 0, read = 0;
    EXPECT_EQ(SetPrinterDataW(plain, u"Permission", REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The refused write left nothing behind, so the value is not found rather than read.
    EXPECT_EQ(GetPrinterDataW(plain, u"Permission", nullptr, reinterpret_cast<BYTE*>(&read), 4, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrinterDataW(plain, u"Forms", nullptr, reinterpret_cast<BYTE*>(&read), 4, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(read, 7u);
    ClosePrinter(plain);
}

TEST_F(PrinterDataTest, ValuesBelongToTheirPrinterAndGoWithIt) {
    InstallPrinter(u"Other", u"USB002");
    HANDLE other = Open(u"Other");
    // Written through the first printer's handle; the second printer must not see it.
    Store(u"IS USB PORT", REG_DWORD, {1, 0, 0, 0});
    DWORD value = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(other, u"IS USB PORT", nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // After deleting the printer, its still-open handle answers ERROR_INVALID_HANDLE rather than
    // ERROR_FILE_NOT_FOUND.
    ASSERT_TRUE(DeletePrinter(admin));
    EXPECT_EQ(GetPrinterDataW(admin, u"IS USB PORT", nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A new printer of the same name starts without the old values.
    InstallPrinter();
    HANDLE again = Open();
    EXPECT_EQ(GetPrinterDataW(again, u"IS USB PORT", nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ClosePrinter(again);
    ClosePrinter(other);
}

TEST_F(PrinterDataTest, ChangesByAnotherProcessAreSeenAtTheNextRead) {
    // Values read again and again (as a driver does on every page) follow every change made
    // elsewhere, never an older copy.
    Store(u"Counter", REG_DWORD, {1, 0, 0, 0});
    // Reads "counter" in lower case, while the writers use "Counter" and "COUNTER". The value is
    // therefore found whatever the case of the name.
    auto read = [&](DWORD* value) {
        DWORD type = 0, needed = 0;
        return GetPrinterDataW(admin, u"counter", &type, reinterpret_cast<BYTE*>(value), sizeof *value, &needed);
    };
    DWORD value = 0;
    // Three reads before any change, so that a later read returning 1 instead of 2 would show a
    // stale copy being served.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(read(&value), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 1u);

    // The lambda gets a handle from InChildWithPrinter and reports success as a bool, which is
    // asserted here.
    ASSERT_TRUE(spool_test::InChildWithPrinter([](HANDLE h) {
        DWORD two = 2;
        return SetPrinterDataW(h, u"COUNTER", REG_DWORD, reinterpret_cast<BYTE*>(&two), 4) == ERROR_SUCCESS;
    }));
    ASSERT_EQ(read(&value), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 2u);

    ASSERT_TRUE(spool_test::InChildWithPrinter([](HANDLE h) { return DeletePrinterDataW(h, u"Counter") == ERROR_SUCCESS; }));
    EXPECT_EQ(read(&value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The printer's own record too: a comment changed elsewhere shows at the next GetPrinterW.
    auto comment = [&]() {
        DWORD needed = 0;
        // Size query with a null buffer; the second call then fetches exactly that many bytes.
        GetPrinterW(admin, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed + 1);
        if (!GetPrinterW(admin, 2, buffer.data(), needed, &needed)) return std::u16string(u"<failed>");
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        // A null comment is read as an empty string, so before can always be compared.
        return std::u16string(info->pComment ? info->pComment : u"");
    };
    const std::u16string before = comment();
    ASSERT_TRUE(spool_test::InChildWithPrinter([](HANDLE h) {
        DWORD needed = 0;
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (!GetPrinterW(h, 2, buffer.data(), needed, &needed)) return false;
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        // Points the record's comment at a new string and writes the whole level-2 record back.
        info->pComment = const_cast<LPWSTR>(u"changed elsewhere");
        return SetPrinterW(h, 2, buffer.data(), 0) != FALSE;
    }));
    // The old comment must differ, or the check on the next line would prove nothing.
    EXPECT_NE(before, u"changed elsewhere");
    EXPECT_EQ(comment(), u"changed elsewhere");

    ASSERT_TRUE(spool_test::InChildWithPrinter([](HANDLE h) { return DeletePrinter(h) != FALSE; }));
    EXPECT_EQ(read(&value), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD needed = 0;
    // GetPrinterW reports failure through the last error, unlike GetPrinterDataW, which returns
    // its result.
    EXPECT_FALSE(GetPrinterW(admin, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterDataTest, EachMachineAnswersWithItsOwnValues) {
    // Two machines set up the same way in one process: the same printer id and the same
    // number of changes to their stores, but each keeps its own values.
    auto read = [](HANDLE h) {
        DWORD value = 0, type = 0, needed = 0;
        EXPECT_EQ(GetPrinterDataW(h, u"Model", &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        return value;
    };
    // Written to the fixture's machine before the second machine takes over.
    Store(u"Model", REG_DWORD, {1, 0, 0, 0});
    EXPECT_EQ(read(admin), 1u);
    {
        testing_support::TempMachine other;  // becomes the current machine
        InstallPrinter();
        HANDLE h = Open();
        DWORD two = 2;
        ASSERT_EQ(SetPrinterDataW(h, u"Model", REG_DWORD, reinterpret_cast<BYTE*>(&two), 4),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(read(h), 2u);
        ClosePrinter(h);
    }
    // Makes the fixture's machine current again after other goes out of scope; admin must still
    // read its own 1, not the other machine's 2.
    platform::SetMachineRoot(machine.root());
    EXPECT_EQ(read(admin), 1u);
}

TEST_F(PrinterDataTest, BadHandlesAndArguments) {
    DWORD needed = 0;
    BYTE buffer[4];
    // A null handle is refused by both the read and the write.
    EXPECT_EQ(GetPrinterDataW(nullptr, u"X", nullptr, buffer, 4, &needed), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetPrinterDataW(nullptr, u"X", REG_DWORD, buffer, 4), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A valid handle but null data with a size of 4 answers ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetPrinterDataW(admin, u"X", REG_BINARY, nullptr, 4), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A missing needed pointer is refused even though the buffer is large enough.
    EXPECT_EQ(GetPrinterDataW(admin, u"X", nullptr, buffer, 4, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
