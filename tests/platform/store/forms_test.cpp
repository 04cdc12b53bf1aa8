// Forms: names are unique on the machine (without regard to case), builtin forms stay.
#include <vector>

#include <gtest/gtest.h>

#include "spool_fixture.h"

using spool_test::InstallPrinter;
using spool_test::Open;

namespace {

// Every test starts with the printer installed and h open; TearDown closes h.
class FormsTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        InstallPrinter();
        h = Open();
    }
    void TearDown() override { ClosePrinter(h); }
    // The first call sizes the buffer and the second fills it; the names come back in enumeration
    // order.
    std::vector<std::u16string> Names() {
        DWORD needed = 0, count = 0;
        EnumFormsW(h, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(EnumFormsW(h, 1, buffer.data(), needed, &needed, &count));
        std::vector<std::u16string> names;
        auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) names.push_back(forms[i].pName);
        return names;
    }
    HANDLE h = nullptr;
};

// The imageable area covers the whole paper. Sizes are in thousandths of a millimetre, so 6 inches
// is 6 × 25400 = 152400.
FORM_INFO_1W Form(const char16_t* name, LONG w, LONG hgt, DWORD flags = FORM_PRINTER) {
    return FORM_INFO_1W{flags, const_cast<LPWSTR>(name), {w, hgt}, {0, 0, w, hgt}};
}

TEST_F(FormsTest, AddRules) {
    struct Case {
        const char* name;
        FORM_INFO_1W form;
        BOOL ok;
        DWORD error;
    };
    // The cases run in order and share state: the second and third fail only because the first
    // added "6x8". "a4" clashes with a builtin form regardless of case.
    const Case cases[] = {
        {"new printer form", Form(u"6x8", 152400, 203200), TRUE, 0},
        {"same name again", Form(u"6x8", 152400, 203200), FALSE, ERROR_FILE_EXISTS},
        {"same name in other case", Form(u"6X8", 100000, 100000), FALSE, ERROR_FILE_EXISTS},
        {"name of a builtin form", Form(u"a4", 210000, 297000), FALSE, ERROR_FILE_EXISTS},
        {"user form", Form(u"My paper", 100000, 150000, FORM_USER), TRUE, 0},
        {"builtin flag", Form(u"Fake builtin", 100000, 150000, FORM_BUILTIN), FALSE, ERROR_INVALID_PARAMETER},
        {"empty name", Form(u"", 100000, 150000), FALSE, ERROR_INVALID_FORM_NAME},
        {"zero width", Form(u"Zero", 0, 150000), FALSE, ERROR_INVALID_FORM_SIZE},
        {"area beyond the paper", FORM_INFO_1W{FORM_USER, const_cast<LPWSTR>(u"Wide"), {1000, 1000}, {0, 0, 2000, 1000}},
         FALSE, ERROR_INVALID_FORM_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        // AddFormW takes a non-const pointer, so each case's form is copied out of the const array
        // first.
        FORM_INFO_1W form = c.form;
        EXPECT_EQ(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    auto names = Names();
    // Three attempts at the name, yet exactly one 6x8 form exists.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"6x8"), 1);
    EXPECT_EQ(names.back(), u"My paper");  // added forms follow the builtin ones in order
}

TEST_F(FormsTest, FormsAreSharedByEveryPrinterAndTheServer) {
    InstallPrinter(u"Second", u"USB002");
    // The form is added through a second printer's handle. It then clashes through h and is found
    // by a server handle opened with a null name, looked up as "5X7".
    HANDLE second = Open(u"Second");
    FORM_INFO_1W form = Form(u"5x7", 127000, 177800);
    ASSERT_TRUE(AddFormW(second, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    DWORD needed = 0;
    GetFormW(server, u"5X7", 1, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetFormW(server, u"5X7", 1, buffer.data(), needed, &needed));
    EXPECT_EQ(reinterpret_cast<FORM_INFO_1W*>(buffer.data())->Size.cy, 177800);
    ClosePrinter(server);
    ClosePrinter(second);
}

TEST_F(FormsTest, DeleteRules) {
    // The cases depend on their order: the first deletes this form, so the second finds it gone.
    FORM_INFO_1W form = Form(u"Mine", 1000, 1000, FORM_USER);
    ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
    struct Case {
        const char* name;
        const char16_t* form;
        BOOL ok;
        DWORD error;
    };
    const Case cases[] = {
        {"user form, other case", u"MINE", TRUE, 0},
        {"deleted already", u"Mine", FALSE, ERROR_INVALID_FORM_NAME},
        {"unknown", u"Nothing", FALSE, ERROR_INVALID_FORM_NAME},
        {"builtin", u"Letter", FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeleteFormW(h, c.form), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    auto names = Names();
    // The refused delete left the builtin Letter form in the list.
    EXPECT_NE(std::find(names.begin(), names.end(), u"Letter"), names.end());
    // A deleted name can be added again.
    EXPECT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
}

}  // namespace
