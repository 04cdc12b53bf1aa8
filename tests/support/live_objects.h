// The platform GDI's live-object counters back where a test started: one expectation per kind
// of object, so that a failure names what was left behind.
#pragma once

#include <gtest/gtest.h>

#include "platform/gdi_hooks.h"

namespace testing_support {

inline void ExpectLiveObjectsBackTo(const platform::gdi::LiveObjects& baseline) {
    const platform::gdi::LiveObjects now = platform::gdi::CountLiveObjects();
    EXPECT_EQ(now.surfaces, baseline.surfaces) << "surfaces";
    EXPECT_EQ(now.palettes, baseline.palettes) << "palettes";
    EXPECT_EQ(now.clips, baseline.clips) << "clip objects";
    EXPECT_EQ(now.rbrushes, baseline.rbrushes) << "realized brushes";
    EXPECT_EQ(now.dcs, baseline.dcs) << "device contexts";
    EXPECT_EQ(now.objects, baseline.objects) << "GDI objects";
    EXPECT_EQ(now.drivers, baseline.drivers) << "loaded drivers";
}

}  // namespace testing_support
