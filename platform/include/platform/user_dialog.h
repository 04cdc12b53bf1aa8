// Dialogs from templates whose size is known, so that a malformed template is refused
// instead of read past its end. The Indirect forms of win/user.h read an unsized template
// at most 64 KiB far.
#pragma once

#include <cstddef>

#include "win/user.h"

namespace platform::user {

HWND CreateDialogFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM param);
INT_PTR DialogBoxFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM param);

}  // namespace platform::user
