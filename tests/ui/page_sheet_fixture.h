// The document property sheet of RT310VEUI.DLL on the installed printer, as the main page's
// tests run it, with a description whose pages are the main, layout and message pages.
#pragma once

#include "main_page_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <functional>
#include <memory>
#include <string>

#include "common/job_info.h"

namespace ui_test {

constexpr WORD kMainKind = 2, kLayoutKind = 14, kMessageKind = 7;

// The main, layout and message pages over the minimal description, with the screen orders
// and a small message window of 300 x 120 pixels.
inline DescriptionBuilder LayoutAndMessagePages() {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", kMainKind, 0, 1400}, {u"Layout", kLayoutKind, 0, 1402},
                                       {u"Message", kMessageKind, 0, 1403}});
    b.Choices(FEATURE_SCREEN_ORDER, {{u"Across", 1, 0}, {u"Down", 2, 0}});
    b.Feature(FEATURE_UI_SWITCHES).options = {
        model::OptionRecord(u"switches").U16(20, 1).U16(22, 1).U16(24, 1).U16(26, 1).U16(30, 1).MinSize(40)};
    model::OptionRecord small(u"small window");
    const int32_t rects[] = {0, 0, 300, 120, 10, 12, 280, 60, 110, 80, 80, 24, 60, 80, 80, 24, 160, 80, 80, 24};
    for (size_t i = 0; i < sizeof rects / sizeof rects[0]; ++i) small.I32(20 + 4 * i, rects[i]);
    b.Feature(FEATURE_SMALL_MESSAGE_LAYOUT).options = {small};
    return b;
}

class PageSheetTest : public MainPageTest {
protected:
    void SetUp() override {
        MainPageTest::SetUp();
        if (HasFatalFailure()) return;
        UseFreshDescription(LayoutAndMessagePages());
    }

    // Shows the page of that kind (its dialog template).
    static bool ShowPage(HWND sheet, WORD kind) { return SendMessageW(sheet, PSM_SETCURSELID, 0, kind) != 0; }
    static HWND CurrentPage(HWND sheet) {
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static bool Visible(HWND sheet, int id) { return IsWindowVisible(Ctl(sheet, id)) != FALSE; }
    static bool Enabled(HWND sheet, int id) { return IsWindowEnabled(Ctl(sheet, id)) != FALSE; }

    // A job-information file of the printer: `spooled` pages of which `placed` are on sheets,
    // the waiting job's device mode changed by `change`.
    void WriteJobInformation(DWORD spooled, DWORD placed, DWORD tilesPerSheet,
                             const std::function<void(DriverDevMode&)>& change) {
        auto info = std::make_unique<JobInfo>();
        std::memset(info.get(), 0, sizeof(JobInfo));
        info->devmode = DefaultDevMode();
        change(info->devmode);
        info->pages_spooled = spooled;
        info->pages_placed = placed;
        info->tiles_per_sheet = tilesPerSheet;
        WriteJobInformationBytes(std::string(reinterpret_cast<const char*>(info.get()), sizeof(JobInfo)));
    }
    void WriteJobInformationBytes(const std::string& bytes) {
        WCHAR path[MAX_PATH] = {};
        ASSERT_TRUE(JobInfoPath(Printer(), path));
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }
    void RemoveJobInformation() { WriteJobInfo(nullptr, nullptr, Printer()); }
};

}  // namespace ui_test
#endif
