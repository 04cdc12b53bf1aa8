// The printer information dialog of the main page: the values that the printer's peer keeps
// in printer data, set here in the printer's store as the peer would, shown in the rows the
// description lists; the message instead of the dialog when the printer is off line or its
// peer does not answer.
#include "main_page_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <map>

#include "platform/clock.h"
#include "status_peer.h"

namespace ui_test {
namespace {

using testing_support::ScriptedStatusPeer;

// Template of the information dialog; Click hooks a dialog opened from this template and treats it
// as the information dialog.
constexpr WORD kInfoTemplate = 10;

// One record of the rows feature: kind picks the value the row shows, and a shown of zero hides
// the row. The expectations for kAllRows give kinds 1 to 6 as media, status, ribbon, firmware,
// total prints and head prints.
struct Row {
    WORD kind;
    WORD shown;
};

// Replaces every record of the rows feature with one 24-byte record per row, kind at offset 20 and
// shown at offset 22. The vector's order is the order in which the dialog lists the rows.
DescriptionBuilder WithRows(const std::vector<Row>& rows) {
    DescriptionBuilder b = MainPageOnly();
    auto& feature = b.Feature(FEATURE_PRINTER_INFO_ROWS);
    feature.options.clear();
    for (const Row& r : rows) feature.options.push_back(model::OptionRecord(u"row").U16(20, r.kind).U16(22, r.shown).MinSize(24));
    b.Option(FEATURE_PAPER, 1).U16(24, 1221);  // the 5x7 paper's media name
    return b;
}

// What the dialog showed: each row's label and value, hidden rows left out.
struct Shown {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    // Outer height of the dialog in pixels; together with okTop it shows whether rows that are
    // left out give their space back.
    int height = 0;
    int okTop = 0;
};

class PrinterInfoTest : public MainPageTest {
protected:
    void SetUp() override {
        MainPageTest::SetUp();
        if (HasFatalFailure()) return;
        SetPrinterDword(u"IS USB PORT", 1);
    }

    // Stores the value's own bytes as REG_BINARY, so the template argument sets the width: one
    // byte for BYTE, two for WORD, four for DWORD.
    template <class T>
    void SetValue(const char16_t* name, T value) {
        ASSERT_EQ(SetPrinterDataW(Printer(), name, REG_BINARY, reinterpret_cast<LPBYTE>(&value), sizeof value),
                  DWORD(ERROR_SUCCESS));
    }

    // Clicks the information button with a peer as scripted; `opened` tells whether the
    // dialog came (a dialog that comes unexpected fails the test).
    Shown Click(bool& opened, ScriptedStatusPeer::Mode mode = ScriptedStatusPeer::Mode::ImmediateDone,
                bool expectDialog = true) {
        Shown shown;
        opened = false;
        platform::VirtualClockScope clock;
        ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {mode});
        DriverDevMode output{};
        // The sheet itself is cancelled, so only what the dialog showed matters, not the returned
        // device mode.
        EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
            // The hook is registered only when a dialog is expected, and it answers the dialog
            // with IDOK.
            if (expectDialog) user.WhenDialogOpens(kInfoTemplate, [&](HWND dialog) {
                opened = true;
                // Labels are controls 150 to 155 and values 160 to 165; a hidden label drops the
                // whole row from rows.
                for (int r = 0; r < 6; ++r) {
                    if (!IsWindowVisible(GetDlgItem(dialog, 150 + r))) continue;
                    WCHAR label[128] = {}, value[128] = {};
                    GetDlgItemTextW(dialog, 150 + r, label, 128);
                    GetDlgItemTextW(dialog, 160 + r, value, 128);
                    shown.rows.emplace_back(label, value);
                }
                RECT frame{}, ok{};
                GetWindowRect(dialog, &frame);
                GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
                shown.height = frame.bottom - frame.top;
                shown.okTop = ok.top - frame.top;
            }, IDOK);
            // Control 143 of the main page is the information button.
            user.Click(Ctl(sheet, 143));
        }, IDCANCEL), IDCANCEL);
        return shown;
    }
};

const std::vector<Row> kAllRows = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};

TEST_F(PrinterInfoTest, ShowsThePeersValuesInTheDescriptionsRows) {
    SetValue<DWORD>(u"PRINTER STATUS", 0);
    SetValue<BYTE>(u"MOUNTED MEDIA ID", 2);
    SetValue<WORD>(u"RIBBON REMAIN", 321);
    SetValue<WORD>(u"FIRMWARE VERSION", 0x0203);
    SetValue<DWORD>(u"TOTAL PRINT", 4567);
    SetValue<DWORD>(u"TOTAL PRINT HEAD", 89);
    bool opened = false;
    UseFreshDescription(WithRows(kAllRows));
    const Shown all = Click(opened);
    ASSERT_TRUE(opened);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"Media:", u"5x7 media"},        {u"Status:", u"Ready"},          {u"Ribbon remaining:", u"321 prints"},
        {u"Firmware version:", u"2.03"},  {u"Total prints:", u"4567"},     {u"Head prints:", u"89"},
    };
    EXPECT_EQ(all.rows, expected);

    // Rows in the description's order; unlisted and hidden rows take no place.
    UseFreshDescription(WithRows({{2, 1}, {3, 0}, {1, 1}, {5, 1}}));
    const Shown three = Click(opened);
    ASSERT_TRUE(opened);
    const std::vector<std::pair<std::u16string, std::u16string>> ordered = {
        {u"Status:", u"Ready"}, {u"Media:", u"5x7 media"}, {u"Total prints:", u"4567"}};
    EXPECT_EQ(three.rows, ordered);
    // Three fewer visible rows than all six shorten the dialog and raise the OK button by 54
    // pixels, which is 18 per row.
    EXPECT_EQ(all.height - three.height, 54);
    EXPECT_EQ(all.okTop - three.okTop, 54);

    UseFreshDescription(WithRows({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    const Shown none = Click(opened);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(none.rows.empty());
    // Six fewer rows take 6 x 18 = 108 pixels away.
    EXPECT_EQ(all.height - none.height, 108);
}

TEST_F(PrinterInfoTest, StatusTextsMediaAndUnreadableValues) {
    struct Case {
        const char* name;
        DWORD status;
        BYTE media;
        bool ribbon;
        std::vector<std::pair<std::u16string, std::u16string>> rows;
    };
    // The expected rows read status 261 as a ribbon error, 274 as a media mismatch and 12 as empty
    // text. Media 255 and 9 both read as no media. With the ribbon value gone, its row keeps
    // neither label nor value.
    const std::vector<Case> cases = {
        {"ribbon error", 261, 2, true, {{u"Media:", u"5x7 media"}, {u"Status:", u"Ribbon error"}, {u"Ribbon remaining:", u"5 prints"}}},
        {"media mismatch", 274, 255, true, {{u"Media:", u"No media"}, {u"Status:", u"Media mismatch"}, {u"Ribbon remaining:", u"5 prints"}}},
        {"a code without a name", 12, 9, false, {{u"Media:", u"No media"}, {u"Status:", u""}, {u"", u""}}},
    };
    UseFreshDescription(WithRows({{1, 1}, {2, 1}, {3, 1}}));
    for (const auto& c : cases) {
        SetValue<DWORD>(u"PRINTER STATUS", c.status);
        SetValue<BYTE>(u"MOUNTED MEDIA ID", c.media);
        if (c.ribbon)
            SetValue<WORD>(u"RIBBON REMAIN", 5);
        else
            DeletePrinterDataW(Printer(), u"RIBBON REMAIN");
        bool opened = false;
        const Shown shown = Click(opened);
        ASSERT_TRUE(opened) << c.name;
        EXPECT_EQ(shown.rows, c.rows) << c.name;
    }
}

TEST_F(PrinterInfoTest, OfflineOrSilentPrinterGetsTheMessageInstead) {
    struct Case {
        const char* name;
        ScriptedStatusPeer::Mode mode;
        DWORD status;
    };
    const Case cases[] = {
        {"off line", ScriptedStatusPeer::Mode::ImmediateDone, 256},
        {"no peer", ScriptedStatusPeer::Mode::Absent, 0},
        {"peer does not answer", ScriptedStatusPeer::Mode::Silent, 0},
    };
    for (const auto& c : cases) {
        SetValue<DWORD>(u"PRINTER STATUS", c.status);
        // Counting the boxes before the click lets the test demand exactly one new one.
        const size_t boxes = user.MessageBoxes().size();
        user.AnswerNextMessageBox(IDOK);
        bool opened = true;
        // With no dialog expected no hook is set, so any information dialog fails the case.
        Click(opened, c.mode, false);
        EXPECT_FALSE(opened) << c.name;
        ASSERT_EQ(user.MessageBoxes().size(), boxes + 1) << c.name;
        EXPECT_EQ(user.MessageBoxes().back().first, u"Printer Information") << c.name;
    }
}

}  // namespace
}  // namespace ui_test
#endif
