// The scripted user's hooks into the window layer; null (and free) when no test installs it.
#pragma once

#include "win/user.h"

namespace platform::user {

// Answers MessageBoxW in place of its default button.
using MessageBoxHook = INT (*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
extern MessageBoxHook g_messageBoxHook;

// Told when a modal dialog has been made and is about to run its loop, and when it ends.
using ModalHook = void (*)(HWND dialog, bool opened);
extern ModalHook g_modalHook;

unsigned BeepCount();

}  // namespace platform::user
