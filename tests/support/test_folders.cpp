#include "test_folders.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/machine.h"
#include "temp_machine.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Whether `value` names a path inside `folder`.
bool Inside(const char* value, const fs::path& folder) {
    if (!value || !*value) return false;
    std::error_code ec;
    const fs::path path = fs::absolute(value, ec).lexically_normal();
    if (ec) return false;
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the trailing separator of a folder
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

// The folder of this process, made before any test runs and removed when the program ends;
// by the process that made it only, not by a forked child that exits.
class ProcessFolder {
public:
    ProcessFolder() {
        const fs::path files = TestFilesFolder();
        const bool keepTemporary = Inside(std::getenv("TMPDIR"), files);
        const bool keepHome = Inside(std::getenv("HOME"), files);
        const bool keepMachine = Inside(std::getenv("PRINTHOST_MACHINE"), files);
        if (keepTemporary && keepHome && keepMachine) return;
        std::error_code ec;
        fs::create_directories(files, ec);
        std::string program = "test";
        if (fs::path self = fs::read_symlink("/proc/self/exe", ec); !ec) program = self.filename().string();
        std::string pattern = (files / (program + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return;  // TempMachine fails loudly then
        folder_ = pattern;
        owner_ = ::getpid();
        // Open to other users as test-tmp is: tests run programs as another user on machines
        // in it.
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec, ec);
        if (!keepTemporary) {
            fs::create_directories(folder_ / "tmp", ec);
            ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
        }
        if (!keepHome) ::setenv("HOME", (folder_ / "home").c_str(), 1);
        if (!keepMachine) ::setenv("PRINTHOST_MACHINE", (folder_ / "machine").c_str(), 1);
    }
    ~ProcessFolder() {
        if (folder_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        if (fs::exists(folder_ / "machine", ec)) platform::RemoveMachineObjects(folder_ / "machine");
        fs::remove_all(folder_, ec);
    }
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

private:
    fs::path folder_;
    pid_t owner_ = 0;
};

const ProcessFolder kProcessFolder;

}  // namespace

fs::path TestFilesFolder() { return (fs::absolute(BuildBinDir()).parent_path() / "test-tmp").lexically_normal(); }

}  // namespace testing_support
