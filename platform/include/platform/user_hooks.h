// Test hooks of the window layer: live-object counters for leak checks.
#pragma once

#include <cstddef>

namespace platform::user::testing {

// Windows alive in the process right now.
size_t LiveWindows();

// MessageBeep calls made so far.
unsigned Beeps();

}  // namespace platform::user::testing
