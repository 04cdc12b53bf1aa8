// printhost: what the subcommands share, and how each one joins the command line.
//
// Every subcommand lives in its own file with one Register function that adds its CLI11
// subcommand (options, positionals, help) to the program's App and binds the work to run
// once the command line is parsed:
//
//     void RegisterThing(CLI::App& app, Program& program) {
//         auto* command = app.add_subcommand("thing", "one line for the command list");
//         auto options = std::make_shared<ThingOptions>();
//         command->add_option("--name", options->name, "...");
//         program.Bind(command, Needs::Machine, [options](Context& c) { return Thing(c, *options); });
//     }
//
// main() calls each Register function once; adding a subcommand is adding one such call.
#pragma once

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The model this build serves (the build defines it).
#ifndef PRINTHOST_MODEL_CODE
#define PRINTHOST_MODEL_CODE "RT310VE"
#endif

namespace CLI {
class App;
}

namespace printhost {

// Exit codes, alike for every subcommand (listed by "printhost --help").
inline constexpr int kOk = 0;         // done, also when the user answered "no" and nothing changed
inline constexpr int kFailed = 1;     // the work failed (unknown printer, refused value or call, faulty job ...)
inline constexpr int kUsage = 2;      // a malformed command line, or an input that cannot be read
inline constexpr int kUnreadable = kUsage;  // a missing or empty file, not a picture, not a printer job
inline constexpr int kNoMachine = 3;  // no machine where one was needed

struct Context {
    std::filesystem::path machine;  // the machine folder in use
    std::filesystem::path self;     // this program's own path
    std::ostream& out;
    std::ostream& err;              // the user's terminal, even while driver work logs standard error
    bool progress = false;          // `out` is a terminal: long work shows how far it is
};

// Machine: a machine the command reads and writes; MachineToRead: one it only reads (its folder
// may be read-only to the user, as a spooler's queue is readable to all).
enum class Needs { Nothing, Machine, MachineToRead };

// The work bound to each subcommand.
class Program {
public:
    struct Entry {
        const CLI::App* command;
        Needs needs;
        std::function<int(Context&)> run;
    };
    void Bind(const CLI::App* command, Needs needs, std::function<int(Context&)> run);
    // The entry of a parsed subcommand, or nullptr.
    const Entry* Find(const CLI::App* command) const;

private:
    std::vector<Entry> entries_;
};

// Gives `app` (and the subcommands added to it later) printhost's help layout: the usage
// line first, then the description, the positionals, the options and the subcommands.
void UseHelpLayout(CLI::App& app);
// The footer that closes every help: the machine, the default printer and the exit codes.
const char* HelpFooter();

// Opens a printer by name; on failure says so ("printhost COMMAND: no printer named ...")
// and answers nullptr.
void* OpenNamed(Context& c, const std::string& command, const std::string& name, uint32_t access);

// A full disk: a platform error that one gives (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), or
// ENOSPC, EDQUOT or EFBIG; and how it is told, "no space left on the device that holds DIR".
bool IsDiskFull(uint32_t error);
bool IsDiskFull(std::error_code error);
std::string NoSpaceWords(const std::filesystem::path& folder);

// Installs the package (from the build's bin folder `from`, else the one beside this program)
// into the machine, telling its steps; a failure is said as "printhost COMMAND: ...". The exit
// code.
int InstallPackage(Context& c, const std::string& command, const std::string& from = "",
                   const std::string& model = "");

// The machine's temporary folder (C:\Windows\Temp) on the host, made when missing; empty
// when the machine has none.
std::filesystem::path MachineTempFolder();
// A mkstemp or mkdtemp pattern for this process's own file or folder in `folder`,
// "<stem>-<process id>-XXXXXX", once the ones of that stem whose process is gone (killed
// before it could remove them) are removed.
std::string OwnTemporaryPattern(const std::filesystem::path& folder, const std::string& stem);

// A folder that cannot be used, as a sentence: "cannot use the folder DIR: no space left on
// the device".
std::string FolderProblem(const std::filesystem::path& folder, std::error_code error);

// A file standing where the machine folder, or a folder on its way, must be, as a sentence
// naming the machine folder; nothing when the path can hold a machine.
std::optional<std::string> MachinePathProblem(const std::filesystem::path& machine);
// A machine folder, or a file of its store, that this process's user cannot write, as a
// sentence naming it ("cannot use the folder DIR: you have no permission to write there");
// nothing when the machine can be written.
std::optional<std::string> MachineWriteProblem(const std::filesystem::path& machine);
// Whether a command that needs the machine can use the one at `machine`: kOk, or the exit
// code of what stands in the way (kNoMachine for no machine, a file standing for its folder;
// kFailed for a machine that cannot be written, when the command `writes`), said once on `err`
// as "printhost COMMAND: ...".
// It then checks the machine's store (the current machine root's): a damaged one, or one
// without the machine's tables, is kNoMachine, told with what to do; one that another
// process holds past the wait allowed is kFailed. A command that does not write opens it
// as a reader (its reads never wait).
int CheckMachine(const std::filesystem::path& machine, const std::string& command, std::ostream& err,
                 bool writes = true);
// A store's problem as a sentence ("store: " dropped).
std::string StoreProblem(const std::string& problem);
// How long a command waits for a store that another process holds: $PRINTHOST_STORE_WAIT
// seconds, else 30.
std::chrono::milliseconds StoreWait();

// "printhost SUB: message" plus where to find help; answers kUsage.
int UsageError(Context& c, const std::string& command, const std::string& message);

// The printer a command works on: the one named, else the user's default printer, else the
// machine's only printer. Empty, with the reason said and `code` set, when none can be chosen.
std::string ChoosePrinter(Context& c, const std::string& command, const std::string& named, int& code);

// Runs the command line `args` (without the program's name): parses it with the subcommands
// that `addCommands` registers, finds the machine, and runs the chosen subcommand. The
// machine is --machine DIR (accepted before or after the subcommand), else the folder
// named by PRINTHOST_MACHINE, else $HOME/.printhost/machine.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& self, std::ostream& out,
               std::ostream& err, const std::function<void(CLI::App&, Program&)>& addCommands);
// Registers every subcommand below.
void RegisterAllCommands(CLI::App& app, Program& program);

// The subcommands, in the order the help lists them.
void RegisterMachineCommands(CLI::App& app, Program& program);  // init, install
void RegisterQueueCommands(CLI::App& app, Program& program);    // printers, jobs, cancel
void RegisterDataCommand(CLI::App& app, Program& program);      // data get|set|list
void RegisterDecodeCommand(CLI::App& app, Program& program);    // decode
void RegisterPrintCommand(CLI::App& app, Program& program);     // print
void RegisterPeerCommand(CLI::App& app, Program& program);      // peer start|status|fault|clear|stop
void RegisterPreviewAnswerCommand(CLI::App& app, Program& program);  // preview-answer
void RegisterDevicesCommand(CLI::App& app, Program& program);   // devices plug|unplug|list
void RegisterAccountsCommand(CLI::App& app, Program& program);  // accounts list|add|logon|logoff|restarts
void RegisterCapsCommand(CLI::App& app, Program& program);      // caps
void RegisterOptionsCommand(CLI::App& app, Program& program);   // options
void RegisterUninstallCommand(CLI::App& app, Program& program); // uninstall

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
