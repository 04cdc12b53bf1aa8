/*
 * Records the process's counts of live windows, handles, GDI objects and allocations when Install
 * runs, then logs how each count changed when Remove runs. Install also reads the log path and the
 * answers from the environment and builds a ScriptedUser from the answers. In terminal mode the
 * dialog of template 102 and each message box are written to standard output. Their answers come
 * from standard input, or are always Yes. Remove releases the scripted user before counting, so
 * Install must come before the dialog opens and Remove after it closes.
 */
#include "test_hook.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/gdi_hooks.h"
#include "platform/handles.h"
#include "platform/scripted_user.h"
#include "platform/testhooks.h"
#include "platform/text.h"
#include "platform/user_hooks.h"

namespace uninstall_hook {
namespace {

enum class Terminal { None, Ask, Yes };

std::unique_ptr<platform::user::ScriptedUser> g_user;
std::string g_log;
Terminal g_terminal = Terminal::None;

// What the process holds, to be back at its start when it ends.
struct Counters {
    // The log reports each field's change between Install and Remove; zero means the count is back
    // where it started.
    long long windows, handles, gdi, allocations;
};
Counters g_start{};

Counters Count() {
    return {static_cast<long long>(platform::user::testing::LiveWindows()),
            static_cast<long long>(platform::OpenHandleCount()),
            static_cast<long long>(platform::gdi::CountLiveObjects().Total()),
            static_cast<long long>(platform::testing::LiveAllocations())};
}

std::string Signed(long long n) { return (n >= 0 ? "+" : "") + std::to_string(n); }

// A yes-or-no answer from the terminal; the end of the input answers No.
bool AskYes(const std::string& question) {
    std::cout << (question.empty() ? std::string() : question + " ") << "[y/n] " << std::flush;
    if (g_terminal == Terminal::Yes) {
        std::cout << "y\n" << std::flush;
        return true;
    }
    for (std::string line; std::getline(std::cin, line);) {
        // Only ASCII capitals are lowered, so "Y" and "YES" count. Any other line, including one
        // with spaces, gets the prompt again.
        for (char& c : line) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (line == "y" || line == "yes") return true;
        if (line == "n" || line == "no") return false;
        std::cout << "answer y (Yes) or n (No): " << std::flush;
    }
    std::cout << "\n" << std::flush;
    return false;
}

std::string WindowText(HWND window) {
    WCHAR text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return platform::ToUtf8(platform::WideView(text));
}

// The question dialog at the terminal: its title and question, answered Yes or No.
void AnswerAtTerminal(HWND dialog) {
    std::cout << WindowText(dialog) << "\n";
    // Control 1003 supplies the question text. Yes clicks control 1001 and No clicks IDCANCEL.
    const bool yes = AskYes(WindowText(GetDlgItem(dialog, 1003)));
    g_user->Click(GetDlgItem(dialog, yes ? 1001 : IDCANCEL));
}

}  // namespace

void Install() {
    // The system's colour brushes live as long as the process once made: made first, they
    // are part of the start.
    GetSysColorBrush(COLOR_WINDOW);
    g_start = Count();
    if (const char* log = std::getenv("PRINTHOST_UNINSTALL_LOG")) g_log = log;
    const char* answers = std::getenv("PRINTHOST_UNINSTALL_ANSWERS");
    // Without answers no scripted user is made, so dialogs wait for a real person and
    // BeforeMessageBox returns at once.
    if (!answers) return;
    g_user = std::make_unique<platform::user::ScriptedUser>([](const std::string& m) { Log("failure " + m); });
    const std::string all = answers;
    if (all == "terminal:ask" || all == "terminal:yes") {
        g_terminal = all == "terminal:yes" ? Terminal::Yes : Terminal::Ask;
        g_user->WhenDialogOpens(102, AnswerAtTerminal, 0);
        return;
    }
    std::istringstream words(all);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        const std::string what = word.substr(0, colon);
        // A word without a colon is ignored, and atoi turns a non-number into 0. For example,
        // "102:1001 box:6" clicks button 1001 in the next dialog of template 102, then answers the
        // next message box with 6.
        const int value = std::atoi(word.c_str() + colon + 1);
        if (what == "box") g_user->AnswerNextMessageBox(value);
        else g_user->WhenDialogOpens(static_cast<WORD>(std::atoi(what.c_str())), nullptr, value);
    }
}

void Remove() {
    // The scripted user is released before counting, so what it holds does not show in the
    // reported differences.
    g_user.reset();
    g_terminal = Terminal::None;
    const Counters end = Count();
    Log("counters windows " + Signed(end.windows - g_start.windows) + " handles " +
        Signed(end.handles - g_start.handles) + " gdi " + Signed(end.gdi - g_start.gdi) + " allocations " +
        Signed(end.allocations - g_start.allocations));
    g_log.clear();
}

void Log(const std::string& line) {
    if (g_log.empty()) return;
    // The file is opened for each line and closed at once, so no handle stays open between lines
    // or at the final count.
    std::ofstream(g_log, std::ios::app) << line << "\n";
}

void BeforeMessageBox(const std::string& text, const std::string& caption, UINT type) {
    if (g_terminal == Terminal::None || !g_user) return;
    std::cout << caption << ": " << text << "\n" << std::flush;
    // Yes/no boxes take the terminal's answer; a box of any other type is answered IDOK without a
    // question.
    if ((type & MB_TYPEMASK) == MB_YESNO)
        g_user->AnswerNextMessageBox(AskYes("") ? IDYES : IDNO);
    else
        g_user->AnswerNextMessageBox(IDOK);
}

}  // namespace uninstall_hook
