/*
 * Gives the kernel tests three helpers. Install copies a built file onto the host path behind a
 * machine's Windows path, creating its folders and overwriting any file already there. UniqueName
 * makes names, and ReadText returns a machine file as UTF-16.
 */
#include "kernel_test_support.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace kernel_test {

void Install(const testing_support::TempMachine& machine, const std::string& builtName,
             const std::string& windowsPath) {
    auto target = machine.Host(windowsPath);
    fs::create_directories(target.parent_path());
    fs::copy_file(testing_support::BuildBinDir() / builtName, target, fs::copy_options::overwrite_existing);
}

// The process id keeps separate test runs apart, and the atomic counter keeps calls within one run
// apart; stem "m" in process 1234 gives "m-1234-0", then "m-1234-1".
std::u16string UniqueName(const std::u16string& stem) {
    static std::atomic<int> counter{0};
    return stem + platform::ToUtf16("-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

std::u16string ReadText(const testing_support::TempMachine& machine, const std::string& windowsPath) {
    return platform::ToUtf16(machine.ReadFile(windowsPath));
}

}  // namespace kernel_test
