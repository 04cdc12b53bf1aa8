// Runs the built printhost program on the current test machine and captures its output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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

// The program's command line as posix_spawn takes it: the program, then `args`.
class ProgramLine {
public:
    ProgramLine(const std::filesystem::path& program, const std::vector<std::string>& args) : words_{program.string()} {
        words_.insert(words_.end(), args.begin(), args.end());
        for (auto& w : words_) pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
    }
    ProgramLine(const ProgramLine&) = delete;
    ProgramLine& operator=(const ProgramLine&) = delete;
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// Runs a shell command line; its exit code.
inline int Shell(const std::string& line) {
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path quoted for a shell command line.
inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Polls `done` until it holds or about 30 seconds went by.
template <class Fn>
bool Eventually(Fn done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        ::usleep(10000);
    }
    return done();
}

// Runs printhost with `args`; its output files go into `scratch`. The program sees the test's
// machine as PRINTHOST_MACHINE and a HOME inside `scratch`, so that nothing it does reaches
// the user's own machine folder. With `input`, that text is its standard input; with
// `folder`, it runs in that folder.
inline RunResult Run(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::optional<std::string>& input = std::nullopt,
                     const std::filesystem::path& folder = {});

// Runs `program` (a printhost) with `args` and exactly the environment `env`, as Run does.
inline RunResult RunWithEnvironment(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    const std::filesystem::path& scratch, std::vector<std::string> env,
                                    const std::optional<std::string>& input = std::nullopt,
                                    const std::filesystem::path& folder = {}) {
    ProgramLine line(program, args);
    char** argv = line.argv();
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
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

inline RunResult Run(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::optional<std::string>& input, const std::filesystem::path& folder) {
    return RunWithEnvironment(testing_support::BuildBinDir() / "printhost", args, scratch, ProgramEnvironment(scratch),
                              input, folder);
}

// Whether this build runs under the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// Runs printhost as Run does, its address space limited to `kib` KiB: an allocation past
// that fails in it as on a machine without the memory. (The address sanitizer reserves more
// address space than any such limit: tests skip this under it.)
inline RunResult RunWithMemoryLimit(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                                    uint64_t kib) {
    std::vector<std::string> line = {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"",
                                     (testing_support::BuildBinDir() / "printhost").string()};
    line.insert(line.end(), args.begin(), args.end());
    return RunWithEnvironment("/bin/sh", line, scratch, ProgramEnvironment(scratch));
}


// Runs printhost with its standard output on a terminal (a pseudo-terminal the test reads),
// as a user at a terminal runs it; standard error goes to a file. The terminal's own line
// ends ("\r\n") are given back as "\n".
inline RunResult RunOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    RunResult result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
    const std::string slave = ::ptsname(master);
    const auto program = testing_support::BuildBinDir() / "printhost";
    ProgramLine line(program, args);
    char** argv = line.argv();
    auto errPath = scratch / "printhost.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env = ProgramEnvironment(scratch);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::string text;
    bool ended = !started;
    int status = 0;
    for (;;) {
        pollfd in{master, POLLIN, 0};
        if (::poll(&in, 1, 50) > 0 && (in.revents & POLLIN)) {
            char chunk[4096];
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, static_cast<size_t>(n));
                continue;
            }
        }
        if (ended) break;  // drained after the program ended
        if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    }
    ::close(master);
    if (started) result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
    result.out = text;
    result.err = Slurp(errPath);
    return result;
}

}  // namespace printhost_test
