// Mouse capture: SetCapture, ReleaseCapture, GetCapture and the routing of mouse input.
#include "user/capture_internal.h"

#include "user/user_internal.h"

namespace platform::user {
namespace {

// Capture belongs to the thread, as input does. A handle whose window has gone is stale
// (handles carry a generation), so a destroyed capturing window simply holds it no more.
thread_local HWND t_capture = nullptr;

HWND LiveCapture() {
    if (t_capture && !Find(t_capture)) t_capture = nullptr;
    return t_capture;
}

}  // namespace

void PostMouseInput(HWND under, UINT message, WPARAM keys, POINT client) {
    HWND target = LiveCapture();
    if (!target) target = under;
    if (target != under) {
        ClientToScreen(under, &client);
        ScreenToClient(target, &client);
    }
    PostMessageW(target, message, keys,
                 MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(client.x)), static_cast<WORD>(static_cast<SHORT>(client.y))));
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HWND WINAPI SetCapture(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    HWND previous = LiveCapture();
    if (previous == hwnd) return previous;
    t_capture = hwnd;
    if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL WINAPI ReleaseCapture() {
    HWND previous = LiveCapture();
    t_capture = nullptr;
    if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture() { return LiveCapture(); }

}  // extern "C"
