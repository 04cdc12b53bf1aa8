// printhost: the command table and what the subcommands share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace printhost {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;     // the work failed (unknown printer, refused call ...)
inline constexpr int kUsage = 2;      // a malformed command line or value
inline constexpr int kNoMachine = 3;  // no machine where one was needed

struct Context {
    std::filesystem::path machine;  // the machine folder in use
    std::filesystem::path self;     // this program's own path
    std::ostream& out;
    std::ostream& err;
};

struct Command {
    const char* name;
    const char* usage;    // the arguments, for the usage line
    const char* summary;  // one line for the command list
    const char* help;     // the rest of the help text
    bool needsMachine;    // refuses to run without an existing machine
    std::function<int(Context&, const std::vector<std::string>&)> run;
};

// Every subcommand, in the order the help lists them. New subcommands join here.
const std::vector<Command>& Commands();

// A printer data value from the command line: type and bytes.
struct ParsedValue {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};
// Parses "VALUE" (a DWORD, decimal or 0x hex) or one of "--binary HEX", "--string TEXT",
// "--byte N", "--word N". False with a message for a malformed value.
bool ParseValue(const std::vector<std::string>& args, ParsedValue& value, std::string& error);
// Formats a value for display: "REG_DWORD 5 (0x00000005)", "REG_BINARY 07 00" ...
std::string FormatValue(uint32_t type, const std::vector<uint8_t>& bytes);

}  // namespace printhost
