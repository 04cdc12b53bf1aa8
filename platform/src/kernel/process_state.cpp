#include "process_state.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace platform::kernel {

bool ProcessRuns(int64_t pid, uint64_t* startTime) {
    if (pid <= 0 || pid > INT32_MAX) return false;
    // This process runs; only its start time needs /proc (the spooler asks about the writer
    // of the job being printed, often this process, several times a page).
    if (pid == ::getpid() && !startTime) return true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command name is in parentheses and may hold blanks; fields follow the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char* p = line.c_str() + close + 2;
    char state = *p;
    if (state == 'Z' || state == 'X') return false;
    if (startTime) {
        // Field 3 is the state; the start time is field 22.
        int field = 3;
        while (*p && field < 22) {
            if (*p == ' ') ++field;
            ++p;
        }
        *startTime = std::strtoull(p, nullptr, 10);
    }
    return true;
}

}  // namespace platform::kernel
