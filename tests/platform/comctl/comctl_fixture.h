// A parent window that writes down what its common controls tell it: scroll codes with their
// positions and WM_NOTIFY codes, and answers the notifications it is told to refuse.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "windows.h"

namespace comctl_test {

using Sequence = std::vector<std::string>;

std::string ScrollName(WORD code);

// One row of a table of what a control answers to a message.
struct MessageCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
};

// Sends each row's message in order and checks the answer.
template <size_t N>
void ExpectAnswers(HWND control, const MessageCase (&cases)[N]) {
    for (const auto& c : cases)
        EXPECT_EQ(SendMessageW(control, c.message, c.wParam, c.lParam), c.answer) << c.name;
}
std::string NotifyName(UINT code);

class CommonControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND Make(const char16_t* cls, DWORD style, int id, int width = 200, int height = 30);
    // Sends a key press (down then up) to a control.
    static void Press(HWND control, WPARAM key);

    HWND parent = nullptr;
    size_t windowsBefore = 0;

public:
    // What the parent was told, e.g. "WM_HSCROLL TB_LINEDOWN 0" or "WM_NOTIFY UDN_DELTAPOS".
    static inline Sequence told;
    // Notification codes the parent answers with 1.
    static inline std::set<UINT> refuse;
    // For UDN_DELTAPOS: the position and delta the control proposed.
    static inline std::vector<std::pair<INT, INT>> deltas;
    // For the tab control: the selection the control had when it notified.
    static inline std::vector<LRESULT> selections;
};

}  // namespace comctl_test
