// printhost: the project's command-line program.
//
//   printhost [--machine DIR] COMMAND [OPTIONS] [ARGS...]
//
// "printhost --help" lists the commands and the exit codes; "printhost COMMAND --help"
// explains one.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "driver_log.h"
#include "print_command.h"
#include "printhost.h"

namespace fs = std::filesystem;

namespace printhost {

void RegisterAllCommands(CLI::App& app, Program& program) {
    RegisterMachineCommands(app, program);
    RegisterQueueCommands(app, program);
    RegisterDataCommand(app, program);
    RegisterDecodeCommand(app, program);
    RegisterPrintCommand(app, program);
    RegisterPeerCommand(app, program);
    RegisterPreviewAnswerCommand(app, program);
    RegisterDevicesCommand(app, program);
    RegisterAccountsCommand(app, program);
    RegisterCapsCommand(app, program);
    RegisterOptionsCommand(app, program);
    RegisterUninstallCommand(app, program);
}

}  // namespace printhost

int main(int argc, char** argv) {
    // Messages to the user keep the terminal while driver work sends standard error to the
    // machine's log.
    printhost::TerminalStream terminal;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv[0]);
    std::vector<std::string> args(argv + 1, argv + argc);
    return printhost::RunProgram(args, self, std::cout, terminal, printhost::RegisterAllCommands);
}
