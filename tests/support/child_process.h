// Runs a piece of a test in a forked child process, as another program on the same machine
// would: the child opens its own store connection and objects.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

namespace testing_support {

// The exit code `body` gives in a forked child; -1 when the child could not be started or
// did not exit normally, 125 when `body` threw.
inline int ExitCodeOfChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testing_support
