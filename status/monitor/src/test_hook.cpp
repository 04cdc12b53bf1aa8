/*
 * Install reads two environment variables once and builds a single global Hook. Log, Logging and
 * MainCommands read that hook and do nothing, or return empty, when there is none, and Remove
 * deletes it.
 */
#include "test_hook.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/scripted_user.h"

namespace monitor_hook {
namespace {

struct Hook {
    std::unique_ptr<platform::user::ScriptedUser> user;
    std::string logPath;
    std::vector<UINT> mainCommands;
};

Hook* g_hook = nullptr;

}  // namespace

void Install() {
    const char* answers = std::getenv("PRINTHOST_MONITOR_ANSWERS");
    const char* log = std::getenv("PRINTHOST_MONITOR_LOG");
    // With neither variable set, no hook exists and every other function here is a no-op.
    if (!answers && !log) return;
    g_hook = new Hook;
    if (log) g_hook->logPath = log;
    if (!answers) return;
    // The scripted user's failures go to the log, if there is one.
    g_hook->user = std::make_unique<platform::user::ScriptedUser>([](const std::string& m) { Log("failure " + m); });
    std::istringstream words(answers);
    std::string word;
    // Words are split on whitespace, and a word without a colon is skipped. Values go through
    // atoi, so a non-number gives 0. For example, "main:6020" posts Get Device Id, and "5101:4"
    // answers the next template-5101 dialog with button 4.
    while (words >> word) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        const std::string what = word.substr(0, colon);
        const int value = std::atoi(word.c_str() + colon + 1);
        if (what == "box") g_hook->user->AnswerNextMessageBox(value);
        else if (what == "main") g_hook->mainCommands.push_back(static_cast<UINT>(value));
        else g_hook->user->WhenDialogOpens(static_cast<WORD>(std::atoi(what.c_str())), nullptr, value);
    }
}

void Remove() {
    delete g_hook;
    g_hook = nullptr;
}

bool Logging() { return g_hook && !g_hook->logPath.empty(); }

void Log(const std::string& line) {
    if (!Logging()) return;
    // The file is reopened in append mode for every line, so each line is written out before Log
    // returns.
    std::ofstream out(g_hook->logPath, std::ios::app);
    out << line << "\n";
}

std::vector<UINT> MainCommands() { return g_hook ? g_hook->mainCommands : std::vector<UINT>{}; }

}  // namespace monitor_hook
