// InitCommonControls(Ex): registers the common controls' window classes, each group once.
#include <mutex>

#include "comctl/comctl_internal.h"
#include "user/user_internal.h"

namespace platform::comctl {

// With no parent, 0 comes back and hdr is left untouched. Otherwise hdr is filled before sending,
// and its control id also goes as wParam so the parent can tell controls apart.
LRESULT SendNotify(HWND control, NMHDR& hdr, UINT code) {
    HWND parent = GetParent(control);
    if (!parent) return 0;
    hdr.hwndFrom = control;
    hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(control, GWLP_ID));
    hdr.code = code;
    return SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

void SendScroll(HWND control, bool vertical, WORD code, INT position) {
    HWND parent = GetParent(control);
    if (!parent) return;
    // The position is cut to 16 bits (signed): -1 arrives as 0xFFFF in the high word, and values
    // beyond 32767 wrap.
    SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(static_cast<SHORT>(position))), reinterpret_cast<LPARAM>(control));
}

namespace {

struct Group {
    DWORD flag;
    const char16_t* name;
    WNDPROC proc;
};

const Group kGroups[] = {
    {ICC_BAR_CLASSES, TRACKBAR_CLASSW, TrackBarProc},
    {ICC_UPDOWN_CLASS, UPDOWN_CLASSW, UpDownProc},
    {ICC_TAB_CLASSES, WC_TABCONTROLW, TabControlProc},
    {ICC_PROGRESS_CLASS, PROGRESS_CLASSW, ProgressBarProc},
};

// One flag per kGroups entry, at the same index, so a group's class registers at most once across
// calls and threads, even when flag sets overlap.
std::once_flag registered[std::size(kGroups)];

void Register(DWORD flags) {
    for (size_t i = 0; i < std::size(kGroups); ++i) {
        // Bits in flags that match no group here are ignored.
        if (!(flags & kGroups[i].flag)) continue;
        std::call_once(registered[i], [&] {
            platform::user::RegisterSystemClass(kGroups[i].name, kGroups[i].proc, CS_DBLCLKS | CS_PARENTDC, 0);
        });
    }
}

}  // namespace
}  // namespace platform::comctl

extern "C" {

void WINAPI InitCommonControls() { platform::comctl::Register(ICC_WIN95_CLASSES); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // dwSize must match exactly; on failure nothing is registered.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::comctl::Register(init->dwICC);
    return TRUE;
}

}  // extern "C"
