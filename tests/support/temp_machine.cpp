#include "temp_machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/machine.h"

namespace fs = std::filesystem;

namespace testing_support {

TempMachine::TempMachine() {
    std::string pattern = (fs::temp_directory_path() / "rt310-machine-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    root_ = made;
    platform::SetMachineRoot(root_);
    fs::create_directories(root_ / "C" / "Windows" / "Temp");
}

TempMachine::~TempMachine() {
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
