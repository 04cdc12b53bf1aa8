// A test machine takes the programs the test started on it and left running with it: none
// of them makes its folder again once it is gone.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "temp_machine.h"

namespace fs = std::filesystem;

namespace {

TEST(TempMachineEnd, AProgramLeftRunningOnTheMachineEndsWithIt) {
    auto machine = std::make_unique<testing_support::TempMachine>();
    const fs::path root = machine->root();
    // A program of the machine that, were it left to run, would make the machine folder again
    // a while after the test has ended, as a program that takes its machine on first use does.
    std::string environment = "PRINTHOST_MACHINE=" + root.string();
    std::string script = "sleep 3; mkdir -p \"$PRINTHOST_MACHINE\"";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    char* envp[] = {environment.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, envp), 0);
    // posix_spawn returns as the program's image is being made: its environment shows a moment
    // later. The test is of a program that runs, so it waits for that.
    bool shown = false;
    for (int i = 0; i < 30000 && !shown; ++i) {
        std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        for (std::string entry; std::getline(environ, entry, '\0');) shown = shown || entry == environment;
        if (!shown) ::usleep(1000);
    }
    ASSERT_TRUE(shown);
    machine.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the program ran to its end";
    EXPECT_FALSE(fs::exists(root)) << "the machine folder was made again";
}

}  // namespace
