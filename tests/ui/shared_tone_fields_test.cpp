// Tone, dark, light, sharpness and gamma are set both on the image page's image quality
// child and on the tone page. Through the whole sheet with both pages made: a value set on
// either page reaches the caller at OK, whichever page the sheet shows at OK and in either
// order of the two pages; the other page never writes its older value back.
#include "sheet_run.h"

#if __has_include("platform/property_sheet.h")
#include <functional>
#include <string>
#include <vector>

#include "common/description.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "ui_context.h"
#include "win/commctrl.h"
#include "win/prsht.h"

namespace ui_test {
namespace {

using testing_support::DescriptionBuilder;

constexpr WORD kMainKind = 2, kImageKind = 3, kToneKind = 25;
constexpr int kQualityChild = 1;

// The main page, then the image and tone pages in the given order.
DescriptionBuilder SharedPages(bool imageFirst) {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    const testing_support::ChoiceFields image{u"Image", kImageKind, 0, 1401}, tone{u"Tone", kToneKind, 0, 1405};
    b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", kMainKind, 0, 1400}, imageFirst ? image : tone, imageFirst ? tone : image});
    b.Device(300, 2, 5);
    b.Feature(FEATURE_UI_SWITCHES).options = {
        model::OptionRecord(u"switches").U16(20, 1).U16(22, 1).U16(28, 0).U16(38, 1).MinSize(40)};
    b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 0, 0}, {u"Gamma 2", 1, 0}, {u"Gamma 3", 2, 0}});
    b.Range(FEATURE_TONE, -20, 20, 0);
    b.Range(FEATURE_DARK, -20, 20, 0);
    b.Range(FEATURE_LIGHT, -20, 20, 0);
    b.Range(FEATURE_SHARPNESS, 0, 8, 2);
    return b;
}

// One shared field: its control on the image quality child and on the tone page, a value
// other than the default, and where the caller's device mode holds it.
struct Field {
    const char* name;
    int imageControl;
    int toneControl;
    int value;
    bool isList;  // the gamma lists; the others are an edit and a track bar
    std::function<int(const DriverDevMode&)> read;
};

class SharedToneFieldsTest : public SheetRunTest {
public:
    static HWND PageOfKind(HWND sheet, int index) {
        (void)PropSheet_SetCurSel(sheet, nullptr, index);
        return PropSheet_GetCurrentPageHwnd(sheet);
    }
    static HWND QualityChild(HWND imagePage) {
        auto* context = reinterpret_cast<ui::UiContext*>(GetWindowLongPtrW(imagePage, DWLP_USER));
        return context ? context->imageChildWindow[kQualityChild] : nullptr;
    }
    // Shows the image quality child through the page's child list.
    void ShowQuality(HWND imagePage) {
        HWND combo = GetDlgItem(imagePage, 202);
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == kQualityChild)
                user.Choose(combo, static_cast<int>(i));
        user.Pump();
    }
    // The field set as a user sets it on the image quality child.
    void SetOnImagePage(HWND imagePage, const Field& f) {
        ShowQuality(imagePage);
        HWND control = GetDlgItem(QualityChild(imagePage), f.imageControl);
        ASSERT_NE(control, nullptr) << f.name;
        if (f.isList) {
            user.Choose(control, f.value);
        } else {
            user.Retype(control, ToText(f.value));
        }
        user.Pump();
    }
    // The field set as a user sets it on the tone page.
    void SetOnTonePage(HWND tonePage, const Field& f) {
        HWND control = GetDlgItem(tonePage, f.toneControl);
        ASSERT_NE(control, nullptr) << f.name;
        if (f.isList) {
            user.Choose(control, f.value);
        } else {
            SendMessageW(control, TBM_SETPOS, TRUE, f.value);
            user.Scroll(control, TB_THUMBPOSITION, f.value);
            user.Scroll(control, TB_ENDTRACK, f.value);
        }
        user.Pump();
    }
    static std::u16string ToText(int value) {
        std::string s = std::to_string(value);
        return std::u16string(s.begin(), s.end());
    }
};

TEST_F(SharedToneFieldsTest, AValueSetOnEitherPageReachesTheCallerAtOk) {
    const Field fields[] = {
        {"tone", 246, 542, 7, false, [](const DriverDevMode& d) { return int(d.priv.adj_tone); }},
        {"dark", 245, 544, 4, false, [](const DriverDevMode& d) { return int(d.priv.adj_dark); }},
        {"light", 247, 546, -5, false, [](const DriverDevMode& d) { return int(d.priv.adj_light); }},
        {"sharpness", 244, 548, 6, false, [](const DriverDevMode& d) { return int(d.priv.adj_sharpness); }},
        {"gamma", 253, 541, 2, true, [](const DriverDevMode& d) { return int(d.priv.adj_gamma); }},
    };
    for (bool imageFirst : {true, false}) {
        UseFreshDescription(SharedPages(imageFirst));
        const int imageIndex = imageFirst ? 1 : 2, toneIndex = imageFirst ? 2 : 1;
        for (bool onImage : {true, false}) {
            for (bool okFromMain : {false, true}) {
                for (const Field& f : fields) {
                    const std::string name = std::string(f.name) + (onImage ? " set on the image page" : " set on the tone page") +
                                             (imageFirst ? ", image page first" : ", tone page first") +
                                             (okFromMain ? ", OK on the main page" : ", OK on that page");
                    DriverDevMode output{};
                    EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
                        // Both pages made, the other one shown last before the change.
                        HWND setOn = PageOfKind(sheet, onImage ? imageIndex : toneIndex);
                        PageOfKind(sheet, onImage ? toneIndex : imageIndex);
                        setOn = PageOfKind(sheet, onImage ? imageIndex : toneIndex);
                        user.Pump();
                        if (onImage)
                            SetOnImagePage(setOn, f);
                        else
                            SetOnTonePage(setOn, f);
                        if (okFromMain) PageOfKind(sheet, 0);
                        user.Pump();
                    }, IDOK), IDOK) << name;
                    EXPECT_EQ(f.read(output), f.value) << name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ui_test
#endif
