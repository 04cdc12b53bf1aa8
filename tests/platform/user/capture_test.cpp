// Mouse capture: who holds it, what the window losing it is told, and that it goes with its
// window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "windows.h"

namespace {

// Records each WM_CAPTURECHANGED as text naming the window that was told and the window named in
// lParam.
std::vector<std::string> g_heard;
// Maps handles to names for the log. An unknown handle reads as an empty name, because operator[]
// inserts one.
std::map<HWND, std::string> g_names;

// A null handle reads as "null", so an answer or holder of nothing compares as text.
std::string NameOf(HWND hwnd) { return hwnd ? g_names[hwnd] : "null"; }

LRESULT CALLBACK CaptureLogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CAPTURECHANGED)
        g_heard.push_back(NameOf(hwnd) + " WM_CAPTURECHANGED to=" + NameOf(reinterpret_cast<HWND>(lParam)));
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static initialiser registers the class once per process, and later SetUps reuse the
        // atom instead of registering again.
        static ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = CaptureLogProc;
            wc.lpszClassName = u"CaptureLog";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(atom, 0);
        g_heard.clear();
        a = Make("a");
        b = Make("b");
    }
    void TearDown() override {
        // Releasing capture first keeps it from outliving the test into the next one.
        ReleaseCapture();
        DestroyWindow(a);
        DestroyWindow(b);
    }
    static HWND Make(const std::string& name) {
        HWND hwnd = CreateWindowExW(0, u"CaptureLog", u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        g_names[hwnd] = name;
        return hwnd;
    }
    HWND a = nullptr;
    HWND b = nullptr;
};

// Each step runs one call and then checks its answer, that the last error is left alone, the
// holder afterwards, and which windows were told. ReleaseCapture has no window to answer, so its
// steps map success to null and failure to handle 1. Handle 1 has no name, so it reads as "" and
// never matches "null".
TEST_F(CaptureTest, TheWindowLosingTheCaptureIsTold) {
    struct Step {
        const char* name;
        HWND (*call)(HWND a, HWND b);
        const char* answer;   // the call's answer, by window name
        const char* holder;   // GetCapture afterwards
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {"a takes it", [](HWND a, HWND) { return SetCapture(a); }, "null", "a", {}},
        {"a again tells no one", [](HWND a, HWND) { return SetCapture(a); }, "a", "a", {}},
        {"b takes it from a", [](HWND, HWND b) { return SetCapture(b); }, "a", "b", {"a WM_CAPTURECHANGED to=b"}},
        {"b lets go",
         [](HWND, HWND) { return ReleaseCapture() ? static_cast<HWND>(nullptr) : reinterpret_cast<HWND>(1); }, "null",
         "null", {"b WM_CAPTURECHANGED to=null"}},
        {"letting go of nothing tells no one",
         [](HWND, HWND) { return ReleaseCapture() ? static_cast<HWND>(nullptr) : reinterpret_cast<HWND>(1); }, "null",
         "null", {}},
    };
    for (const auto& s : steps) {
        g_heard.clear();
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(NameOf(s.call(a, b)), s.answer) << s.name;
        EXPECT_EQ(GetLastError(), 0xDEADBEEFu) << s.name;
        EXPECT_EQ(NameOf(GetCapture()), s.holder) << s.name;
        EXPECT_EQ(g_heard, s.heard) << s.name;
    }
}

// An invalid handle fails with ERROR_INVALID_WINDOW_HANDLE while a keeps capture. Destroying the
// holder leaves no one holding it. a is then nulled so TearDown does not destroy it a second time.
TEST_F(CaptureTest, ABadWindowTakesNothingAndADestroyedOneHoldsNothing) {
    SetCapture(a);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(0x1234)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetCapture(), a) << "the holder keeps it";
    DestroyWindow(a);
    EXPECT_EQ(GetCapture(), nullptr);
    a = nullptr;
}

}  // namespace
