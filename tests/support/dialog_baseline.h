// For tests of modal dialogs: what is alive when a test starts (windows, allocations, GDI
// objects) and the check that it is all that is alive at its end, plus an owner window.
#pragma once

#include <gtest/gtest.h>

#include "live_objects.h"
#include "platform/gdi_hooks.h"
#include "platform/testhooks.h"
#include "platform/user_hooks.h"
#include "windows.h"

namespace testing_support {

class DialogBaseline {
public:
    // `warmUp` runs once per process before the first count: the first dialog painted makes
    // what the window layer keeps for good (fonts, brushes).
    template <class WarmUp>
    explicit DialogBaseline(WarmUp warmUp) {
        static bool warmed = (warmUp(), true);
        (void)warmed;
        gdi_ = platform::gdi::CountLiveObjects();
        windows_ = platform::user::testing::LiveWindows();
        allocations_ = platform::testing::LiveAllocations();
        owner_ = CreateWindowExW(0, WC_STATICW, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        EXPECT_NE(owner_, nullptr);
    }

    HWND Owner() const { return owner_; }

    // Destroys the owner and checks that nothing else is left.
    void ExpectBack() {
        EXPECT_TRUE(DestroyWindow(owner_));
        EXPECT_EQ(platform::user::testing::LiveWindows(), windows_) << "windows left behind";
        EXPECT_EQ(platform::testing::LiveAllocations(), allocations_) << "allocations left behind";
        ExpectLiveObjectsBackTo(gdi_);
    }

private:
    platform::gdi::LiveObjects gdi_{};
    size_t windows_ = 0;
    size_t allocations_ = 0;
    HWND owner_ = nullptr;
};

}  // namespace testing_support
