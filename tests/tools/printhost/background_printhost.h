// Runs the built printhost program in the background on the current test machine: its
// standard input is a pipe the test writes answers into, its output goes to files the test
// reads while it runs, and extra environment variables reach it (and the programs it starts).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run_printhost.h"

namespace printhost_test {

class BackgroundPrinthost {
public:
    BackgroundPrinthost() = default;
    BackgroundPrinthost(const BackgroundPrinthost&) = delete;
    BackgroundPrinthost& operator=(const BackgroundPrinthost&) = delete;
    ~BackgroundPrinthost() {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool Start(const std::vector<std::string>& args, const std::filesystem::path& scratch,
               const std::vector<std::string>& extraEnv = {}) {
        const auto program = testing_support::BuildBinDir() / "printhost";
        ProgramLine line(program, args);
        outPath_ = scratch / "background.out";
        errPath_ = scratch / "background.err";
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env = ProgramEnvironment(scratch);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, line.argv(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        input_ = input[1];
        if (rc != 0) pid_ = 0;
        return rc == 0;
    }

    // Writes `text` to the program's standard input.
    bool Answer(const std::string& text) {
        return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void CloseInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // Waits for the program to end; its exit code.
    int Wait() {
        if (pid_ > 0) {
            ::waitpid(pid_, &exitStatus_, 0);
            pid_ = 0;
        }
        return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : 128 + WTERMSIG(exitStatus_);
    }
    // Sends `signal` to the program, as a terminal's Ctrl-C sends SIGINT; 0 when it was sent.
    int Signal(int signal) const { return pid_ > 0 ? ::kill(pid_, signal) : -1; }
    std::string Out() const { return Slurp(outPath_); }
    std::string Err() const { return Slurp(errPath_); }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int exitStatus_ = -1;
    std::filesystem::path outPath_, errPath_;
};

// The printed sheets the simulated printer put into its tray folder.
inline size_t TraySheets(const std::filesystem::path& tray) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tray, ec)) n += e.path().extension() == ".png";
    return n;
}

// Status monitor programs of the machine at `machineRoot` still running.
inline int MonitorsRunning(const std::filesystem::path& machineRoot) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code link;
        std::filesystem::path exe = std::filesystem::read_symlink(e.path() / "exe", link);
        if (!link && exe.filename() == "RT310VEsm.exe" && exe.string().rfind(machineRoot.string(), 0) == 0) ++n;
    }
    return n;
}

}  // namespace printhost_test
