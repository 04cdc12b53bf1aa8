// A window class whose procedure writes every message it is given into a log, and the
// message names the sequence tables use. Windows are named when created, so that a table
// reads "edit WM_KILLFOCUS w=button".
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "windows.h"

namespace user_test {

class MessageLog {
public:
    MessageLog();
    ~MessageLog();

    // A recording window (class "LogWindow"): top-level when parent is null.
    HWND Create(const std::string& name, HWND parent = nullptr, DWORD style = 0, int id = 0);
    void Name(HWND hwnd, const std::string& name) { names_[hwnd] = name; }
    std::string NameOf(HWND hwnd) const;

    // Only these messages are written; everything when empty.
    void Watch(std::set<UINT> messages) { watch_ = std::move(messages); }
    void Clear() { entries_.clear(); }
    const std::vector<std::string>& Entries() const { return entries_; }

    // Called by the recording procedure, and by test procedures that log themselves.
    void Write(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Per-window answers to a message instead of DefWindowProcW.
    std::map<std::pair<HWND, UINT>, LRESULT> answers;
    // Runs inside the procedure for a message, before it answers.
    std::map<UINT, void (*)(HWND, WPARAM, LPARAM)> actions;

    static MessageLog* current;
    static const char16_t* ClassName() { return u"LogWindow"; }

private:
    std::map<HWND, std::string> names_;
    std::set<UINT> watch_;
    std::vector<std::string> entries_;
};

std::string MessageName(UINT message);

LRESULT CALLBACK LogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace user_test
