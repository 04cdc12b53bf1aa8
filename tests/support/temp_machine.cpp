#include "temp_machine.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "platform/machine.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// The processes this process started on the machine at `root` that still run (one that
// has ended and waits to be collected is not counted).
std::vector<pid_t> ProgramsRunningOn(const fs::path& root) {
    std::vector<pid_t> running;
    const std::string machine = "PRINTHOST_MACHINE=" + root.string();
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid; children >> pid;) {
            const fs::path proc = "/proc/" + std::to_string(pid);
            std::ifstream stat(proc / "stat");
            std::string line;
            std::getline(stat, line);
            // "pid (name) state ...": the name may hold blanks and parentheses.
            const size_t name = line.rfind(')');
            if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] == 'Z') continue;
            std::ifstream environment(proc / "environ", std::ios::binary);
            for (std::string entry; std::getline(environment, entry, '\0');) {
                if (entry == machine) {
                    running.push_back(pid);
                    break;
                }
            }
        }
    }
    return running;
}

}  // namespace

TempMachine::TempMachine() {
    std::string pattern = (fs::temp_directory_path() / "rt310-machine-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    root_ = made;
    platform::SetMachineRoot(root_);
    fs::create_directories(root_ / "C" / "Windows" / "Temp");
}

TempMachine::~TempMachine() {
    // Programs the test started on the machine and left running end with it: one that went
    // on would make the machine's folder again.
    for (pid_t pid : ProgramsRunningOn(root_)) ::kill(pid, SIGKILL);
    for (int i = 0; i < 3000 && !ProgramsRunningOn(root_).empty(); ++i) ::usleep(10000);
    std::error_code ec;
    fs::remove_all(root_, ec);
    // Kernel objects of processes that were killed, or of this one: nothing of the machine
    // outlives it.
    platform::RemoveMachineObjects(root_);
}

fs::path TempMachine::Host(const std::string& windowsPath) const {
    fs::path host;
    if (!platform::MapPath(std::string_view(windowsPath), host)) throw std::runtime_error("unmappable path " + windowsPath);
    return host;
}

void TempMachine::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
    auto host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempMachine::ReadFile(const std::string& windowsPath) const {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path BuildBinDir() {
    if (const char* env = std::getenv("RT_BUILD_BIN"); env && *env) return env;
    return fs::canonical("/proc/self/exe").parent_path();
}

}  // namespace testing_support
