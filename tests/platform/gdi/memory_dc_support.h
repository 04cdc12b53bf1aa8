// The memory device context the GDI front-end tests draw on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi_hooks.h"
#include "windows.h"

namespace gdi_test {

using platform::gdi::CountLiveObjects;

// Gives each test a 16 × 8 display-compatible bitmap, selected into a memory DC and painted white.
// TearDown deletes all three objects and requires the live-object count to return to its SetUp
// value, so a test that leaks a GDI object fails.
class MemoryDc : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before anything is created, so the fixture's own objects are not part of the
        // baseline.
        baseline = CountLiveObjects().Total();
        screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(screen, nullptr);
        dc = CreateCompatibleDC(screen);
        ASSERT_NE(dc, nullptr);
        bitmap = CreateCompatibleBitmap(screen, 16, 8);
        ASSERT_NE(bitmap, nullptr);
        // SelectObject returns the previously selected object, so a null result means the bitmap
        // was not selected.
        ASSERT_NE(SelectObject(dc, bitmap), nullptr);
        ASSERT_TRUE(PatBlt(dc, 0, 0, 16, 8, WHITENESS));
    }
    void TearDown() override {
        // The DC is deleted first so the bitmap is no longer selected into it when DeleteObject
        // runs.
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_TRUE(DeleteDC(screen));
        EXPECT_EQ(CountLiveObjects().Total(), baseline);
    }
    // "#" for pixels of `colour`, "." for white, "?" for anything else; rows joined by "|".
    std::string Picture(COLORREF colour, int width = 16, int height = 8) {
        std::string out;
        for (int y = 0; y < height; ++y) {
            if (y) out += '|';
            for (int x = 0; x < width; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                // Requires an exact COLORREF match, so a near colour shows as "?" rather than "#".
                out += c == colour ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
            }
        }
        return out;
    }
    size_t baseline = 0;
    HDC screen = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
};

}  // namespace gdi_test
