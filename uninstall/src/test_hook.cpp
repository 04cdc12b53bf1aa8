#include "test_hook.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/scripted_user.h"

namespace uninstall_hook {
namespace {

std::unique_ptr<platform::user::ScriptedUser> g_user;
std::string g_log;

}  // namespace

void Install() {
    if (const char* log = std::getenv("PRINTHOST_UNINSTALL_LOG")) g_log = log;
    const char* answers = std::getenv("PRINTHOST_UNINSTALL_ANSWERS");
    if (!answers) return;
    g_user = std::make_unique<platform::user::ScriptedUser>([](const std::string& m) { Log("failure " + m); });
    std::istringstream words(answers);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        const std::string what = word.substr(0, colon);
        const int value = std::atoi(word.c_str() + colon + 1);
        if (what == "box") g_user->AnswerNextMessageBox(value);
        else g_user->WhenDialogOpens(static_cast<WORD>(std::atoi(what.c_str())), nullptr, value);
    }
}

void Remove() {
    g_user.reset();
    g_log.clear();
}

void Log(const std::string& line) {
    if (g_log.empty()) return;
    std::ofstream(g_log, std::ios::app) << line << "\n";
}

}  // namespace uninstall_hook
