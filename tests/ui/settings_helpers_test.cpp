// The pieces behind the main page's settings files and printer information, reached
// directly: the dialogs' filter, the path message that never overflows, the refresh of the
// pages that are alive, and the printer status texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/description.h"
#include "description_builder.h"
#include "printer_info_dialog.h"
#include "printer_properties.h"
#include "settings_file_commands.h"

namespace {

using namespace ui;

// Splits a list of zero-terminated strings into its parts, reading only the first `used`
// characters and stopping at the first empty string. The empty string that closes the list is
// therefore never one of the parts.
std::vector<std::u16string> FilterParts(const WCHAR* filter, size_t used) {
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < used && filter[i]) {
        std::u16string part(filter + i);
        parts.push_back(part);
        i += part.size() + 1;
    }
    return parts;
}

TEST(SettingsFilterTest, EverySeparatorBecomesAZeroHoweverLongTheTypeName) {
    struct Case {
        const char* name;
        std::u16string type;
    };
    const Case cases[] = {
        {"short", u"Settings"},
        {"longer than 64 characters", std::u16string(90, u'x')},
        {"the longest name a string holds", std::u16string(260, u'y')},
    };
    for (const auto& c : cases) {
        WCHAR filter[SETTINGS_FILTER_CHARS];
        // The '#' fill shows any character the filter writes beyond its own end.
        std::fill(std::begin(filter), std::end(filter), u'#');
        const size_t used = MakeSettingsFilter(c.type.c_str(), filter, SETTINGS_FILTER_CHARS);
        ASSERT_GT(used, 0u) << c.name;
        // For "Settings" the parts are "Settings (*.KTF)" with 16 characters and "*.KTF" with 5.
        // With a zero after each and the closing zero, that is 17 + 6 + 1 = 24 characters used.
        const std::vector<std::u16string> expected = {c.type + u" (*.KTF)", u"*.KTF"};
        EXPECT_EQ(FilterParts(filter, used), expected) << c.name;
        // `used` counts both the zero of the last part and the closing zero, so the last two
        // characters it covers must both be zero.
        EXPECT_EQ(filter[used - 1], 0) << c.name;
        EXPECT_EQ(filter[used - 2], 0) << c.name << ": closed by an empty string";
        EXPECT_EQ(filter[used], u'#') << c.name << ": nothing written beyond";
    }
    WCHAR small[20];
    // Twenty characters are fewer than the 24 that "Settings" needs, so the call answers 0. It
    // still leaves an empty string at the start of the buffer.
    EXPECT_EQ(MakeSettingsFilter(u"Settings", small, 20), 0u) << "a filter that does not fit is refused";
    EXPECT_EQ(small[0], 0);
}

TEST(PathMessageTest, ThePathFitsOrIsShortenedVisiblyNeverBeyondTheBuffer) {
    struct Case {
        const char* name;
        std::u16string format;
        std::u16string path;
        size_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"fits", u"Cannot save %s.", u"C:\\a.txt", 64, u"Cannot save C:\\a.txt."},
        {"percent signs", u"100%% sure: %s %d", u"C:\\b", 64, u"100% sure: C:\\b %d"},
        {"second %s stays text", u"%s and %s", u"P", 64, u"P and %s"},
        {"shortened in the middle", u"No %s!", u"C:\\abcdefghijklmnopqrstuvwxyz", 20, u"No C:\\abc...uvwxyz!"},
        {"no room for the path", u"0123456789%s", u"C:\\x", 12, u"0123456789"},
    };
    for (const auto& c : cases) {
        // The buffer is four characters longer than the capacity given, and filled with '#'. A
        // write at index `capacity` therefore shows as a changed character.
        std::vector<WCHAR> out(c.capacity + 4, u'#');
        FormatPathMessage(c.format.c_str(), c.path.c_str(), out.data(), c.capacity);
        EXPECT_EQ(std::u16string(out.data()), c.expected) << c.name;
        // The message and its zero must fit within the capacity, whatever the path's length.
        EXPECT_LE(std::u16string(out.data()).size() + 1, c.capacity) << c.name;
        EXPECT_EQ(out[c.capacity], u'#') << c.name << ": written beyond the buffer";
    }
    // The longest message string with the longest path the dialogs give: all of it shows.
    const std::u16string format = std::u16string(97, u'm') + u"%s";
    const std::u16string path = u"C:\\" + std::u16string(256, u'p');
    WCHAR text[SETTINGS_MESSAGE_CHARS + SETTINGS_FILE_CHARS];
    FormatPathMessage(format.c_str(), path.c_str(), text, SETTINGS_MESSAGE_CHARS + SETTINGS_FILE_CHARS);
    EXPECT_EQ(std::u16string(text), std::u16string(97, u'm') + path);
}

// Records each window passed to a refresh function, in call order. The test compares this list
// with the windows it expects.
std::vector<HWND> g_refreshed;
void Refreshed(HWND window) { g_refreshed.push_back(window); }

// Each slot is set up to fail one condition. IMAGE has a window but is not alive, TEMPLATE is
// alive with no window, TONE is alive with a destroyed window, and SETTING_LOCK has neither and no
// function. Only MESSAGE and LAYOUT pass every condition.
TEST(LoadRefreshTest, OnlyAlivePagesWithAWindowAreRefreshedInOrder) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RefreshStandIn";
    // Windows of this class use the default window procedure, so they stand in for pages without
    // running any page code.
    RegisterClassW(&wc);
    UiContext context{};
    HWND windows[UI_PAGE_SLOTS] = {};
    for (int slot : {PAGE_SLOT_MESSAGE, PAGE_SLOT_IMAGE, PAGE_SLOT_LAYOUT, PAGE_SLOT_TONE})
        windows[slot] = context.pageWindow[slot] =
            CreateWindowExW(0, u"RefreshStandIn", u"page", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPageAlive(PAGE_SLOT_MESSAGE, TRUE);
    SetPageAlive(PAGE_SLOT_LAYOUT, TRUE);
    SetPageAlive(PAGE_SLOT_TEMPLATE, TRUE);  // alive in another sheet, no window in this one
    SetPageAlive(PAGE_SLOT_TONE, TRUE);
    DestroyWindow(windows[PAGE_SLOT_TONE]);  // a window that is gone
    const PageRefreshEntry entries[] = {{PAGE_SLOT_MESSAGE, Refreshed}, {PAGE_SLOT_IMAGE, Refreshed},
                                        {PAGE_SLOT_LAYOUT, Refreshed},  {PAGE_SLOT_TEMPLATE, Refreshed},
                                        {PAGE_SLOT_TONE, Refreshed},    {PAGE_SLOT_SETTING_LOCK, nullptr}};
    g_refreshed.clear();
    RefreshOpenPages(&context, entries, sizeof entries / sizeof entries[0]);
    const std::vector<HWND> expected = {windows[PAGE_SLOT_MESSAGE], windows[PAGE_SLOT_LAYOUT]};
    EXPECT_EQ(g_refreshed, expected);
    // The alive flags are not held in the context, so they are cleared here and do not carry over
    // to later tests.
    for (int slot = 0; slot < UI_PAGE_SLOTS; ++slot) SetPageAlive(slot, FALSE);
    for (HWND w : windows)
        if (w && IsWindow(w)) DestroyWindow(w);

    size_t count = 0;
    // The table the settings load uses lists six slots in a fixed order, and each one has a
    // refresh function.
    const PageRefreshEntry* order = SettingsLoadRefreshes(&count);
    const int slots[] = {PAGE_SLOT_MESSAGE, PAGE_SLOT_IMAGE, PAGE_SLOT_LAYOUT, PAGE_SLOT_TEMPLATE, PAGE_SLOT_TONE,
                         PAGE_SLOT_SETTING_LOCK};
    ASSERT_EQ(count, 6u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(order[i].slot, slots[i]) << i;
        EXPECT_NE(order[i].refresh, nullptr) << "every page a file changes is refreshed: " << i;
    }
}

TEST(PrinterStatusTextTest, EachCodeHasItsString) {
    // The table pins each code to its string id. Codes 3, 12, 255 and 279 come back unchanged. 260
    // and 261 share one id, and so do 273 and 274.
    const std::pair<DWORD, UINT> cases[] = {{0, 1120},   {1, 1121},   {2, 1199},   {3, 3},      {12, 12},
                                            {255, 255},  {256, 1122}, {260, 1126}, {261, 1126}, {262, 1127},
                                            {273, 1138}, {274, 1138}, {275, 5221}, {278, 5224}, {279, 279}};
    for (const auto& [status, id] : cases) EXPECT_EQ(PrinterStatusTextId(status), id) << status;
}

// The split-screen setting is saved as the index of the option with the same picture count
// and the same gap; both must match, and no match saves the first option.
TEST(SplitIndexTest, BothCountAndGapChooseTheOptionElseTheFirst) {
    auto model = testing_support::DescriptionBuilder::Minimal()
                     .SplitScreen({{1, 0}, {2, 10}, {4, 10}, {4, 0}})
                     .Load();
    ASSERT_NE(model, nullptr);
    struct Case {
        WORD count, gap;
        int index;
    };
    // A count or gap from one option paired with the other field of a different option matches
    // nothing, so it falls back to index 0.
    const Case cases[] = {{1, 0, 0}, {2, 10, 1}, {4, 10, 2}, {4, 0, 3},
                          {2, 0, 0},   // the count of option 1 with the gap of option 0
                          {1, 10, 0},  // the gap of option 1 with the count of option 0
                          {3, 10, 0}, {4, 5, 0}};
    for (const auto& c : cases) {
        // The zeroed private part leaves only the count and the gap for the lookup to compare.
        DevModePrivate p{};
        p.main_splitscreen = c.count;
        p.split_gap = c.gap;
        EXPECT_EQ(SplitOptionIndex(model.get(), &p), c.index) << c.count << "/" << c.gap;
    }
}

// Messages formatted as the spooler's job admission asks for them: each conversion, and a
// buffer of exactly the needed size, one less, and none.
TEST(ResourceMessageTest, EachConversionAndTheBufferLimits) {
    struct Case {
        const char16_t* format;
        DWORD value;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"%d", 0xFFFFFFFEu, u"-2"},          {u"%d", 123, u"123"},
        {u"%u", 0xFFFFFFFEu, u"4294967294"},  {u"%x", 0xAB12CDu, u"ab12cd"},
        {u"%X", 0xAB12CDu, u"AB12CD"},        {u"<%c>", u'Q', u"<Q>"},
        {u"100%% of %u", 7, u"100% of 7"},    {u"%q", 0, u"q"},
    };
    for (const auto& c : cases) {
        WCHAR text[64];
        DWORD needed = 0;
        const DWORD written = FormatResourceMessage(nullptr, text, 64, &needed, c.format, c.value);
        EXPECT_EQ(std::u16string(text), c.expected) << std::string(c.expected.begin(), c.expected.end());
        // `written` leaves out the terminating zero and `needed` counts it. For "123" they are 3
        // and 4.
        EXPECT_EQ(written, c.expected.size());
        EXPECT_EQ(needed, c.expected.size() + 1);
    }
    WCHAR text[16];
    DWORD needed = 0;
    // Two string arguments fill two %s conversions: "one and two" is 11 characters.
    EXPECT_EQ(FormatResourceMessage(nullptr, text, 16, &needed, u"%s and %s", u"one", u"two"), 11u);
    EXPECT_EQ(std::u16string(text), u"one and two");
    // Exactly the needed size, one less (the last character gives way to the zero), none.
    for (DWORD size : {12u, 11u}) {
        std::fill(std::begin(text), std::end(text), u'#');
        needed = 0;
        const DWORD written = FormatResourceMessage(nullptr, text, size, &needed, u"%s and %s", u"one", u"two");
        EXPECT_EQ(needed, 12u) << size;
        // With size 12 all 11 characters are written. With size 11 only "one and tw" fits before
        // the zero, yet `needed` still reports 12.
        EXPECT_EQ(written, size - 1) << size;
        EXPECT_EQ(std::u16string(text), std::u16string(u"one and two").substr(0, size - 1)) << size;
        EXPECT_EQ(text[size], u'#') << size << ": written beyond the buffer";
    }
    needed = 0;
    // With no buffer and size 0, nothing is written, but `needed` is still reported. "42%" is 3
    // characters, plus the zero, giving 4.
    EXPECT_EQ(FormatResourceMessage(nullptr, nullptr, 0, &needed, u"%u%%", 42u), 0u);
    EXPECT_EQ(needed, 4u);
}

}  // namespace
