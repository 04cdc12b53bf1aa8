// Runs the built printhost program on the current test machine and captures its output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "temp_machine.h"

extern char** environ;

namespace printhost_test {

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// This process's environment with HOME inside `scratch`.
inline std::vector<std::string> ProgramEnvironment(const std::filesystem::path& scratch) {
    std::filesystem::path home = scratch / "home";
    std::filesystem::create_directories(home);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    return env;
}

// Runs printhost with `args`; its output files go into `scratch`. The program sees the test's
// machine as PRINTHOST_MACHINE and a HOME inside `scratch`, so that nothing it does reaches
// the user's own machine folder. With `input`, that text is its standard input.
inline RunResult Run(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::optional<std::string>& input = std::nullopt) {
    auto program = testing_support::BuildBinDir() / "printhost";
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto outPath = scratch / "printhost.out", errPath = scratch / "printhost.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto inPath = scratch / "printhost.in";
    if (input) {
        std::ofstream(inPath, std::ios::binary) << *input;
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    }
    std::vector<std::string> env = ProgramEnvironment(scratch);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

}  // namespace printhost_test
