// Programs this process asked the machine to start that never ran: the system's loader
// refused them (a library they need is missing or cannot be read), or they ended before the
// platform started in them. CreateProcess fails for them with ERROR_MOD_NOT_FOUND; a caller
// that starts programs through a library it does not control (a driver's preview program,
// an interface library's status monitor) learns here which ones and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProgramNotStarted {
    uint64_t serial = 0;      // 1 for the first of the process, counting up
    std::u16string program;   // its Windows path
    std::string reason;       // the loader's words ("libplatform.so: cannot open shared object file: ...")
};

// The serial of the latest program that did not start (0: none yet); a mark for
// ProgramsNotStartedSince.
uint64_t ProgramsNotStartedMark();

// The programs that did not start after `mark`, oldest first (the latest 32 are kept).
std::vector<ProgramNotStarted> ProgramsNotStartedSince(uint64_t mark);

}  // namespace platform
