// The pages and dialogs of the installed model's document property sheet as printhost
// options --picture --all shows them, walked the same way: each visible control's text fits
// the control (measured in the control's font, as the platform draws it), each control lies
// inside the window that holds it, and no two visible controls overlap (group boxes, the
// tab control and child dialogs hold others and are not counted). Walked with the printer's
// defaults, with every setting that can come from the printer taken from it (the "set on
// the printer" texts show), and with the grey balance set by its a and b corrections.
#include "sheet_run.h"

#if __has_include("platform/property_sheet.h")
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "options_pictures.h"
#include "options_sheet.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "status_peer.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedStatusPeer;

using printhost::ClassOf;
using printhost::WindowText;

bool IsClass(HWND window, const char16_t* name) { return printhost::SameText(ClassOf(window), name); }

DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

bool IsGroupBox(HWND window) { return IsClass(window, u"Button") && (Style(window) & BS_TYPEMASK) == BS_GROUPBOX; }

// Windows that hold other controls: their own rectangles overlap what they hold.
bool IsHolder(HWND window) {
    return IsGroupBox(window) || IsClass(window, u"#32770") || IsClass(window, u"SysTabControl32");
}

// A text as a control draws it: "&" marks a mnemonic and is not drawn ("&&" draws one).
std::u16string Drawn(const std::u16string& text) {
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            shown.push_back(text[i]);
            continue;
        }
        shown.push_back(text[i]);
    }
    return shown;
}

// Measures texts in a control's font.
class Measure {
public:
    explicit Measure(HWND control) : dc_(CreateCompatibleDC(nullptr)) {
        auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
        if (font) old_ = SelectObject(dc_, font);
    }
    ~Measure() {
        if (old_) SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    SIZE operator()(const std::u16string& text) const {
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<INT>(text.size()), &size);
        return size;
    }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

std::string Describe(HWND control) {
    std::string what = "control " + std::to_string(GetDlgCtrlID(control)) + " (" + platform::ToUtf8(ClassOf(control));
    const std::u16string text = WindowText(control);
    if (!text.empty()) what += " \"" + platform::ToUtf8(text) + "\"";
    return what + ")";
}

// Where a text of `need` does not fit in `room`: the refusal, else empty.
std::string TooBig(const std::u16string& text, SIZE need, LONG roomWidth, LONG roomHeight) {
    if (need.cx <= roomWidth && need.cy <= roomHeight) return {};
    return "its text \"" + platform::ToUtf8(text) + "\" takes " + std::to_string(need.cx) + "x" +
           std::to_string(need.cy) + " pixels where the control has room for " + std::to_string(roomWidth) + "x" +
           std::to_string(roomHeight);
}

// The lines of a left, centred or right static text as the platform breaks it at blanks.
std::vector<std::u16string> StaticLines(const std::u16string& text, LONG width, const Measure& measure) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
        std::u16string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t blank = paragraph.find(u' ', at);
            if (blank == std::u16string::npos) blank = paragraph.size();
            const std::u16string word = paragraph.substr(at, blank - at);
            const std::u16string longer = line.empty() ? word : line + u" " + word;
            if (!line.empty() && measure(longer).cx > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            at = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Why a control's text does not fit it, or empty when it does. The room is the control's
// client area less what the platform draws beside the text (a check mark, a frame, a
// drop-down button).
std::string TextDoesNotFit(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    const LONG w = client.right - client.left, h = client.bottom - client.top;
    const Measure measure(control);
    const DWORD style = Style(control);
    if (IsClass(control, u"Button")) {
        const std::u16string text = Drawn(WindowText(control));
        if (text.empty()) return {};
        switch (style & BS_TYPEMASK) {
            case BS_OWNERDRAW: return {};
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON: return TooBig(text, measure(text), w - 4, h - 2);
            case BS_GROUPBOX: return TooBig(text, measure(text), w - 16, h);
            default: return TooBig(text, measure(text), w - 17, h);  // the 13-pixel mark and a gap
        }
    }
    if (IsClass(control, u"Static")) {
        const DWORD kind = style & SS_TYPEMASK;
        const std::u16string text = Drawn(WindowText(control));
        if (text.empty() || kind == SS_OWNERDRAW || kind == SS_ICON || kind == SS_BITMAP) return {};
        if (kind > SS_RIGHT || (style & SS_CENTERIMAGE)) return TooBig(text, measure(text), w, h);
        const std::vector<std::u16string> lines = StaticLines(text, w, measure);
        const LONG lineHeight = std::max<LONG>(measure(u"X").cy, 1);
        LONG widest = 0;
        for (const auto& line : lines) widest = std::max(widest, measure(line).cx);
        return TooBig(text, SIZE{widest, lineHeight * static_cast<LONG>(lines.size())}, w, h);
    }
    if (IsClass(control, u"Edit")) {
        if (style & ES_MULTILINE) return {};
        const std::u16string text = WindowText(control);
        return text.empty() ? std::string() : TooBig(text, measure(text), w - 4, h);
    }
    if (IsClass(control, u"ComboBox")) {
        // Every choice, as the closed box shows it beside its button.
        const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            if (length <= 0) continue;
            std::u16string item(static_cast<size_t>(length) + 1, u'\0');
            SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<size_t>(length));
            std::string refused = TooBig(item, measure(item), w - 20, h);
            if (!refused.empty()) return "its choice " + std::to_string(i) + ": " + refused;
        }
    }
    return {};
}

// The visible controls inside `window`, through the windows that hold others.
void VisibleControls(HWND window, std::vector<HWND>& controls) {
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        controls.push_back(c);
        if (IsClass(c, u"#32770")) VisibleControls(c, controls);
    }
}

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

RECT ScreenClient(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// What a window as pictured shows wrongly, each naming the picture and the control.
std::vector<std::string> Refusals(HWND window, const std::u16string& title) {
    std::vector<std::string> refused;
    const std::string where = "\"" + platform::ToUtf8(title) + "\": ";
    std::vector<HWND> controls;
    VisibleControls(window, controls);
    for (HWND c : controls) {
        if (const std::string why = TextDoesNotFit(c); !why.empty()) refused.push_back(where + Describe(c) + ": " + why);
        const RECT outer = ScreenClient(GetParent(c)), r = ScreenRect(c);
        if (r.left < outer.left || r.top < outer.top || r.right > outer.right || r.bottom > outer.bottom)
            refused.push_back(where + Describe(c) + " reaches past the edge of the window that holds it");
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        if (IsHolder(controls[i])) continue;
        for (size_t k = i + 1; k < controls.size(); ++k) {
            if (IsHolder(controls[k])) continue;
            RECT a = ScreenRect(controls[i]), b = ScreenRect(controls[k]), both{};
            if (IntersectRect(&both, &a, &b))
                refused.push_back(where + Describe(controls[i]) + " overlaps " + Describe(controls[k]));
        }
    }
    return refused;
}

class PageLayoutTest : public UiLibraryTest {
protected:
    template <class T>
    void SetValue(const char16_t* name, T value) {
        ASSERT_EQ(SetPrinterDataW(Printer(), name, REG_BINARY, reinterpret_cast<LPBYTE>(&value), sizeof value),
                  DWORD(ERROR_SUCCESS));
    }
};

TEST_F(PageLayoutTest, EveryPicturedControlShowsItsTextWholeAndOverlapsNoOther) {
    // A printer that answers, so that the printer information dialog is shown too.
    SetValue<DWORD>(u"IS USB PORT", 1);
    SetValue<DWORD>(u"PRINTER STATUS", 0);
    SetValue<BYTE>(u"MOUNTED MEDIA ID", 1);
    SetValue<WORD>(u"RIBBON REMAIN", 321);
    SetValue<WORD>(u"FIRMWARE VERSION", 0x0203);
    SetValue<DWORD>(u"TOTAL PRINT", 4567);
    SetValue<DWORD>(u"TOTAL PRINT HEAD", 89);
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode fromPrinter = defaults;
    fromPrinter.priv.stg_mask = STG_COPIES | STG_ENLARGE | STG_GAMMA | STG_TONE | STG_SHARPNESS;
    DriverDevMode otherGreyBalance = defaults;
    otherGreyBalance.priv.graybalance_type = defaults.priv.graybalance_type == 2 ? 1 : 2;
    struct State {
        const char* name;
        DriverDevMode devMode;
    };
    const State states[] = {
        {"the printer's defaults", defaults},
        {"settings taken from the printer", fromPrinter},
        {"the other grey balance", otherGreyBalance},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        platform::VirtualClockScope clock;
        ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {ScriptedStatusPeer::Mode::ImmediateDone});
        const fs::path folder = machine.root() / "pictures";
        std::vector<std::u16string> pictured;
        std::vector<std::string> refused;
        std::string error;
        bool taken = false;
        printhost::SheetPictures* current = nullptr;
        platform::user::ScriptedUser walker([&](const std::string& m) {
            if (!current || !current->Claim(m)) ADD_FAILURE() << m;
        });
        printhost::SheetPictures pictures(walker, folder, true);
        current = &pictures;
        pictures.OnEachPicture([&](HWND window, const std::u16string& title) {
            pictured.push_back(title);
            for (auto& r : Refusals(window, title)) refused.push_back(std::move(r));
        });
        auto properties = Export<PropertiesFn>("DrvDocumentProperties");
        ASSERT_NE(properties, nullptr);
        DriverDevMode in = state.devMode, out{};
        walker.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId,
                               [&](HWND sheet) { taken = pictures.Take(sheet, error); }, IDCANCEL);
        properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &out.dm, &in.dm, kPromptCopy);
        std::error_code ec;
        fs::remove_all(folder, ec);
        EXPECT_TRUE(taken) << error;
        EXPECT_TRUE(pictures.Problems().empty()) << pictures.Problems().front();
        // Every page of the model, the image page's children and the main page's dialogs.
        for (const char16_t* title : {u"Main", u"Layout", u"Message", u"About", u"Printer Information"})
            EXPECT_NE(std::find(pictured.begin(), pictured.end(), title), pictured.end()) << platform::ToUtf8(title);
        EXPECT_GE(pictured.size(), 12u);
        for (const auto& r : refused) ADD_FAILURE() << r;
    }
}

// The pictures taken after a change show each page as it shows when its tab is next
// chosen: the layout page's picture size is the paper's chosen on the main page, and the
// main page's cut list, filled anew for that paper, shows a choice.
TEST_F(PageLayoutTest, PicturesShowThePagesAsTheChangesLeftThem) {
    platform::user::ScriptedUser walker([](const std::string& m) { ADD_FAILURE() << m; });
    printhost::SheetPictures pictures(walker, machine.root() / "pictures", false);
    std::u16string tileSize, paper, cut;
    pictures.OnEachPicture([&](HWND sheet, const std::u16string& title) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (title == u"Layout") {
            UpdateWindow(GetDlgItem(page, 510));
            tileSize = WindowText(GetDlgItem(page, 509));
        }
        if (title == u"Main") {
            paper = WindowText(GetDlgItem(page, 111));
            HWND cutList = GetDlgItem(page, 332);
            const LRESULT selected = SendMessageW(cutList, CB_GETCURSEL, 0, 0);
            WCHAR text[64] = {};
            if (selected >= 0 && SendMessageW(cutList, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0) < 64)
                SendMessageW(cutList, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
            cut = reinterpret_cast<const char16_t*>(text);
        }
    });
    auto properties = Export<PropertiesFn>("DrvDocumentProperties");
    ASSERT_NE(properties, nullptr);
    DriverDevMode in = DefaultDevMode(), out{};
    std::string error;
    bool taken = false, chosen = false;
    walker.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
        (void)PropSheet_SetCurSel(sheet, nullptr, 0);
        chosen = walker.Choose(platform::user::ScriptedUser::Control(sheet, 111), u"6x8");
        walker.Pump();
        taken = pictures.Take(sheet, error);
    }, IDCANCEL);
    properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &out.dm, &in.dm, kPromptCopy);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(taken) << error;
    EXPECT_EQ(platform::ToUtf8(paper), "6x8");
    EXPECT_EQ(platform::ToUtf8(tileSize), "1800x2400");
    // The new paper's cut choices show the current one.
    EXPECT_EQ(platform::ToUtf8(cut), "No cut");
}

}  // namespace
}  // namespace ui_test
#endif
