// The dialog manager's helpers on a dialog's controls, by control id.
#include <cstdio>

#include "user/user_internal.h"

namespace platform::user {
namespace {

// Text to a number as GetDlgItemInt reads it: leading blanks, an optional minus sign when
// signed, decimal digits, trailing blanks; nothing else.
bool ParseInt(const std::u16string& text, bool isSigned, UINT& out) {
    // Only the space character counts as a blank. For example, " 42 " reads 42, while "4 2", ""
    // and "-" fail.
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == u'-') {
        negative = true;
        ++i;
    }
    size_t digits = 0;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
        // The 64-bit value is checked after each digit, so it never grows past the 32-bit range
        // before rejecting.
        if (value > 0xFFFFFFFFull) return false;
    }
    while (i < text.size() && text[i] == u' ') ++i;
    if (digits == 0 || i != text.size()) return false;
    if (isSigned) {
        // A negative number may reach 2^31. "-2147483648" becomes the bit pattern 0x80000000,
        // while "2147483648" fails when signed.
        if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) return false;
        out = static_cast<UINT>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
        return true;
    }
    out = static_cast<UINT>(value);
    return true;
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

LRESULT WINAPI SendDlgItemMessageW(HWND dialog, INT id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    // Answers 0 when no control has the id.
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

UINT WINAPI GetDlgItemTextW(HWND dialog, INT id, LPWSTR text, INT size) {
    // The buffer is emptied first, so the caller sees an empty string when the control is missing.
    if (text && size > 0) text[0] = 0;
    HWND control = GetDlgItem(dialog, id);
    if (!control) return 0;
    return static_cast<UINT>(GetWindowTextW(control, text, size));
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, INT id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

UINT WINAPI GetDlgItemInt(HWND dialog, INT id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (!control) return 0;
    INT length = GetWindowTextLengthW(control);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    // The buffer has room for the terminator. It is then cut to the characters actually copied,
    // which may be fewer than the length reported.
    INT got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(got));
    UINT value = 0;
    // Unparsable text returns 0 with *translated left FALSE, which tells a real 0 apart from a
    // failure.
    if (!ParseInt(text, isSigned != FALSE, value)) return 0;
    if (translated) *translated = TRUE;
    return value;
}

BOOL WINAPI SetDlgItemInt(HWND dialog, INT id, UINT value, BOOL isSigned) {
    // Sixteen bytes hold the longest result, "-2147483648", and its NUL.
    char buffer[16];
    if (isSigned) std::snprintf(buffer, sizeof(buffer), "%d", static_cast<INT>(value));
    else std::snprintf(buffer, sizeof(buffer), "%u", value);
    // The digits are ASCII, so each byte widens directly to one UTF-16 unit.
    std::u16string text(buffer, buffer + std::char_traits<char>::length(buffer));
    return SetDlgItemTextW(dialog, id, text.c_str());
}

BOOL WINAPI CheckDlgButton(HWND dialog, INT id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    // TRUE does not mean the control accepted the state; only its existence is checked.
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, INT id) {
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<UINT>(SendMessageW(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND dialog, INT firstId, INT lastId, INT checkId) {
    auto window = Lookup(dialog);
    if (!window) return FALSE;
    // The children are iterated from a copy, so handlers run by BM_SETCHECK cannot change the list
    // being walked.
    for (HWND child : std::vector<HWND>(window->children)) {
        INT id = GetDlgCtrlID(child);
        // Ids in firstId..lastId inclusive are set, whatever kind of control they are. A checkId
        // outside the range leaves all of them unchecked.
        if (id < firstId || id > lastId) continue;
        SendMessageW(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

}  // extern "C"
