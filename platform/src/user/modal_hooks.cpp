// The hook points the scripted user fills in.
#include "user/dialog_internal.h"
#include "user/scripted_user_internal.h"

namespace platform::user {

MessageBoxHook g_messageBoxHook = nullptr;
ModalHook g_modalHook = nullptr;

void ModalOpened(HWND dialog) {
    if (g_modalHook) g_modalHook(dialog, true);
}

void ModalClosed(HWND dialog) {
    if (g_modalHook) g_modalHook(dialog, false);
}

}  // namespace platform::user
