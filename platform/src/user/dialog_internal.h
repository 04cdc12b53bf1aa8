// The dialog manager's state of a dialog window.
#pragma once

#include "user/user_internal.h"

namespace platform::user {

struct DialogState : ControlState {
    HFONT font = nullptr;
    bool ownsFont = true;
    LONG baseX = 8;
    LONG baseY = 16;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    INT defId = 0;
    HWND savedFocus = nullptr;
    WORD templateId = 0;  // the template's number when it came from resources by number
};

DialogState* DialogOf(HWND hwnd);

HWND CreateDialogFromTemplate(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, WORD templateId = 0);
INT_PTR RunModal(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                 WORD templateId = 0);

// The scripted user's view of modal windows opening and closing (no-ops without it).
void ModalOpened(HWND dialog);
void ModalClosed(HWND dialog);

}  // namespace platform::user
