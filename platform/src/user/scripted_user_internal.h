// The scripted user's hooks into the window layer; null (and free) when no test installs it.
#pragma once

#include "platform/scripted_user.h"
#include "win/user.h"

namespace platform::user {

// Answers MessageBoxW in place of its default button.
using MessageBoxHook = INT (*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
extern MessageBoxHook g_messageBoxHook;

// Told when a modal dialog has been made and is about to run its loop, and when it ends.
using ModalHook = void (*)(HWND dialog, bool opened);
extern ModalHook g_modalHook;

unsigned BeepCount();

// The file and folder dialogs, which the scripted user answers with a path: each registers
// itself from its WM_INITDIALOG with its name field (an edit) and its file type list (a
// combo box; 0 when it has none). The answer is true when a scripted user will answer the
// dialog, false when no one will (the dialog then cancels itself, as a user would).
bool MarkPathDialog(HWND dialog, PathDialog kind, int nameId, int filterId);

}  // namespace platform::user
