// The file and folder dialogs' shared frame: template, controls, texts and paths.
#include "comdlg/dialog_frame.h"

#include "win/files.h"

namespace platform::comdlg {

// The template is laid out as a flat list of words: the style split low word first, a zero
// extended style, zero items, position 0,0, the size, zero words for no menu and for the default
// dialog class, and then the title with its terminator.
std::vector<WORD> EmptyDialogTemplate(DWORD style, std::u16string_view title, short cx, short cy) {
    std::vector<WORD> t;
    t.push_back(static_cast<WORD>(style & 0xFFFF));
    t.push_back(static_cast<WORD>(style >> 16));
    t.push_back(0);  // extended style
    t.push_back(0);
    t.push_back(0);  // no items
    t.push_back(0);  // x, y
    t.push_back(0);
    t.push_back(static_cast<WORD>(cx));
    t.push_back(static_cast<WORD>(cy));
    t.push_back(0);  // no menu
    t.push_back(0);  // the dialog class
    for (char16_t c : title) t.push_back(c);
    t.push_back(0);
    return t;
}

HWND AddControl(HWND dialog, LPCWSTR cls, std::u16string_view text, DWORD style, int id, int x, int y, int cx,
                int cy) {
    std::u16string caption(text);
    HWND control = CreateWindowExW(0, cls, caption.c_str(), style | WS_CHILD | WS_VISIBLE, x, y, cx, cy, dialog,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    // The control takes the dialog's current font; FALSE asks for no redraw at that moment.
    if (control) SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

std::u16string WindowText(HWND hwnd) {
    INT length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    // The buffer has room for the terminator, and the string is then cut to the count that was
    // actually copied, because that count can be smaller than the length reported earlier.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    INT got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool HasDrive(std::u16string_view p) {
    return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

}  // namespace

// "C:\x" and "C:/x" pass; "C:x", "\x" and "x" do not.
bool IsAbsolutePath(std::u16string_view path) { return HasDrive(path) && path.size() >= 3 && IsSeparator(path[2]); }

std::u16string ResolvePath(std::u16string_view folder, std::u16string_view name) {
    std::u16string joined;
    if (IsAbsolutePath(name)) {
        joined = name;
    } else if (HasDrive(name)) {
        return {};  // "C:x" names a drive's current folder, which the dialogs do not keep
    } else if (!name.empty() && IsSeparator(name[0])) {
        // A root-relative name borrows the folder's drive letter: folder "C:\work" with name "\x"
        // gives "C:\x". Without a drive on the folder, the name cannot be placed.
        if (!HasDrive(folder)) return {};
        joined = std::u16string(folder.substr(0, 2)) + std::u16string(name);
    } else {
        // Folder "C:\a" with name "b" gives "C:\a\b"; a folder that already ends in a separator
        // gets no second one.
        joined = folder;
        if (joined.empty() || !IsSeparator(joined.back())) joined += u'\\';
        joined += name;
    }
    for (auto& c : joined)
        if (c == u'/') c = u'\\';
    // GetFullPathNameW would otherwise leave its own error code for the caller.
    KeepLastError keep;
    std::u16string full(MAX_PATH * 4, u'\0');
    DWORD length = GetFullPathNameW(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A length that is not smaller than the buffer means the full name did not fit, so the result
    // is empty.
    if (length == 0 || length >= full.size()) return {};
    full.resize(length);
    // The result is checked again because a joined path built from a folder with no drive can
    // resolve to something that is not drive-absolute.
    return IsAbsolutePath(full) ? full : std::u16string();
}

size_t NameOffset(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    // "C:\a\b" gives 5, "C:x" gives 2, and "x" gives 0.
    return slash == std::u16string_view::npos ? (HasDrive(path) ? 2 : 0) : slash + 1;
}

std::u16string FolderOf(std::u16string_view path) {
    size_t offset = NameOffset(path);
    if (offset == 0) return {};
    std::u16string folder(path.substr(0, offset));
    // "C:\a\b" gives "C:\a". "C:\b" gives "C:\", whose three characters keep the backslash.
    if (folder.size() > 3 && IsSeparator(folder.back())) folder.pop_back();
    return folder;
}

bool IsFolder(std::u16string_view path) {
    KeepLastError keep;
    std::u16string p(path);
    DWORD attributes = GetFileAttributesW(p.c_str());
    // A path that cannot be queried counts as neither a folder nor a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(std::u16string_view path) {
    KeepLastError keep;
    std::u16string p(path);
    DWORD attributes = GetFileAttributesW(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace platform::comdlg
