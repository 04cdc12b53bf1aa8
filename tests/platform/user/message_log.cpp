/*
 * Implements the recording window class and its log. Only one MessageLog is reachable at a time,
 * through the static current pointer: the constructor sets it, and destroying any log sets it back
 * to null. LogProc, the class's window procedure, hands each message to Write, which turns it into
 * a line of text using the names given at Create. LogProc then runs any action registered for that
 * message, and returns a per-window answer if one is set, otherwise DefWindowProcW's. Create can
 * name its window only after CreateWindowExW returns, so it rewrites the entries written while the
 * window was being created.
 */
#include "message_log.h"

#include <cstdio>

namespace user_test {

// Null whenever no log is alive, and LogProc then only forwards to DefWindowProcW.
MessageLog* MessageLog::current = nullptr;

namespace {

// Registers the class the first time a log is built; later logs reuse it.
void RegisterOnce() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = MessageLog::ClassName();
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    // A function-local static is initialised once, so RegisterClassExW runs on the first call
    // only, and a later call never fails on an already registered class.
    static ATOM atom = RegisterClassExW(&wc);
    (void)atom;
}

}  // namespace

MessageLog::MessageLog() {
    RegisterOnce();
    current = this;
}

MessageLog::~MessageLog() { current = nullptr; }

// Records where creation starts in entries_, so that only entries written during this
// CreateWindowExW call are renamed.
HWND MessageLog::Create(const std::string& name, HWND parent, DWORD style, int id) {
    size_t first = entries_.size();
    // With a parent the window is a child and the id goes in the menu argument, which is how a
    // child's control id reaches its parent's WM_COMMAND. Without a parent it is a popup.
    HWND hwnd = CreateWindowExW(0, ClassName(), u"", style | (parent ? WS_CHILD : WS_POPUP), 0, 0, 100, 50, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    names_[hwnd] = name;
    // What was written while the window had no name yet names it now.
    for (size_t i = first; i < entries_.size(); ++i) {
        auto& entry = entries_[i];
        // substr(1) keeps the space, so "? WM_CREATE" becomes "a WM_CREATE" for a window named
        // "a".
        if (entry.rfind("? ", 0) == 0) entry = name + entry.substr(1);
        auto at = entry.find("from=?");
        // Only the first "from=?" in an entry is replaced. The 6 skipped is the length of
        // "from=?".
        if (at != std::string::npos) entry = entry.substr(0, at) + "from=" + name + entry.substr(at + 6);
    }
    return hwnd;
}

// A null handle prints as "0" and an unnamed handle as "?". Create relies on "?" to find the
// entries it has to rename.
std::string MessageLog::NameOf(HWND hwnd) const {
    if (!hwnd) return "0";
    auto it = names_.find(hwnd);
    return it == names_.end() ? "?" : it->second;
}

// Known messages print by name. Any other number prints as four or more hex digits, for example 5
// as "0x0005". The 16-byte buffer holds the longest form, "0x" and eight digits.
std::string MessageName(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
        {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCCALCSIZE, "WM_NCCALCSIZE"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
        {WM_COMMAND, "WM_COMMAND"}, {WM_TIMER, "WM_TIMER"}, {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_SETFONT, "WM_SETFONT"}, {WM_DRAWITEM, "WM_DRAWITEM"}, {WM_VSCROLL, "WM_VSCROLL"},
        {WM_HSCROLL, "WM_HSCROLL"}, {WM_CHAR, "WM_CHAR"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_USER, "WM_USER"},
        {WM_USER + 1, "WM_USER+1"}, {WM_USER + 2, "WM_USER+2"}, {WM_STYLECHANGING, "WM_STYLECHANGING"},
        {WM_STYLECHANGED, "WM_STYLECHANGED"}, {WM_GETDLGCODE, "WM_GETDLGCODE"}, {WM_NOTIFY, "WM_NOTIFY"},
    };
    auto it = names.find(message);
    if (it != names.end()) return it->second;
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%04X", message);
    return buffer;
}

void MessageLog::Write(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // An empty watch set records everything. Otherwise an unwatched message is dropped before it
    // is formatted.
    if (!watch_.empty() && !watch_.count(message)) return;
    std::string entry = NameOf(hwnd) + " " + MessageName(message);
    char buffer[64];
    switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS: entry += " w=" + NameOf(reinterpret_cast<HWND>(wParam)); break;
        case WM_COMMAND:
            // HIWORD is the notification code and LOWORD the id. For example, wParam with id 7 and
            // code 0x300 prints " id=7 code=0x300".
            std::snprintf(buffer, sizeof(buffer), " id=%u code=0x%X", LOWORD(wParam), HIWORD(wParam));
            entry += buffer;
            entry += " from=" + NameOf(reinterpret_cast<HWND>(lParam));
            break;
        case WM_PARENTNOTIFY:
            entry += " " + MessageName(LOWORD(wParam)) + " from=" + NameOf(reinterpret_cast<HWND>(lParam));
            break;
        case WM_SHOWWINDOW:
        case WM_ENABLE:
        case WM_TIMER:
        case WM_CHAR:
        case WM_USER:
        case WM_USER + 1:
        case WM_USER + 2:
            std::snprintf(buffer, sizeof(buffer), " w=%lu", static_cast<unsigned long>(wParam));
            entry += buffer;
            break;
        case WM_SIZE:
        case WM_MOVE:
            // Each half is cast to SHORT so that negative coordinates show as negative. For
            // example, lParam 0xFFFF0005 prints " 5,-1".
            std::snprintf(buffer, sizeof(buffer), " %d,%d", static_cast<SHORT>(LOWORD(lParam)),
                          static_cast<SHORT>(HIWORD(lParam)));
            entry += buffer;
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            std::snprintf(buffer, sizeof(buffer), " code=%u pos=%d", LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
            entry += buffer;
            entry += " from=" + NameOf(reinterpret_cast<HWND>(lParam));
            break;
        default: break;
    }
    entries_.push_back(entry);
}

// Writing comes first, so a message sent from inside an action is logged after the one that caused
// it. This is the order the re-entrancy tests read.
LRESULT CALLBACK LogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageLog* log = MessageLog::current;
    if (log) {
        log->Write(hwnd, message, wParam, lParam);
        auto action = log->actions.find(message);
        // Actions are keyed by message alone, so they run for every window of the class that gets
        // that message.
        if (action != log->actions.end()) action->second(hwnd, wParam, lParam);
        // An answer replaces DefWindowProcW entirely for that window and message, and the action
        // has already run by this point.
        auto answer = log->answers.find({hwnd, message});
        if (answer != log->answers.end()) return answer->second;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace user_test
