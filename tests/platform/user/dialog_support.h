// Dialog templates for the tests, written by the resource compiler's own writer.
#pragma once

#include <vector>

#include "resource_model.h"
#include "windows.h"

namespace user_test {

// Builds one control entry for a dialog template. WS_CHILD and WS_VISIBLE are always added, and
// position and size are in dialog units.
inline rc::Control Item(const char16_t* className, uint32_t id, uint32_t style, const char16_t* text = u"",
                        int16_t x = 4, int16_t y = 4, int16_t cx = 60, int16_t cy = 12) {
    rc::Control c;
    c.className = className;
    c.id = id;
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.text = text;
    c.x = x, c.y = y, c.cx = cx, c.cy = cy;
    return c;
}

// Builds a 200 x 100 dialog with a caption and an 8-point font named in the template. extended
// chooses which of the two template layouts rc::WriteDialog writes.
inline rc::Dialog Template(std::vector<rc::Control> controls, uint32_t style = WS_POPUP | WS_CAPTION, bool extended = true) {
    rc::Dialog d;
    d.extended = extended;
    d.style = style;
    d.cx = 200;
    d.cy = 100;
    d.caption = u"Test";
    d.hasFont = true;
    d.pointSize = 8;
    d.face = u"MS Shell Dlg";
    d.controls = std::move(controls);
    return d;
}

}  // namespace user_test
