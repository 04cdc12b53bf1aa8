// Wide text joined into fixed buffers: a part that does not fit whole is refused, never cut.
#pragma once

#include <cstddef>

#include "windows.h"

namespace ui {

// Appends `text` to `out` (holding `used` characters) when it fits `capacity` characters with
// the closing zero; false (and `out` unchanged) otherwise.
inline bool AppendBounded(LPWSTR out, size_t& used, size_t capacity, LPCWSTR text) {
    const size_t n = text ? static_cast<size_t>(lstrlenW(text)) : 0;
    if (used + n + 1 > capacity) return false;
    for (size_t i = 0; i < n; ++i) out[used + i] = text[i];
    used += n;
    out[used] = 0;
    return true;
}

}  // namespace ui
