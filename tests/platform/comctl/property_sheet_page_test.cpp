// Property sheet pages on their own (CreatePropertySheetPageW, DestroyPropertySheetPage), and
// the sheets PropertySheetW refuses: what is answered, what the last error says, and that
// every page handed in is released all the same.
#include "property_sheet_fixture.h"

namespace sheet_test {
namespace {

// Set before each call, so an unchanged value afterwards shows the call did not touch the last
// error.
constexpr DWORD kSentinelError = 0xC0FFEEu;

struct BadPageCase {
    const char* name;
    DWORD size;
    DWORD flags;
};

// Sizes of zero, one below the first layout and far beyond any layout, and an in-memory template
// with no template at all.
const BadPageCase kBadPages[] = {
    {"NoSize", 0, 0},
    {"ShorterThanTheFirstLayout", PROPSHEETPAGEW_V1_SIZE - 1, 0},
    {"AbsurdlyLarge", 0x100000, 0},
    {"IndirectWithoutTemplate", sizeof(PROPSHEETPAGEW), PSP_DLGINDIRECT},
};

class BadPageTest : public PropertySheetTest, public ::testing::WithParamInterface<BadPageCase> {};

// An empty g_log shows that not even PSPCB_ADDREF was sent for a refused description.
TEST_P(BadPageTest, IsRefusedBeforeItsCallbackHearsAnything) {
    const BadPageCase& c = GetParam();
    PROPSHEETPAGEW description = Describe(first, c.flags);
    description.dwSize = c.size;
    // pResource shares storage with pszTemplate, so this also clears the template number Describe
    // set.
    if (c.flags & PSP_DLGINDIRECT) description.pResource = nullptr;
    SetLastError(kSentinelError);
    EXPECT_EQ(CreatePropertySheetPageW(&description), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(g_log.empty());
}

// Each case's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Pages, BadPageTest, ::testing::ValuesIn(kBadPages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertySheetTest, NoDescriptionIsRefused) {
    SetLastError(kSentinelError);
    EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The referenced counter goes 3 → 4 on creation and back to 3 on release. A second destroy of the
// same handle fails with ERROR_INVALID_HANDLE and logs nothing, and so does a null handle.
TEST_F(PropertySheetTest, APageLivesFromAddRefToRelease) {
    UINT references = 3;
    PROPSHEETPAGEW description = Describe(first, PSP_USEREFPARENT);
    description.dwSize = PROPSHEETPAGEW_V1_SIZE;  // the first layout is enough
    description.pcRefParent = &references;
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&description);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(references, 4u);
    EXPECT_EQ(g_log, (Log{"First PSPCB_ADDREF"}));
    SetLastError(kSentinelError);
    EXPECT_TRUE(DestroyPropertySheetPage(page));
    // A successful destroy leaves the last error untouched.
    EXPECT_EQ(GetLastError(), kSentinelError);
    EXPECT_EQ(references, 3u);
    EXPECT_EQ(g_log, (Log{"First PSPCB_ADDREF", "First PSPCB_RELEASE"}));
    SetLastError(kSentinelError);
    EXPECT_FALSE(DestroyPropertySheetPage(page));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DestroyPropertySheetPage(nullptr));
    EXPECT_EQ(g_log.size(), 2u);
}

// After creation both the title text and the description's lParam are changed. The tab still reads
// "Kept", and the page still finds its plan, so the page kept its own copies.
TEST_F(PropertySheetTest, TheCallerMayReuseItsDescriptionAtOnce) {
    std::u16string title = u"Kept";
    PROPSHEETPAGEW description = Describe(first, PSP_USETITLE);
    description.pszTitle = title.c_str();
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&description);
    ASSERT_NE(page, nullptr);
    title.assign(u"Gone");
    description.lParam = 0;
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.nPages = 1;
    header.phpage = &page;
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
        WCHAR text[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(TabOf(sheet), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(std::u16string(text), u"Kept");
        EXPECT_NE(first.window, nullptr);  // the page's own copy still carries its lParam
    }, IDOK);
    EXPECT_EQ(PropertySheetW(&header), 1);
}

TEST_F(PropertySheetTest, APageFromATemplateInMemory) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(11), RT_DIALOG);
    ASSERT_NE(resource, nullptr);
    // The dialog resource 11 is copied into a vector that outlives the sheet, and the page is
    // built from those bytes.
    std::vector<BYTE> bytes(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource))),
                            static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource))) +
                                SizeofResource(nullptr, resource));
    PROPSHEETPAGEW description = Describe(first, PSP_DLGINDIRECT);
    description.pResource = reinterpret_cast<LPCDLGTEMPLATE>(bytes.data());
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&description);
    ASSERT_NE(page, nullptr);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.nPages = 1;
    header.phpage = &page;
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
        EXPECT_EQ(CurrentPage(sheet), first.window);
        EXPECT_NE(GetDlgItem(first.window, 101), nullptr);
        EXPECT_EQ(SendMessageW(sheet, PSM_INDEXTOID, 0, 0), 0);  // no template number
    }, IDOK);
    EXPECT_EQ(PropertySheetW(&header), 1);
}

// Sheets that cannot run. `pages` pages of the fixture are handed in (made by the sheet with
// PSH_PROPSHEETPAGE, else as handles); `spoil` breaks the header.
struct RefusedCase {
    const char* name;
    DWORD flags;
    std::function<void(PROPSHEETHEADERW& header, std::vector<PROPSHEETPAGEW>& descriptions,
                       std::vector<HPROPSHEETPAGE>& handles)>
        spoil;
    DWORD error;
    Log expected;
};

// In the two cases the header check refuses first, only the ADDREF entries are logged: the pages
// stay the caller's. Every later refusal releases each page it took.
const RefusedCase kRefused[] = {
    {"HeaderTooShort", 0,
     [](PROPSHEETHEADERW& h, auto&, auto&) { h.dwSize = PROPSHEETHEADERW_V1_SIZE - 1; }, ERROR_INVALID_PARAMETER,
     {"First PSPCB_ADDREF", "Second PSPCB_ADDREF"}},  // not taken: the caller still owns its pages
    {"NoPages", 0, [](PROPSHEETHEADERW& h, auto&, auto&) { h.nPages = 0; }, ERROR_INVALID_PARAMETER,
     {"First PSPCB_ADDREF", "Second PSPCB_ADDREF"}},
    {"ModelessIsNotSupported", 0, [](PROPSHEETHEADERW& h, auto&, auto&) { h.dwFlags |= PSH_MODELESS; },
     ERROR_NOT_SUPPORTED,
     {"First PSPCB_ADDREF", "Second PSPCB_ADDREF", "First PSPCB_RELEASE", "Second PSPCB_RELEASE"}},
    {"WizardIsNotSupported", PSH_PROPSHEETPAGE, [](PROPSHEETHEADERW& h, auto&, auto&) { h.dwFlags |= PSH_WIZARD; },
     ERROR_NOT_SUPPORTED,
     {"First PSPCB_ADDREF", "Second PSPCB_ADDREF", "First PSPCB_RELEASE", "Second PSPCB_RELEASE"}},
    {"AHandleThatIsNoPage", 0,
     [](PROPSHEETHEADERW& h, auto&, std::vector<HPROPSHEETPAGE>& handles) {
         // The header's own address stands third among two real pages. The push_back may move the
         // vector's storage, so phpage is read from data() only after it.
         handles.push_back(reinterpret_cast<HPROPSHEETPAGE>(&h));
         h.nPages = 3;
         h.phpage = handles.data();
     },
     ERROR_INVALID_PARAMETER,
     {"First PSPCB_ADDREF", "Second PSPCB_ADDREF", "First PSPCB_RELEASE", "Second PSPCB_RELEASE"}},
    {"ADescriptionWithABadSize", PSH_PROPSHEETPAGE,
     [](PROPSHEETHEADERW&, std::vector<PROPSHEETPAGEW>& descriptions, auto&) { descriptions[1].dwSize = 4; },
     ERROR_INVALID_PARAMETER, {"First PSPCB_ADDREF", "First PSPCB_RELEASE"}},
    {"NoPageCanBeShown", PSH_PROPSHEETPAGE,
     [](PROPSHEETHEADERW&, std::vector<PROPSHEETPAGEW>& descriptions, auto&) {
         // No page has a template the resources can supply; each page is created through its
         // callback and then released.
         for (auto& d : descriptions) d.pszTemplate = MAKEINTRESOURCEW(99);
     },
     ERROR_RESOURCE_NAME_NOT_FOUND,
     {"First PSPCB_ADDREF", "Second PSPCB_ADDREF", "First PSPCB_CREATE", "Second PSPCB_CREATE", "First PSPCB_RELEASE",
      "Second PSPCB_RELEASE"}},
};

class RefusedSheetTest : public PropertySheetTest, public ::testing::WithParamInterface<RefusedCase> {};

// Made as handles, pages get ADDREF before PropertySheetW; with PSH_PROPSHEETPAGE the sheet makes
// them itself. The window count must not change, because a refused sheet leaves no window.
TEST_P(RefusedSheetTest, AnswersMinusOne) {
    const RefusedCase& c = GetParam();
    std::vector<PROPSHEETPAGEW> descriptions{Describe(first), Describe(second)};
    std::vector<HPROPSHEETPAGE> handles;
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = c.flags;
    header.nPages = 2;
    if (c.flags & PSH_PROPSHEETPAGE) {
        header.ppsp = descriptions.data();
    } else {
        for (auto& d : descriptions) handles.push_back(CreatePropertySheetPageW(&d));
        header.phpage = handles.data();
    }
    c.spoil(header, descriptions, handles);
    size_t windows = platform::user::testing::LiveWindows();
    SetLastError(kSentinelError);
    EXPECT_EQ(PropertySheetW(&header), -1);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
    EXPECT_EQ(g_log, c.expected);
    // Pages the sheet did not take are still the caller's (handles that are none are refused).
    for (HPROPSHEETPAGE h : handles) DestroyPropertySheetPage(h);
}

INSTANTIATE_TEST_SUITE_P(Sheets, RefusedSheetTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A null header is refused with -1 and ERROR_INVALID_PARAMETER, and there are no pages to release.
TEST_F(PropertySheetTest, NoHeaderIsRefused) {
    SetLastError(kSentinelError);
    EXPECT_EQ(PropertySheetW(nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace sheet_test
