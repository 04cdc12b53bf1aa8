// What the file and folder dialogs share: their empty dialog template, their controls, their
// text helpers and their names for the machine's paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/user.h"

namespace platform::comdlg {

// A dialog template without items: the dialogs make their controls at WM_INITDIALOG.
// `cx` and `cy` are dialog units.
std::vector<WORD> EmptyDialogTemplate(DWORD style, std::u16string_view title, short cx, short cy);

// Makes a control of the dialog at a place given in pixels; null when it cannot be made.
HWND AddControl(HWND dialog, LPCWSTR cls, std::u16string_view text, DWORD style, int id, int x, int y, int cx,
                int cy);

// WM_COMMAND of the dialogs' two buttons: OK runs `onOk` (which ends the dialog or keeps it
// open), Cancel ends the dialog with 0. Answers whether the command was one of them.
template <class OnOk>
INT_PTR OkOrCancel(HWND dialog, WPARAM wParam, OnOk onOk) {
    switch (LOWORD(wParam)) {
        case IDOK: onOk(); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

// A window's whole text.
std::u16string WindowText(HWND hwnd);

// Keeps the caller's last error across the dialogs' own probes of the machine.
class KeepLastError {
public:
    KeepLastError() : saved_(GetLastError()) {}
    ~KeepLastError() { SetLastError(saved_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD saved_;
};

// Paths as a user names them: "C:\a\b" with backslashes.
bool IsAbsolutePath(std::u16string_view path);
// `name` taken in `folder` (an absolute name stands alone; "\x" is on the folder's drive),
// with "." and ".." resolved; empty when the result is no valid path.
std::u16string ResolvePath(std::u16string_view folder, std::u16string_view name);
// Where the last component starts.
size_t NameOffset(std::u16string_view path);
// The folder part without its trailing backslash, a drive's root keeping it ("C:\").
std::u16string FolderOf(std::u16string_view path);
bool IsFolder(std::u16string_view path);
bool IsFile(std::u16string_view path);

}  // namespace platform::comdlg
