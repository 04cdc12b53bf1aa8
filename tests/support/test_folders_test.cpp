// A test program keeps its files inside the build folder whatever folders of the user its
// environment names, and removes its own folder there when it ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "temp_machine.h"
#include "test_folders.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool Inside(const fs::path& path, const fs::path& folder) {
    const std::string p = fs::absolute(path).lexically_normal().string(), f = folder.string() + "/";
    return p.rfind(f, 0) == 0;
}

// What the program's folders are, on its standard output; run on its own by ctest, and by the
// test below with the user's folders in its environment.
TEST(TestFolders, TheProgramsFoldersLieInTheBuildFolder) {
    const fs::path files = testing_support::TestFilesFolder();
    for (const char* name : {"TMPDIR", "HOME", "PRINTHOST_MACHINE"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_TRUE(Inside(value, files)) << name << "=" << value;
    }
    // The machine of code that takes it from the environment is made there.
    EXPECT_TRUE(Inside(platform::MachineRoot(), files)) << platform::MachineRoot();
    EXPECT_TRUE(fs::is_directory(platform::MachineRoot()));
    EXPECT_TRUE(Inside(fs::temp_directory_path(), files));
    std::cout << "temporary files in " << fs::temp_directory_path().string() << "\n";
}

// The program started with HOME, TMPDIR and PRINTHOST_MACHINE in a folder of the user's (here
// an empty folder of the build folder, outside its test-tmp), and without RT_BUILD_BIN, as
// when it is run whole outside ctest: that folder stays empty, and the program's own folder
// is gone when it ends.
TEST(TestFolders, AProgramRunWithTheUsersFoldersLeavesThemAlone) {
    const fs::path build = testing_support::TestFilesFolder().parent_path();
    std::string pattern = (build / "test-users-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path user = pattern;
    struct Removed {
        const fs::path& folder;
        ~Removed() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } removed{user};
    testing_support::TempMachine scratch;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (std::string_view name : {"HOME=", "TMPDIR=", "PRINTHOST_MACHINE=", "RT_BUILD_BIN="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced) env.emplace_back(entry);
    }
    for (const char* name : {"HOME", "TMPDIR"}) env.push_back(std::string(name) + "=" + user.string());
    env.push_back("PRINTHOST_MACHINE=" + (user / "machine").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TestFolders.TheProgramsFoldersLieInTheBuildFolder";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    const fs::path out = scratch.root() / "child.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();

    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(user)) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << "the program wrote into the user's folders: " << left.front();
    const std::string head = "temporary files in ";
    const size_t at = text.str().find(head);
    ASSERT_NE(at, std::string::npos) << text.str();
    const fs::path temporary = text.str().substr(at + head.size(), text.str().find('\n', at) - at - head.size());
    EXPECT_FALSE(fs::exists(temporary.parent_path())) << "the program's folder outlived it: " << temporary;
}

}  // namespace
