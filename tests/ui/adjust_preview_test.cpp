// The adjusted pictures on test dialogs of the test's own (the image page's control ids),
// over a real sheet context of the installed printer: each picture compared pixel by pixel
// with the picture passed through the installed image-adjust library called directly with
// the same adjustments; the colour mark, the chart position dot, the preview picture's
// choice, pictures that are missing or damaged, and leaks.
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adjust_preview.h"
#include "common/helper_libraries.h"
#include "common/printer_access.h"
#include "model_data.h"
#include "page_mechanics.h"
#include "platform/scripted_user.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using namespace ui;
using platform::user::WindowSnapshot;

// Dialog templates of the test's own resources. SetUp builds the page from the first one, the
// balance, quality, grey and print-adjust children inside it, and the colour detail dialog beside
// them. The drawing code finds the children through the context's child slots, not through these
// ids.
constexpr WORD kPageTemplate = 400, kBalanceTemplate = 401, kQualityTemplate = 402, kGrayTemplate = 403,
               kPrintAdjustTemplate = 404, kDetailTemplate = 405;
// Files in the installed driver folder. The sample picture and the colour wheel are read straight
// from disk, so that the expected pictures start from the same bytes the drawing code loads.
constexpr const char* kPreviewFile = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEPREV.BMP";
constexpr const char* kWheelFile = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEHSV.BMP";
// The library is bound a second time from this path into `direct`. That gives expected pictures
// from the library itself, apart from the context's own binding.
constexpr const char16_t* kAdjustLibrary = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEKLX.DLL";

// Each test dialog hands its `lParam` (the context) to InitPageContext with no page slot and
// clears the updating state. It returns FALSE, so the dialog sets no focus of its own.
INT_PTR CALLBACK PictureDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
            ClearUpdating(dialog);
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // The chart-position control has its own painter. Every other owner-drawn control goes
            // to DrawAdjustPreview, which has to tell the pictures apart by id. TRUE marks the
            // draw as handled.
            if (item->CtlID == PREVIEW_CHART_POSITION)
                DrawChartPosition(dialog, item);
            else
                DrawAdjustPreview(dialog, item);
            return TRUE;
        }
    }
    // Any other message gets the dialog manager's default handling.
    return FALSE;
}

// A 24-bit picture with its rows top row first, as B,G,R bytes.
struct Picture {
    // The width and height are taken from the file header as they stand. Each row holds exactly 3
    // × width bytes, with the file's row padding dropped.
    int width = 0, height = 0;
    std::vector<std::vector<BYTE>> rows;
    // `x` and `y` count from the top-left. Callers keep them inside the picture, because the row
    // vector is indexed unchecked. The bytes are stored B,G,R, so RGB takes them in reverse.
    COLORREF At(int x, int y) const {
        const BYTE* p = rows[static_cast<size_t>(y)].data() + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
};

// A 24-bit bottom-up BMP file (as the build draws them) read as it stands.
Picture ReadBmp(const std::string& bytes) {
    // Any input under 54 bytes (the file header plus the info header) returns a picture of width
    // and height 0 with no rows. Comparing against it checks no points.
    Picture p;
    if (bytes.size() < 54) return p;
    // The offsets are fields of the standard BMP header: 10 holds the pixel data offset, 18 the
    // width and 22 the height, each a little-endian 32-bit value.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    p.width = static_cast<int>(u32(18));
    p.height = static_cast<int>(u32(22));
    // File rows are padded to a multiple of 4 bytes. For width 10: (240 + 31) / 32 = 8, and 8 × 4
    // = 32 bytes per row, where only 30 are pixels. For width 160 the stride is exactly 480.
    const size_t stride = ((size_t(p.width) * 24 + 31) / 32) * 4, offset = u32(10);
    for (int y = 0; y < p.height; ++y) {
        // The file stores the bottom row first, so top row `y` is read from file row height − 1 −
        // y. With height 4, row 0 comes from file row 3.
        const size_t at = offset + stride * size_t(p.height - 1 - y);
        p.rows.emplace_back(bytes.begin() + at, bytes.begin() + at + 3 * size_t(p.width));
    }
    return p;
}

class AdjustPreviewTest : public UiLibraryTest {
protected:
    // The description is replaced before any context exists, and the model data cache is dropped
    // so the new switches are read. PreviewSwitch is virtual and is called here, after
    // construction, so a subclass's value is the one written.
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        // Grey balance of both kinds (chosen with combo 398) and previews on.
        testing_support::DescriptionBuilder b = testing_support::DescriptionBuilder::Minimal();
        b.Device(300, 3);
        b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches").U16(28, PreviewSwitch()).MinSize(40)};
        UseDescription(b);
        FreeModelDataCache();
        // A plain top-level window owns every test dialog. A second RegisterClassW in a later test
        // fails because the class exists, but creation still uses it.
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PreviewSheet";
        RegisterClassW(&wc);
        sheet = CreateWindowExW(0, u"PreviewSheet", u"sheet", WS_OVERLAPPED, 0, 0, 600, 500, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(sheet, nullptr);
        ShowWindow(sheet, SW_SHOW);
        // The context loads its library through the printer, and `direct` binds it by path.
        // TearDown frees both.
        context = CreateUiContext(Printer(), nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(LoadImageAdjustLibrary(Printer(), &context->imageAdjustBinding));
        ASSERT_TRUE(BindImageAdjustLibrary(kAdjustLibrary, &direct));
        // The preview state kept between paints starts afresh before the dialogs first paint. The
        // colour-detail test passes 4 for a strip whose mark was drawn at yellow.
        ResetPreviewState(0);
        page = Make(kPageTemplate, sheet);
        // Slot 2 is left empty. Only slots 0, 1, 3 and 4 hold children, and the detail dialog sits
        // in no slot.
        context->imageChildWindow[0] = Make(kBalanceTemplate, page);
        context->imageChildWindow[1] = Make(kQualityTemplate, page);
        context->imageChildWindow[3] = Make(kGrayTemplate, page);
        context->imageChildWindow[4] = Make(kPrintAdjustTemplate, page);
        detail = Make(kDetailTemplate, page);
        // The grey child's combo gets two kinds. Item 1 carries item data 1. Item 0 is selected,
        // so grey balance starts as the "a and b" kind.
        HWND kinds = GetDlgItem(context->imageChildWindow[3], 398);
        SendMessageW(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a and b"));
        SendMessageW(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"chart"));
        SendMessageW(kinds, CB_SETITEMDATA, 1, 1);
        SendMessageW(kinds, CB_SETCURSEL, 0, 0);
    }
    // Destroying the sheet takes the page and the detail dialogs with it. This happens before the
    // libraries and the context they draw with are freed.
    void TearDown() override {
        if (sheet) DestroyWindow(sheet);
        FreeImageAdjustLibrary(&direct);
        if (context) {
            FreeImageAdjustLibrary(&context->imageAdjustBinding);
            DestroyUiContext(context);
        }
        UiLibraryTest::TearDown();
    }

    // Previews are on here. PreviewSwitchTwoTest returns 2 instead.
    virtual WORD PreviewSwitch() const { return 1; }

    // The context travels as `lParam` into WM_INITDIALOG. EXPECT rather than ASSERT lets a missing
    // template fail the test while still returning null.
    HWND Make(WORD templateId, HWND parent) {
        HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(templateId), parent, PictureDialogProc,
                                         reinterpret_cast<LPARAM>(context));
        EXPECT_NE(dialog, nullptr) << templateId;
        ShowWindow(dialog, SW_SHOW);
        return dialog;
    }
    HWND Child(int index) { return context->imageChildWindow[index]; }
    void SetEdit(HWND dialog, int id, const char16_t* text) { SetDlgItemTextW(dialog, id, text); }

    // The picture passed through the library row by row with `params`, as the page must.
    Picture Adjusted(Picture p, const INT* params) {
        // Every row goes through the library as its own one-row picture, with a copy of the
        // parameters. `p` is taken by value, so the caller's picture stays unadjusted.
        for (auto& row : p.rows) direct.entry(row.data(), p.width, 1, 0, 0, p.width, 1, const_cast<INT*>(params), 0);
        return p;
    }

    // Pixels of `control` that differ from `expected` placed centred; sample points only.
    std::vector<std::string> Compare(HWND dialog, int control, const Picture& expected) {
        // The control is invalidated with erase, then snapshotted. The expected picture is placed
        // centred in the snapshot, and 16 points at 1/8, 3/8, 5/8 and 7/8 of each axis are
        // checked. For width 160 in a 200-wide control, x0 = 20 and x = 20, 60, 100, 140.
        std::vector<std::string> faults;
        InvalidateRect(GetDlgItem(dialog, control), nullptr, TRUE);
        WindowSnapshot shot(GetDlgItem(dialog, control));
        // A failed snapshot is reported as a single fault, not as pixel faults.
        if (!shot.Valid()) return {"no snapshot"};
        const int x0 = (shot.Width() - expected.width) / 2, y0 = (shot.Height() - expected.height) / 2;
        for (int fy : {1, 3, 5, 7})
            for (int fx : {1, 3, 5, 7}) {
                const int x = expected.width * fx / 8, y = expected.height * fy / 8;
                if (shot.Pixel(x0 + x, y0 + y) != expected.At(x, y))
                    faults.push_back("pixel " + std::to_string(x) + "," + std::to_string(y));
            }
        return faults;
    }

    UiContext* context = nullptr;
    ImageAdjustLibrary direct{};
    HWND sheet = nullptr;
    HWND page = nullptr;
    HWND detail = nullptr;
};

// Every case first writes "0" into every edit, so values from the case before do not carry over.
// FillPreviewAdjustments must then give exactly the listed parameters, and the page picture must
// equal the sample run through the library with them.
TEST_F(AdjustPreviewTest, PagePreviewIsTheSamplePictureAdjustedAsTheChildrenShow) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char16_t*>> balance, quality, gray;
        int grayKindItem;
        std::vector<std::pair<int, int>> params;  // index, value
    };
    // In the "a and b" kind, edits 349 and 351 give parameters 10 and 11 and edit 343 is ignored.
    // In the chart kind (item 1), 343, 345 and 347 give 7, 8 and 9 and 349 is ignored. Text that
    // is not a number, and a lone "-", read as 0. Extreme values pass through unclamped, −999999
    // included.
    const std::vector<Case> cases = {
        {"neutral", {}, {}, {}, 0, {}},
        {"colour balance", {{213, u"20"}, {214, u"-12"}, {215, u"7"}}, {}, {}, 0, {{0, 20}, {1, -12}, {2, 7}}},
        {"tone dark light", {}, {{246, u"30"}, {245, u"-40"}, {247, u"25"}, {244, u"2"}}, {}, 0,
         {{4, 30}, {5, -40}, {6, 25}, {3, 2}}},
        {"grey balance a and b", {}, {}, {{349, u"30"}, {351, u"12"}, {343, u"9"}}, 0, {{10, 30}, {11, 12}}},
        {"grey balance a and b below zero", {}, {}, {{349, u"-7"}, {351, u"-20"}}, 0, {{10, -7}, {11, -20}}},
        {"grey balance chart", {}, {}, {{343, u"-15"}, {345, u"20"}, {347, u"3"}, {349, u"30"}}, 1,
         {{7, -15}, {8, 20}, {9, 3}}},
        {"not a number reads 0", {{213, u"abc"}, {214, u"-"}}, {}, {}, 0, {}},
        {"extreme values", {{213, u"32767"}, {215, u"-32768"}}, {{246, u"-999999"}}, {{349, u"65535"}}, 0,
         {{0, 32767}, {2, -32768}, {4, -999999}, {10, 65535}}},
    };
    const Picture sample = ReadBmp(machine.ReadFile(kPreviewFile));
    ASSERT_EQ(sample.width, 160);
    for (const auto& c : cases) {
        for (int id : {213, 214, 215}) SetEdit(Child(0), id, u"0");
        for (int id : {244, 245, 246, 247}) SetEdit(Child(1), id, u"0");
        for (int id : {343, 345, 347, 349, 351}) SetEdit(Child(3), id, u"0");
        for (auto& [id, text] : c.balance) SetEdit(Child(0), id, text);
        for (auto& [id, text] : c.quality) SetEdit(Child(1), id, text);
        for (auto& [id, text] : c.gray) SetEdit(Child(3), id, text);
        SendMessageW(GetDlgItem(Child(3), 398), CB_SETCURSEL, static_cast<WPARAM>(c.grayKindItem), 0);
        // Both arrays start zeroed so the whole-array memcmp compares only what was filled.
        INT params[IMAGE_ADJUST_PARAMS] = {};
        for (auto& [index, value] : c.params) params[index] = value;
        INT filled[IMAGE_ADJUST_PARAMS] = {};
        FillPreviewAdjustments(context, filled);
        EXPECT_EQ(std::memcmp(filled, params, sizeof params), 0) << c.name;
        const auto faults = Compare(page, PREVIEW_PAGE_PICTURE, Adjusted(sample, params));
        EXPECT_TRUE(faults.empty()) << c.name << ": " << testing::PrintToString(faults);
    }
}

// The device mode's per-colour corrections land at fixed parameter offsets: hue[c] at 12 + c,
// sat[c] at 18 + c, val[c] at 24 + c and intensity[c] at 30 + c. So sat[2] is 20 and intensity[5]
// is 35. They apply both to the wheel and to the detail dialog's page picture.
TEST_F(AdjustPreviewTest, ColourCorrectionsOfTheDeviceModeAdjustTheWheelAndThePreview) {
    DevModePrivate& p = context->devMode.priv;
    p.hue[0] = 30, p.sat[2] = -50, p.val[4] = 40, p.intensity[5] = -20;
    INT params[IMAGE_ADJUST_PARAMS] = {};
    params[12] = 30, params[20] = -50, params[28] = 40, params[35] = -20;
    const Picture wheel = ReadBmp(machine.ReadFile(kWheelFile));
    ASSERT_EQ(wheel.width, 120);
    const Picture adjusted = Adjusted(wheel, params);
    EXPECT_TRUE(Compare(detail, PREVIEW_COLOUR_WHEEL, adjusted).empty());
    // Checks against the unadjusted wheel, so a match with `adjusted` cannot come from corrections
    // that change nothing.
    EXPECT_FALSE(Compare(detail, PREVIEW_COLOUR_WHEEL, wheel).empty()) << "the corrections changed nothing";
    const auto faults = Compare(detail, PREVIEW_PAGE_PICTURE, Adjusted(ReadBmp(machine.ReadFile(kPreviewFile)), params));
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// Once the context's binding is freed, the picture is drawn as read, even with an edit set.
TEST_F(AdjustPreviewTest, WithoutTheLibraryThePicturesAreShownUnadjusted) {
    FreeImageAdjustLibrary(&context->imageAdjustBinding);
    SetEdit(Child(0), 213, u"25");
    EXPECT_TRUE(Compare(page, PREVIEW_PAGE_PICTURE, ReadBmp(machine.ReadFile(kPreviewFile))).empty());
}

// Every sample point of the control shows one and the same colour: nothing was drawn.
bool Blank(HWND control) {
    // Compares 49 points on a 7×7 grid with the centre colour.
    WindowSnapshot shot(control);
    const COLORREF first = shot.Pixel(shot.Width() / 2, shot.Height() / 2);
    for (int fy = 1; fy < 8; ++fy)
        for (int fx = 1; fx < 8; ++fx)
            if (shot.Pixel(shot.Width() * fx / 8, shot.Height() * fy / 8) != first) return false;
    return true;
}

// Each picture file is damaged six ways while the other picture must still show, so one file's
// failure stays with its own control. Afterwards the good bytes go back, and the control must show
// the picture again.
TEST_F(AdjustPreviewTest, AMissingOrDamagedPictureLeavesTheControlEmpty) {
    struct Target {
        const char* file;
        HWND dialog;
        int control;
        const char* other;  // the picture beside it, which still shows
        HWND otherDialog;
        int otherControl;
    };
    const Target targets[] = {
        {kPreviewFile, page, PREVIEW_PAGE_PICTURE, kWheelFile, detail, PREVIEW_COLOUR_WHEEL},
        {kWheelFile, detail, PREVIEW_COLOUR_WHEEL, kPreviewFile, page, PREVIEW_PAGE_PICTURE},
    };
    for (const auto& t : targets) {
        const std::string good = machine.ReadFile(t.file);
        std::string badMagic = good;
        badMagic[0] = 'X';
        std::string hugeWidth = good;
        // Offset 18 is the width field that ReadBmp also reads. Here it is set far beyond the
        // pixel data the file holds.
        const uint32_t width = 0x7FFFFFF;
        std::memcpy(hugeWidth.data() + 18, &width, 4);
        struct Case {
            const char* name;
            bool present;
            std::string bytes;
        };
        const Case cases[] = {
            {"missing", false, ""},
            {"empty", true, ""},
            {"headers only", true, good.substr(0, 54)},
            {"truncated pixels", true, good.substr(0, good.size() / 2)},
            {"not a BMP", true, badMagic},
            {"width beyond the data", true, hugeWidth},
        };
        for (const auto& c : cases) {
            // The file is removed first so the "missing" case really has none. The "empty" case
            // writes a zero-length file. The preview state is reset after each rewrite, so the
            // next paint starts afresh.
            std::filesystem::remove(machine.Host(t.file));
            if (c.present) machine.WriteFile(t.file, c.bytes);
            ResetPreviewState(0);
            InvalidateRect(GetDlgItem(t.dialog, t.control), nullptr, TRUE);
            EXPECT_TRUE(Blank(GetDlgItem(t.dialog, t.control))) << t.file << " " << c.name;
            EXPECT_TRUE(Compare(t.otherDialog, t.otherControl, ReadBmp(machine.ReadFile(t.other))).empty())
                << t.file << " " << c.name;
        }
        machine.WriteFile(t.file, good);
        ResetPreviewState(0);
        EXPECT_TRUE(Compare(t.dialog, t.control, ReadBmp(good)).empty()) << t.file;
    }
}

// PreviewPicturePath also returns whether the choice differs from the previous call. The trace:
// sample (changed), sample (same), saving flag set with no file (still sample, same), file present
// (thumbnail, changed), flag cleared with the file still there (sample, changed). The file is
// written with two bytes only, and its presence decides the choice.
TEST_F(AdjustPreviewTest, ThePreviewIsTheThumbnailWhileThumbnailsAreSavedAndOneExists) {
    WCHAR thumbnail[MAX_PATH] = {}, sample[MAX_PATH] = {}, path[MAX_PATH] = {};
    ASSERT_TRUE(ThumbnailFilePath(Printer(), thumbnail));
    ASSERT_TRUE(PathFromDriverStem(Printer(), nullptr, sample, MAX_PATH, u"PREV.BMP"));
    std::error_code ec;
    // The error code keeps an absent file from throwing.
    std::filesystem::remove(machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.PRV"), ec);
    struct Step {
        const char* name;
        bool saveThumbnails;
        bool thumbnailExists;
        const WCHAR* chosen;
        BOOL changed;
    };
    const Step steps[] = {
        {"sample first", false, false, sample, 1},
        {"sample again", false, false, sample, 0},
        {"saving, no thumbnail yet", true, false, sample, 0},
        {"saving, thumbnail written", true, true, thumbnail, 1},
        {"saving stopped", false, true, sample, 1},
    };
    for (const auto& s : steps) {
        if (s.thumbnailExists) machine.WriteFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.PRV", "BM");
        if (s.saveThumbnails)
            context->devMode.priv.flags |= DMPF_SAVE_THUMBNAIL;
        else
            context->devMode.priv.flags &= ~DMPF_SAVE_THUMBNAIL;
        EXPECT_EQ(PreviewPicturePath(context, path), s.changed) << s.name;
        EXPECT_EQ(std::u16string(path), std::u16string(s.chosen)) << s.name;
    }
}

TEST_F(AdjustPreviewTest, TheColourStripIsMarkedAtTheChosenColour) {
    struct Case {
        WORD colour;
        std::vector<int> framedUnits;  // left edges of the frame, in units of the strip
    };
    // The strip is 144 wide, six units of 24. Colour 1 expects red at x0 + 72 and x0 + 120. Colour
    // 9 expects the same frame as colour 0.
    const Case cases[] = {{0, {2, 4}}, {1, {3, 5}}, {2, {4, 6}}, {3, {1, 5}}, {4, {0, 2}}, {5, {1, 3}}, {9, {2, 4}}};
    for (const auto& c : cases) {
        context->devMode.priv.printadjust_color = c.colour;
        HWND control = GetDlgItem(Child(4), PREVIEW_COLOUR_STRIP);
        InvalidateRect(control, nullptr, TRUE);
        WindowSnapshot shot(control);
        const int w = 144, h = 12, u = w / 6;
        const int x0 = (shot.Width() - w) / 2, y0 = (shot.Height() - h) / 2;
        for (int unit : c.framedUnits)
            EXPECT_EQ(shot.Pixel(x0 + unit * u, y0 + h / 2), RGB(255, 0, 0)) << "colour " << c.colour << " unit " << unit;
        // Above the strip the frame's top edge lies only over the framed units.
        int redAbove = 0;
        // The row 7 pixels above the strip is counted. The result must lie between one unit
        // (colour 3) or two units (the others) and 2 × 24 + 2 = 50 pixels.
        for (int x = x0; x < x0 + w; ++x) redAbove += shot.Pixel(x, y0 - 7) == RGB(255, 0, 0);
        EXPECT_GE(redAbove, c.colour == 3 ? u : 2 * u) << "colour " << c.colour;
        EXPECT_LE(redAbove, 2 * u + 2) << "colour " << c.colour;
    }
}

TEST_F(AdjustPreviewTest, WhileTheColourDetailDialogIsOpenTheChildsStripKeepsItsMark) {
    // UIPF_IMAGE_PAGE stands for the open dialog here. The frame must stay at colour 4's units 0
    // and 2 (x0 and x0 + 48), not move to colour 1's right edge at unit 5 (x0 + 120).
    ResetPreviewState(4);  // the strip marked yellow when the dialog opened
    context->pageFlags |= UIPF_IMAGE_PAGE;
    context->devMode.priv.printadjust_color = 1;  // the dialog's colour radio moved on
    HWND control = GetDlgItem(Child(4), PREVIEW_COLOUR_STRIP);
    InvalidatePreview(Child(4), PREVIEW_COLOUR_STRIP);
    WindowSnapshot shot(control);
    const int x0 = (shot.Width() - 144) / 2, y0 = (shot.Height() - 12) / 2;
    EXPECT_EQ(shot.Pixel(x0, y0 + 6), RGB(255, 0, 0)) << "yellow's frame";
    EXPECT_EQ(shot.Pixel(x0 + 48, y0 + 6), RGB(255, 0, 0)) << "yellow's frame";
    EXPECT_NE(shot.Pixel(x0 + 120, y0 + 6), RGB(255, 0, 0)) << "no frame for the dialog's colour";
    context->pageFlags &= ~UIPF_IMAGE_PAGE;
}

TEST_F(AdjustPreviewTest, TheStripIsAdjustedLikeThePictures) {
    context->devMode.priv.printadjust_color = 2;
    INT params[IMAGE_ADJUST_PARAMS] = {};
    // Each of the six hues is set to 40 in both the device mode and parameters 12 to 17, so the
    // chosen colour 2 does not limit the check to one hue.
    for (int c = 0; c < 6; ++c) context->devMode.priv.hue[c] = SHORT(params[12 + c] = 40);
    // The strip picture comes from the build's own bitmap, not from the driver folder.
    std::ifstream in(RT_STRIP_BITMAP, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Picture strip = ReadBmp(file);
    ASSERT_EQ(strip.width, 144);
    const auto faults = Compare(Child(4), PREVIEW_COLOUR_STRIP, Adjusted(strip, params));
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    EXPECT_FALSE(Compare(Child(4), PREVIEW_COLOUR_STRIP, strip).empty()) << "the hue change changed nothing";
}

TEST_F(AdjustPreviewTest, TheChartPositionDotFollowsTheEdits) {
    struct Case {
        const char16_t* x;
        const char16_t* y;
        int dx, dy;
    };
    // The dot sits in a centred 101×101 area. Y grows upward, so y "10" moves the dot 10 pixels up
    // (dy −10). Text "x" and an empty edit both read 0.
    const Case cases[] = {{u"0", u"0", 0, 0}, {u"10", u"10", 10, -10}, {u"-30", u"25", -30, -25}, {u"x", u"", 0, 0}};
    for (const auto& c : cases) {
        SetEdit(Child(3), 343, c.x);
        SetEdit(Child(3), 345, c.y);
        HWND control = GetDlgItem(Child(3), PREVIEW_CHART_POSITION);
        InvalidateRect(control, nullptr, TRUE);
        WindowSnapshot shot(control);
        const int w = 101, h = 101;
        const int x0 = (shot.Width() - w) / 2, y0 = (shot.Height() - h) / 2;
        const int cx = x0 + w / 2 + c.dx, cy = y0 + h / 2 + c.dy;
        // The centre is yellow, 8 pixels to the right is not, and at least two red pixels lie on
        // the 13-pixel row through the centre.
        EXPECT_EQ(shot.Pixel(cx, cy), RGB(255, 255, 0)) << "centre " << c.dx << "," << c.dy;
        EXPECT_NE(shot.Pixel(cx + 8, cy), RGB(255, 255, 0)) << "outside the dot";
        int red = 0;
        for (int x = cx - 6; x <= cx + 6; ++x) red += shot.Pixel(x, cy) == RGB(255, 0, 0);
        EXPECT_GE(red, 2) << "outline";
    }
}

// What an invalidation left on one control: nothing, a repaint, or a repaint that erases
// the background first.
enum class Left { Nothing, Repaint, Erase };

// Globals, because a window procedure cannot capture state. Only one control is subclassed at a
// time.
int g_erases = 0;
WNDPROC g_controlProc = nullptr;
// Counts erases, then passes every message to the control's own procedure.
LRESULT CALLBACK CountErases(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) ++g_erases;
    return CallWindowProcW(g_controlProc, window, message, wParam, lParam);
}

// The controls' pending repaints cleared, `act` run, and what it left on each control.
std::vector<Left> AfterInvalidation(const std::vector<HWND>& controls, const std::function<void()>& act) {
    // Pending repaints are cleared so only what `act` invalidates is seen.
    for (HWND c : controls) ValidateRect(c, nullptr);
    act();
    std::vector<Left> left;
    for (HWND c : controls) {
        // With FALSE, this only asks whether an update region is pending and erases nothing.
        if (!GetUpdateRect(c, nullptr, FALSE)) {
            left.push_back(Left::Nothing);
            continue;
        }
        g_erases = 0;
        // The control is subclassed just long enough for the erase check. With TRUE, GetUpdateRect
        // sends WM_ERASEBKGND only if the invalidation asked for an erase, so the count tells
        // Repaint from Erase. The original procedure is put back before anything else runs.
        g_controlProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountErases)));
        GetUpdateRect(c, nullptr, TRUE);  // erases now when the invalidation asked for it
        SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_controlProc));
        left.push_back(g_erases > 0 ? Left::Erase : Left::Repaint);
        // Validating stops the pending paint from running later and spilling into the next step.
        ValidateRect(c, nullptr);
    }
    return left;
}

// Turns the results into text for readable failures. {Erase, Repaint, Nothing} becomes "erase
// repaint nothing ".
std::string Describe(const std::vector<Left>& left) {
    std::string text;
    for (Left l : left) text += l == Left::Nothing ? "nothing " : l == Left::Repaint ? "repaint " : "erase ";
    return text;
}

// With previews on (switch 1) each change invalidates the pictures that show it: the page
// preview erased only when its picture changed, the colour strip erased only when its mark
// moves (never while the colour detail dialog is open), the chart position and the colour
// wheel never erased.
TEST_F(AdjustPreviewTest, InvalidationFollowsThePreviewSwitchAndTheChosenChild) {
    // The trace runs in order, with each step's state built on the one before. The first refresh
    // with the print-adjust child shown erases the picture and the strip. A second refresh only
    // repaints. Showing child 3 leaves the strip alone. The strip erases when its colour moved
    // while hidden, only repaints while the dialog is open, and erases again once it closes,
    // because the mark moves to 4. The detail strip erases once, then repaints. Id 202 and null
    // windows leave nothing.
    ResetPreviewState(0);
    HWND picture = GetDlgItem(page, PREVIEW_PAGE_PICTURE), strip = GetDlgItem(Child(4), PREVIEW_COLOUR_STRIP),
         chart = GetDlgItem(Child(3), PREVIEW_CHART_POSITION), wheel = GetDlgItem(detail, PREVIEW_COLOUR_WHEEL),
         detailStrip = GetDlgItem(detail, PREVIEW_DETAIL_STRIP);
    const std::vector<HWND> controls = {picture, strip, chart, wheel, detailStrip};
    DevModePrivate& p = context->devMode.priv;
    const Left N = Left::Nothing, R = Left::Repaint, E = Left::Erase;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<Left> expected;  // picture, strip, chart, wheel, detail strip
    };
    const std::vector<Step> steps = {
        {"first refresh, print adjust shown, colour moved",
         [&] { p.image_page = 4, p.printadjust_color = 5; RefreshPreviews(page); }, {E, E, N, N, N}},
        {"refresh again, nothing moved", [&] { RefreshPreviews(page); }, {R, R, N, N, N}},
        {"refresh with another child shown", [&] { p.image_page = 3, p.printadjust_color = 2; RefreshPreviews(page); },
         {R, N, N, N, N}},
        {"strip, colour moved while it was hidden", [&] { InvalidatePreview(Child(4), PREVIEW_COLOUR_STRIP); },
         {N, E, N, N, N}},
        {"strip while the colour detail dialog is open",
         [&] {
             context->pageFlags |= UIPF_IMAGE_PAGE;
             p.printadjust_color = 4;
             InvalidatePreview(Child(4), PREVIEW_COLOUR_STRIP);
         },
         {N, R, N, N, N}},
        {"strip after the dialog closed",
         [&] {
             context->pageFlags &= ~UIPF_IMAGE_PAGE;
             InvalidatePreview(Child(4), PREVIEW_COLOUR_STRIP);
         },
         {N, E, N, N, N}},
        {"chart position", [&] { RedrawChartPosition(Child(3)); }, {N, N, R, N, N}},
        {"colour wheel", [&] { InvalidatePreview(detail, PREVIEW_COLOUR_WHEEL); }, {N, N, N, R, N}},
        {"detail strip, colour moved", [&] { InvalidatePreview(detail, PREVIEW_DETAIL_STRIP); }, {N, N, N, N, E}},
        {"detail strip again", [&] { InvalidatePreview(detail, PREVIEW_DETAIL_STRIP); }, {N, N, N, N, R}},
        {"page preview, its picture unchanged", [&] { InvalidatePreview(page, PREVIEW_PAGE_PICTURE); }, {R, N, N, N, N}},
        {"a control that is no picture", [&] { InvalidatePreview(page, 202); }, {N, N, N, N, N}},
        // Windows that are gone or never were are passed over.
        {"no windows",
         [&] {
             RefreshPreviews(nullptr);
             InvalidatePreview(nullptr, PREVIEW_COLOUR_STRIP);
             RedrawChartPosition(nullptr);
         },
         {N, N, N, N, N}},
    };
    for (const auto& step : steps) {
        const auto left = AfterInvalidation(controls, step.act);
        EXPECT_EQ(Describe(left), Describe(step.expected)) << step.name;
    }
}

// With a preview switch other than 0 and 1 the pictures are drawn when the system asks,
// but no change invalidates them.
class PreviewSwitchTwoTest : public AdjustPreviewTest {
protected:
    WORD PreviewSwitch() const override { return 2; }
};

TEST_F(PreviewSwitchTwoTest, PicturesAreDrawnButNeverInvalidated) {
    // Every invalidating call is made with the state changed, yet none leaves a pending paint. The
    // snapshot still draws the picture, here the sample through the library with all-zero
    // parameters.
    ResetPreviewState(0);
    const std::vector<HWND> controls = {GetDlgItem(page, PREVIEW_PAGE_PICTURE), GetDlgItem(Child(4), PREVIEW_COLOUR_STRIP),
                                        GetDlgItem(Child(3), PREVIEW_CHART_POSITION),
                                        GetDlgItem(detail, PREVIEW_COLOUR_WHEEL), GetDlgItem(detail, PREVIEW_DETAIL_STRIP)};
    context->devMode.priv.image_page = 4;
    context->devMode.priv.printadjust_color = 5;
    const auto left = AfterInvalidation(controls, [&] {
        RefreshPreviews(page);
        InvalidatePreview(Child(4), PREVIEW_COLOUR_STRIP);
        RedrawChartPosition(Child(3));
        InvalidatePreview(detail, PREVIEW_COLOUR_WHEEL);
        InvalidatePreview(detail, PREVIEW_DETAIL_STRIP);
        InvalidatePreview(page, PREVIEW_PAGE_PICTURE);
    });
    EXPECT_EQ(Describe(left), Describe(std::vector<Left>(controls.size(), Left::Nothing)));
    INT params[IMAGE_ADJUST_PARAMS] = {};
    const auto faults = Compare(page, PREVIEW_PAGE_PICTURE, Adjusted(ReadBmp(machine.ReadFile(kPreviewFile)), params));
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

TEST_F(AdjustPreviewTest, PaintingLeavesNoAllocationsOrHandles) {
    // A first paint before the baseline takes up one-time allocations, so only what the later
    // paints keep is counted.
    WindowSnapshot warm(page);
    const LeakBaseline leaks;
    // Three rounds of repaints over the page, the detail dialog and two children must leave the
    // counts at the baseline.
    for (int i = 0; i < 3; ++i) {
        for (HWND d : {page, detail, Child(3), Child(4)}) {
            InvalidateRect(d, nullptr, TRUE);
            WindowSnapshot shot(d);
        }
    }
    leaks.Expect();
}

// A model whose previews are switched off: the pictures are not drawn at all.
class PreviewsOffTest : public UiLibraryTest {};

TEST_F(PreviewsOffTest, NothingIsDrawn) {
    testing_support::DescriptionBuilder b = testing_support::DescriptionBuilder::Minimal();
    // The switch value 0 turns previews off for this model. The cache is dropped so the context
    // reads it.
    b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches").U16(28, 0).MinSize(40)};
    UseDescription(b);
    FreeModelDataCache();
    UiContext* context = CreateUiContext(Printer(), nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(LoadImageAdjustLibrary(Printer(), &context->imageAdjustBinding));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PreviewsOffSheet";
    RegisterClassW(&wc);
    HWND sheet = CreateWindowExW(0, u"PreviewsOffSheet", u"sheet", WS_OVERLAPPED, 0, 0, 600, 500, nullptr, nullptr,
                                 nullptr, nullptr);
    ShowWindow(sheet, SW_SHOW);
    // Only the detail dialog is needed, since it holds the page picture, the wheel and the detail
    // strip.
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDetailTemplate), sheet, PictureDialogProc,
                                     reinterpret_cast<LPARAM>(context));
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    for (int control : {PREVIEW_PAGE_PICTURE, PREVIEW_COLOUR_WHEEL, PREVIEW_DETAIL_STRIP})
        EXPECT_TRUE(Blank(GetDlgItem(dialog, control))) << control;
    // The sheet goes first, taking the dialog with it, before the library and the context it draws
    // with are freed. The cache is dropped so this test's description is not kept.
    DestroyWindow(sheet);
    FreeImageAdjustLibrary(&context->imageAdjustBinding);
    DestroyUiContext(context);
    FreeModelDataCache();
}

}  // namespace
}  // namespace ui_test
