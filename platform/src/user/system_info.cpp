// Message boxes, beeps and what the system tells about its screen.
//
// There is no screen: a message box is answered by the scripted user when one is
// installed, else by its default button. The screen is 1920 x 1080 with a work area above
// a 40-pixel task bar.
#include <atomic>

#include "platform/user_hooks.h"
#include "user/scripted_user_internal.h"
#include "user/user_internal.h"

namespace platform::user {
namespace {

std::atomic<unsigned> g_beeps{0};

INT DefaultAnswer(UINT type) {
    static const INT kButtons[][3] = {
        {IDOK, 0, 0},          {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0},      {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 6) kind = 0;
    UINT which = (type & MB_DEFMASK) >> 8;
    if (which > 2 || kButtons[kind][which] == 0) which = 0;
    return kButtons[kind][which];
}

}  // namespace

unsigned BeepCount() { return g_beeps.load(); }

namespace testing {
unsigned Beeps() { return BeepCount(); }
}  // namespace testing

}  // namespace platform::user

using namespace platform::user;

extern "C" {

INT WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (owner && !Lookup(owner)) return 0;
    if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, type);
    return DefaultAnswer(type);
}

BOOL WINAPI MessageBeep(UINT) {
    g_beeps++;
    return TRUE;
}

INT WINAPI GetSystemMetrics(INT index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXVIRTUALSCREEN: return 1920;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN: return 1080;
        case SM_CYFULLSCREEN: return 1080 - 40 - 23;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return 17;
        case SM_CYCAPTION: return 23;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYMENU: return 20;
        case SM_CMONITORS: return 1;
        default: return 0;
    }
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT, PVOID value, UINT) {
    if (action == SPI_GETWORKAREA) {
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *static_cast<RECT*>(value) = RECT{0, 0, 1920, 1080 - 40};
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // extern "C"
