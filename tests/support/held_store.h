// The machine's store held by another process, as a program with a write transaction
// ("BEGIN EXCLUSIVE") open on it holds it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/store.h"

namespace testing_support {

// Runs `body` in this process while a child process holds the current machine's store in a
// write transaction; answers what `body` answers (-1 when the child could not be made to
// hold it). This process's connection is closed first: nothing of it goes into the child.
inline int WhileStoreHeld(const std::function<int()>& body) {
    platform::store::Close();
    int ready[2], release[2];
    if (::pipe(ready) != 0) return -1;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return -1;
    }
    const pid_t holder = ::fork();
    if (holder == 0) {
        try {
            // BEGIN IMMEDIATE: the store's write lock, held until the parent is done.
            platform::store::Write([&](platform::store::Session&) {
                char byte = 'h';
                (void)!::write(ready[1], &byte, 1);
                (void)!::read(release[0], &byte, 1);
            });
        } catch (...) {
        }
        ::_exit(0);
    }
    char byte = 0;
    const int code = holder > 0 && ::read(ready[0], &byte, 1) == 1 ? body() : -1;
    (void)!::write(release[1], &byte, 1);
    if (holder > 0) ::waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    return code;
}

}  // namespace testing_support
