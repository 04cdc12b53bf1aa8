// A recording parent window with one control, for the notification rules of each control.
#pragma once

#include <gtest/gtest.h>

#include "message_log.h"

namespace user_test {

// Each test gets a visible parent made through the MessageLog, which records the listed
// notification messages. TearDown destroys the parent, and with it any child controls still alive.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = log.Create("parent", nullptr, WS_VISIBLE);
        log.Watch({WM_COMMAND, WM_DRAWITEM, WM_VSCROLL, WM_HSCROLL});
    }
    void TearDown() override { DestroyWindow(parent); }

    // Creates a visible 80 x 20 child whose id is passed as its menu handle. It then names the
    // child for the log and clears the log so creation messages are not counted.
    HWND Make(const char16_t* cls, DWORD style, int id, const char16_t* text = u"", const char* name = "ctl") {
        HWND control = CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, parent,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        log.Name(control, name);
        log.Clear();
        return control;
    }

    MessageLog log;
    HWND parent = nullptr;
};

using Sequence = std::vector<std::string>;

}  // namespace user_test
