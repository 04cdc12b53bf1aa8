// The machine's programs that a command needed and that could not start, told to the user.
#include "programs_not_started.h"

#include <set>
#include <string_view>
#include <utility>

#include "platform/text.h"

namespace printhost {
namespace {

// The program's part in the package, by the end of its file name.
std::string PartOf(std::string_view path) {
    struct Part {
        std::string_view ending;
        const char* words;
    };
    static constexpr Part kParts[] = {
        {"sm.exe", "the status monitor"},
        {"PREV.EXE", "the preview program"},
        {"UTIL.EXE", "the utility program"},
        {"uninst.exe", "the uninstaller"},
    };
    for (const auto& part : kParts) {
        if (path.size() >= part.ending.size() &&
            platform::EqualsIgnoreCase(path.substr(path.size() - part.ending.size()), part.ending))
            return part.words;
    }
    return "the program";
}

}  // namespace

std::string NotStartedWords(const platform::ProgramNotStarted& program) {
    const std::string path = platform::ToUtf8(program.program);
    return PartOf(path) + " " + path + " could not start: " + program.reason;
}

bool TellProgramsNotStarted(std::ostream& err, const std::string& command, uint64_t mark) {
    // A program started once as the user and once more without (the preview program) is
    // told once.
    std::set<std::pair<std::u16string, std::string>> told;
    for (const auto& program : platform::ProgramsNotStartedSince(mark)) {
        if (!told.insert({program.program, program.reason}).second) continue;
        err << "printhost " << command << ": " << NotStartedWords(program) << "\n";
    }
    return !told.empty();
}

}  // namespace printhost
