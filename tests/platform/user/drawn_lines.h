// Reading a control's drawing back from its picture, line by line.
#pragma once

#include <vector>

#include "platform/scripted_user.h"

namespace user_test {

// How many pixels of the colour each non-empty row (or column) of the area has, in order.
inline std::vector<int> DrawnLines(const platform::user::WindowSnapshot& shot, const RECT& area, COLORREF color,
                                   bool rows) {
    std::vector<int> counts;
    const LONG lines = rows ? area.bottom - area.top : area.right - area.left;
    for (LONG i = 0; i < lines; ++i) {
        RECT line = rows ? RECT{area.left, area.top + i, area.right, area.top + i + 1}
                         : RECT{area.left + i, area.top, area.left + i + 1, area.bottom};
        if (int n = shot.Count(line, color)) counts.push_back(n);
    }
    return counts;
}

}  // namespace user_test
