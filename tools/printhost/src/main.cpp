// printhost: the project's command-line program.
//
//   printhost [--machine DIR] COMMAND [ARGS...]
//
// The machine is DIR, else the folder named by PRINTHOST_MACHINE, else
// $HOME/.printhost/machine. "printhost --help" lists the commands; "printhost COMMAND
// --help" explains one.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "printhost.h"

namespace fs = std::filesystem;
using namespace printhost;

namespace {

fs::path DefaultMachine() {
    if (const char* env = std::getenv("PRINTHOST_MACHINE"); env && *env) return fs::absolute(env);
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".printhost" / "machine";
    return "/tmp/printhost-machine";
}

void PrintUsage(std::ostream& out) {
    out << "usage: printhost [--machine DIR] COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& c : Commands()) {
        std::string line = std::string("  ") + c.name;
        line.resize(12, ' ');
        out << line << c.summary << "\n";
    }
    out << "\nThe machine is DIR, else $PRINTHOST_MACHINE, else $HOME/.printhost/machine.\n"
           "\"printhost COMMAND --help\" explains a command.\n";
}

void PrintHelp(const Command& c, std::ostream& out) {
    out << "usage: printhost " << c.name << (c.usage[0] ? " " : "") << c.usage << "\n\n" << c.summary << "\n";
    if (c.help[0]) out << "\n" << c.help;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    fs::path machine;
    size_t i = 0;
    while (i < args.size() && args[i].rfind("--", 0) == 0 && !IsHelp(args[i])) {
        if (args[i] == "--machine") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::cerr << "printhost: --machine needs a folder\n";
                return kUsage;
            }
            machine = fs::absolute(args[i + 1]);
            i += 2;
        } else {
            std::cerr << "printhost: unknown option " << args[i] << "\n";
            PrintUsage(std::cerr);
            return kUsage;
        }
    }
    if (i >= args.size()) {
        PrintUsage(std::cerr);
        return kUsage;
    }
    if (IsHelp(args[i])) {
        PrintUsage(std::cout);
        return kOk;
    }
    const Command* command = nullptr;
    for (const auto& c : Commands())
        if (args[i] == c.name) command = &c;
    if (!command) {
        std::cerr << "printhost: unknown command \"" << args[i] << "\"\n";
        PrintUsage(std::cerr);
        return kUsage;
    }
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    for (const auto& arg : rest) {
        if (IsHelp(arg) && arg != "help") {
            PrintHelp(*command, std::cout);
            return kOk;
        }
    }
    if (machine.empty()) machine = DefaultMachine();
    std::error_code ec;
    if (command->needsMachine && !fs::is_regular_file(machine / "machine.db", ec)) {
        std::cerr << "printhost: no machine at " << machine.string() << "; make one with \"printhost init\"\n";
        return kNoMachine;
    }
    platform::SetMachineRoot(machine);
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    Context context{machine, ec ? fs::path(argv[0]) : self, std::cout, std::cerr};
    try {
        return command->run(context, rest);
    } catch (const std::exception& e) {
        std::cerr << "printhost " << command->name << ": " << e.what() << "\n";
        return kFailed;
    }
}
