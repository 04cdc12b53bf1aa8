// The machine's programs that a command needed and that could not start, told to the user.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/program_starts.h"

namespace printhost {

// "the status monitor C:\...\RT310VEsm.exe could not start: libplatform.so: cannot open
// shared object file: Permission denied": the program by its part in the package and its path,
// and the system loader's reason.
std::string NotStartedWords(const platform::ProgramNotStarted& program);

// Tells on `err`, as "printhost COMMAND: ...", each program that could not start since `mark`
// (a platform::ProgramsNotStartedMark() taken before the work), each once; true when any.
bool TellProgramsNotStarted(std::ostream& err, const std::string& command, uint64_t mark);

}  // namespace printhost
