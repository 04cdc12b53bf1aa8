// The subcommand table and the help layout shared by every subcommand.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include "installer/installer.h"
#include "platform/machine.h"
#include "platform/store.h"
#include "platform/text.h"
#include "windows.h"
#include "printhost.h"

namespace fs = std::filesystem;

namespace printhost {
namespace {

// CLI11's generated help, with the usage line first as command-line programs print it, and
// each value named by its metavariable alone (the checks' own notes are left to the text).
class HelpLayout : public CLI::Formatter {
public:
    // CLI11 appends the checks' descriptions to an option's type name after a colon, so a type
    // name such as "N:INT in [1 - 99]" shows here as just "N"; the replacement touches only the
    // first place the full type name appears in the text, and a type name without a colon is left
    // as it is.
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string text = CLI::Formatter::make_option_opts(opt);
        const std::string full = opt->get_type_name();
        const size_t colon = full.find(':');
        if (colon != std::string::npos) {
            if (size_t at = text.find(full); at != std::string::npos) text.replace(at, full.size(), full.substr(0, colon));
        }
        return text;
    }
    // The lowercase "usage" label and a 34-character first column apply to the root app and to
    // every subcommand that shares this formatter.
    HelpLayout() {
        label("Usage", "usage");
        label("OPTIONS", "OPTIONS");
        column_width(34);
    }
    // Sub mode is CLI11's request for a subcommand's part inside its parent's help, so it gets the
    // expanded block rather than the whole layout. Every other mode builds usage, description,
    // positionals, option groups, subcommands, then footers.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        std::stringstream out;
        out << make_usage(app, name) << "\n" << make_description(app) << make_positionals(app)
            << make_groups(app, mode) << make_subcommands(app, mode);
        // A command's own footer explains it; the program's footer (the machine, the exit
        // codes) closes every help.
        const CLI::App* root = app;
        while (root->get_parent()) root = root->get_parent();
        // A subcommand's footer is printed only when it has text of its own that differs from the
        // root's; the root's footer is always printed last, so it never appears twice.
        if (app != root && !app->get_footer().empty() && app->get_footer() != root->get_footer())
            out << "\n" << app->get_footer() << "\n";
        if (!root->get_footer().empty()) out << "\n" << root->get_footer() << "\n";
        return out.str();
    }
};

// The help footer text, kept in step by hand with the exit-code constants and with
// DefaultMachine's lookup order.
constexpr const char* kFooter =
    "The machine is DIR, else $PRINTHOST_MACHINE, else $HOME/.printhost/machine.\n"
    "The default printer is the user's default printer, else the machine's only printer.\n"
    "\"printhost COMMAND --help\" explains a command.\n"
    "\n"
    "Exit codes, alike for every command:\n"
    "  0  done (also when a question was answered \"no\": nothing was changed)\n"
    "  1  the work failed (unknown printer or paper, refused value or call, faulty or cancelled\n"
    "     job, pages decode cannot write ...)\n"
    "  2  a malformed command line, or an input that cannot be read (a missing or empty file,\n"
    "     not a picture, not a printer job)\n"
    "  3  no machine where one was needed, or one whose store is damaged (\"printhost init\" makes one)";

// A non-empty $PRINTHOST_MACHINE is made absolute against the current folder. Otherwise the folder
// is built under a non-empty $HOME. Only when both are unset or empty does the fixed /tmp folder
// serve.
fs::path DefaultMachine() {
    if (const char* env = std::getenv("PRINTHOST_MACHINE"); env && *env) return fs::absolute(env);
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".printhost" / "machine";
    return "/tmp/printhost-machine";
}

// The package's display name comes from the installer's model table when PRINTHOST_MODEL_CODE is
// listed there; otherwise the bare code stands in both places of the sentence.
std::string VersionText() {
    installer::Model model;
    std::string family = installer::FindModel(PRINTHOST_MODEL_CODE, model) ? model.displayName : PRINTHOST_MODEL_CODE;
    return "printhost 1.00, for the " + family + " driver package (" PRINTHOST_MODEL_CODE ")";
}

// The chosen subcommand: the deepest one the command line named.
const CLI::App* Chosen(const CLI::App& app) {
    // At each level the walk follows only the first parsed subcommand and keeps the last one
    // reached, so "data get" yields the "get" app. It yields nullptr when no subcommand was
    // parsed.
    const CLI::App* chosen = nullptr;
    for (const CLI::App* level = &app; level;) {
        auto subs = level->get_subcommands();
        level = subs.empty() ? nullptr : subs.front();
        if (level) chosen = level;
    }
    return chosen;
}

}  // namespace

namespace {

// Reason returns this text for ENOSPC, EDQUOT and EFBIG alike.
constexpr const char* kNoSpace = "no space left on the device";

// Why a folder or file cannot be used, in the user's words: "no space left on the device".
std::string Reason(std::error_code error) {
    // Known errno values get fixed wording. Any other error uses the system message with its first
    // letter lowered, so it reads well after the colon that FolderProblem puts before it.
    switch (error.value()) {
    case ENOTDIR: return "a file stands where a folder must be";
    case EACCES:
    case EPERM: return "you have no permission to write there";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kNoSpace;
    case EROFS: return "the disk is read-only";
    case ENOENT: return "it does not exist";
    case EEXIST: return "a file of that name is in the way";
    case ENAMETOOLONG: return "its name is too long";
    default: {
        std::string why = error.message();
        if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        return why;
    }
    }
}

// What keeps this process from writing `path` (ENOENT for a path that is not there), as
// the kernel answers for this process's own user: nothing for a path it can write.
std::error_code WriteRefusal(const fs::path& path, int mode) {
    // AT_EACCESS checks with the effective user and group ids, which are the ones the process's
    // later writes will be judged by. The error code is taken from errno, which is only meaningful
    // right after the failed call.
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return {};
    return std::error_code(errno, std::generic_category());
}

// The files of the machine's store: the database and what SQLite and the store keep beside it.
constexpr const char* kStoreFiles[] = {"machine.db", "machine.db-wal", "machine.db-shm", "machine.db-changes"};

}  // namespace

// Only these two Windows error codes count; errno-style codes go through the std::error_code
// overload.
bool IsDiskFull(uint32_t error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool IsDiskFull(std::error_code error) { return installer::IsNoSpace(error); }

std::string NoSpaceWords(const fs::path& folder) { return installer::NoSpaceWords(folder); }

// GetTempPathW returns 0 on failure, and the Windows path must also map to a host path. A failure
// to create the folder is ignored, so the caller can get back a path that does not exist yet.
fs::path MachineTempFolder() {
    WCHAR temp[MAX_PATH] = {};
    fs::path host;
    if (!GetTempPathW(MAX_PATH, temp) ||
        !platform::MapPath(std::u16string_view(reinterpret_cast<const char16_t*>(temp)), host))
        return {};
    std::error_code ec;
    fs::create_directories(host, ec);
    return host;
}

// Leftovers are cleared before the pattern is returned, so each call also tidies the folder of
// earlier runs that were killed.
std::string OwnTemporaryPattern(const fs::path& folder, const std::string& stem) {
    // Only names of this form are ours: "<stem>-<process id>-" and the six characters that
    // mkstemp or mkdtemp put in place of XXXXXX.
    const std::string head = stem + "-";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The shortest valid name is the head, one digit, a dash and six characters, which is
        // head.size() + 8. Example: "job-4182-a1B2c3" has a 4-character head, its dash at 8 and
        // size 15 = 8 + 7.
        if (name.size() < head.size() + 8 || name.compare(0, head.size(), head) != 0) continue;
        const size_t dash = name.find('-', head.size());
        if (dash == std::string::npos || dash == head.size() || name.size() != dash + 7) continue;
        const std::string digits = name.substr(head.size(), dash - head.size());
        // At most nine digits keeps std::stol from overflowing and the value inside pid_t. Any
        // non-digit means the file is not one of these temporaries.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        // kill with signal 0 only probes the process. ESRCH means no such process, so the files
        // are removed; EPERM, where the process exists under another user, keeps them.
        const pid_t owner = static_cast<pid_t>(std::stol(digits));
        // The process that made it is gone (killed: it had no time to remove it).
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
    // The pattern is returned even when the folder could not be listed; the six X's are left for
    // mkstemp or mkdtemp to fill in.
    return (folder / (head + std::to_string(::getpid()) + "-XXXXXX")).string();
}

std::string FolderProblem(const fs::path& folder, std::error_code error) {
    std::error_code ec;
    // An empty folder path is reported as the current folder, and as an empty name if even that
    // cannot be read.
    const fs::path where = folder.empty() ? fs::current_path(ec) : folder;
    return "cannot use the folder " + where.string() + ": " + Reason(error);
}

// A missing part sends the walk on to its parent, and the walk stops at the filesystem root, where
// parent_path() returns the same path. A status error or a folder ends the walk with no problem
// found.
std::optional<std::string> MachinePathProblem(const fs::path& machine) {
    // The nearest part of the path that is there must be a folder: the machine's own
    // folder, or one the machine folder can be made in.
    for (fs::path at = machine; !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        const fs::file_status status = fs::status(at, ec);
        if (status.type() == fs::file_type::not_found) {
            if (at == at.parent_path()) break;
            continue;
        }
        if (ec || fs::is_directory(status)) break;
        // When the machine path itself is a file, the wording says so. When a file sits further
        // up, such as /a/b in /a/b/c, the report is ENOTDIR, still naming the machine folder.
        if (at == machine)
            return "cannot use the folder " + machine.string() + ": a file stands where the machine folder must be";
        return FolderProblem(machine, std::make_error_code(std::errc::not_a_directory));
    }
    return std::nullopt;
}

// The folder needs write and search rights so files can be created in it. A store file that does
// not exist yet is accepted, because it can be created later.
std::optional<std::string> MachineWriteProblem(const fs::path& machine) {
    if (std::error_code refused = WriteRefusal(machine, W_OK | X_OK))
        return FolderProblem(machine, refused);
    for (const char* name : kStoreFiles) {
        const fs::path file = machine / name;
        const std::error_code refused = WriteRefusal(file, W_OK);
        if (refused && refused.value() != ENOENT) return "cannot use the file " + file.string() + ": " + Reason(refused);
    }
    return std::nullopt;
}

int CheckMachine(const fs::path& machine, const std::string& command, std::ostream& err, bool writes) {
    if (auto problem = MachinePathProblem(machine)) {
        err << "printhost " << command << ": " << *problem << "\n";
        return kNoMachine;
    }
    std::error_code ec;
    if (!fs::is_regular_file(machine / "machine.db", ec)) {
        err << "printhost: no machine at " << machine.string() << "; make one with \"printhost init\"\n";
        return kNoMachine;
    }
    if (writes) {
        if (auto problem = MachineWriteProblem(machine)) {
            err << "printhost " << command << ": " << *problem << "\n";
            return kFailed;
        }
    }
    // Only "printhost init" makes a machine's tables: a store found without them is a lost
    // machine, told as such. A command that only reads never waits for a writer.
    platform::store::SetMayCreate(false);
    // These store settings stay in effect until RunProgram's restore object resets them after the
    // command.
    platform::store::SetReadOnly(!writes);
    std::string problem;
    // An empty store, meaning one without tables, is handled the same as a damaged one. Any other
    // health state, such as a store held too long by another process, gives kFailed.
    switch (platform::store::Check(&problem, writes)) {
        case platform::store::Health::Sound: return kOk;
        case platform::store::Health::Empty:
        case platform::store::Health::Damaged:
            err << "printhost " << command << ": the machine's store cannot be used (" << StoreProblem(problem)
                << ")\n\"printhost init\" starts the machine anew; it keeps the damaged store beside the new one\n";
            return kNoMachine;
        default:
            err << "printhost " << command << ": " << StoreProblem(problem) << "\n";
            return kFailed;
    }
}

std::string StoreProblem(const std::string& problem) {
    constexpr std::string_view kPrefix = "store: ";
    // Only one leading "store: " is dropped; a message without it is returned unchanged.
    return problem.starts_with(kPrefix) ? problem.substr(kPrefix.size()) : problem;
}

std::chrono::milliseconds StoreWait() {
    constexpr std::chrono::seconds kDefault{30};
    const char* text = std::getenv("PRINTHOST_STORE_WAIT");
    if (!text || !*text) return kDefault;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The value must parse in full and lie between 0 and 86400 seconds. NaN fails the `seconds >=
    // 0` test. Example: "2.5" gives 2500 ms, while "abc" or "-1" fall back to 30 s.
    if (*end != '\0' || !(seconds >= 0) || seconds > 86400) return kDefault;
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

namespace {

std::string PathOf(const CLI::App* command) {
    std::string path;
    // The root app has no parent, so it is left out. Names are put in front as the walk goes up,
    // which turns the apps "data" then "get" into "data get".
    for (const CLI::App* level = command; level && level->get_parent(); level = level->get_parent())
        path = level->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// "give one of: get, list, set" for a command made of subcommands.
std::string CommandsOf(const CLI::App* command) {
    std::vector<std::string> names;
    // An empty filter returns every registered subcommand, not just the parsed ones; sorting makes
    // the list's order independent of registration.
    for (const CLI::App* sub : command->get_subcommands({})) names.push_back(sub->get_name());
    std::sort(names.begin(), names.end());
    std::string text = "give one of:";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : " ") + names[i];
    return text;
}

}  // namespace

void Program::Bind(const CLI::App* command, Needs needs, std::function<int(Context&)> run) {
    // Entries are matched later by pointer identity. If one command is bound twice, Find returns
    // the first binding.
    entries_.push_back(Entry{command, needs, std::move(run)});
}

const Program::Entry* Program::Find(const CLI::App* command) const {
    for (const auto& entry : entries_)
        if (entry.command == command) return &entry;
    return nullptr;
}

void UseHelpLayout(CLI::App& app) {
    // The formatter is shared by pointer and set before subcommands are added, which is how those
    // subcommands get the same layout.
    app.formatter(std::make_shared<HelpLayout>());
    app.set_help_flag("-h,--help", "print this help and exit");
}

const char* HelpFooter() { return kFooter; }

// Opens a printer by name; on failure says so and answers nullptr.
HANDLE OpenNamed(Context& c, const std::string& command, const std::string& name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    std::u16string wide = platform::ToUtf16(name);
    if (!OpenPrinterW(wide.c_str(), &h, &defaults)) {
        // Only ERROR_INVALID_PRINTER_NAME is worded as an unknown printer; any other failure
        // reports the Windows error number.
        if (GetLastError() == ERROR_INVALID_PRINTER_NAME)
            c.err << "printhost " << command << ": no printer named \"" << name << "\"\n";
        else
            c.err << "printhost " << command << ": cannot open \"" << name << "\" (error " << GetLastError() << ")\n";
        return nullptr;
    }
    return h;
}

int UsageError(Context& c, const std::string& command, const std::string& message) {
    c.err << "printhost " << command << ": " << message << "\n(see \"printhost " << command << " --help\")\n";
    return kUsage;
}

std::string ChoosePrinter(Context& c, const std::string& command, const std::string& named, int& code) {
    // A printer named on the command line is returned without checking that it exists; opening it
    // is where that check happens.
    if (!named.empty()) return named;
    WCHAR chosen[256] = {};
    DWORD size = 256;
    if (GetDefaultPrinterW(chosen, &size)) return platform::ToUtf8(reinterpret_cast<const char16_t*>(chosen));
    DWORD needed = 0, count = 0;
    // This first call only reports the needed buffer size. The buffer gets at least one byte so
    // data() points somewhere, and a failed second call counts as no printers.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) count = 0;
    if (count == 1) return platform::ToUtf8(reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data())->pPrinterName);
    if (count == 0) {
        c.err << "printhost " << command << ": the machine has no printer; install the package with \"printhost install\"\n";
        code = kFailed;
    } else {
        // Several printers with no default is a usage error (kUsage), because --printer resolves
        // it; a machine with no printers is kFailed.
        code = UsageError(c, command, "the machine has several printers and no default printer; name one with --printer");
    }
    return {};
}

}  // namespace printhost

namespace printhost {

int RunProgram(const std::vector<std::string>& args, const fs::path& self, std::ostream& out, std::ostream& err,
               const std::function<void(CLI::App&, Program&)>& addCommands) {
    CLI::App app("printhost: machines, the driver package, printers, jobs and printing.", "printhost");
    UseHelpLayout(app);
    app.set_version_flag("--version", VersionText(), "print the version and exit");
    std::string machineOption;
    // fallthrough() below lets --machine be given after the subcommand as well as before it.
    app.add_option("--machine", machineOption, "the machine folder")->type_name("DIR");
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(kFooter);
    Program program;
    addCommands(app, program);

    Context context{fs::path(), self, out, err};
    // An empty command line prints the full help to the error stream and is a usage error, not a
    // request for help.
    if (args.empty()) {
        err << app.help();
        return kUsage;
    }
    try {
        // CLI11's vector overload of parse takes the arguments in reverse order, consuming from
        // the back.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        const CLI::App* chosen = Chosen(app);
        // No subcommand was recognised, yet words were left over, so the first of them is reported
        // as an unknown command.
        if (!chosen && !app.remaining().empty()) {
            // The first word left over names a command there is not.
            err << "printhost: unknown command \"" << app.remaining().front() << "\"\n(see \"printhost --help\")\n";
            return kUsage;
        }
        if (!chosen) {
            err << "printhost: " << e.what() << "\n(see \"printhost --help\")\n";
            return kUsage;
        }
        // A parse error inside a command that has no bound work of its own, such as "data", lists
        // its subcommands instead of CLI11's message.
        if (!program.Find(chosen)) return UsageError(context, PathOf(chosen), CommandsOf(chosen));
        return UsageError(context, PathOf(chosen), e.what());
    }
    const CLI::App* chosen = Chosen(app);
    const Program::Entry* entry = program.Find(chosen);
    if (!entry) return UsageError(context, PathOf(chosen), CommandsOf(chosen));
    // "--machine" followed by an empty string is rejected here rather than silently using the
    // default machine.
    if (app.count("--machine") && machineOption.empty()) {
        err << "printhost: --machine needs a folder\n";
        return kUsage;
    }
    context.machine = machineOption.empty() ? DefaultMachine() : fs::absolute(machineOption);
    platform::SetMachineRoot(context.machine);
    // The store's choices hold for this command alone (tests run several in one process).
    struct StoreChoices {
        // Runs on every return and exception past this point, so a second command in the same
        // process starts from the store's defaults.
        ~StoreChoices() {
            platform::store::SetBusyWait(platform::store::kDefaultBusyWait);
            platform::store::SetMayCreate(true);
            platform::store::SetReadOnly(false);
        }
    } restore;
    // A store that another process holds is waited for with a word, and for a bounded time.
    const std::string commandPath = PathOf(chosen);
    // The callback copies the command path, while err is captured by reference and must outlive
    // the store's wait, which holds for the whole of this call.
    platform::store::SetBusyWait(StoreWait(), [&err, commandPath](const fs::path& store) {
        err << "printhost " << commandPath << ": waiting for another process that holds the machine's store "
            << store.string() << "\n" << std::flush;
    });
    if (entry->needs != Needs::Nothing) {
        // Only Needs::Machine asks for write access; MachineToRead checks the same machine without
        // the write test and opens the store read-only.
        if (int code = CheckMachine(context.machine, commandPath, err, entry->needs == Needs::Machine); code != kOk)
            return code;
    }
    // Progress is shown only when out is the process's own standard output and that output is a
    // terminal, so captured streams in tests never get progress lines.
    context.progress = &out == &std::cout && ::isatty(STDOUT_FILENO);
    try {
        return entry->run(context);
    } catch (const fs::filesystem_error& e) {
        // The error's first path is worded as a folder problem, even when that path is a file.
        err << "printhost " << PathOf(chosen) << ": " << FolderProblem(e.path1(), e.code()) << "\n";
        return kFailed;
    } catch (const std::bad_alloc&) {
        // Only an input's own sizes ask for more memory than a command needs.
        err << "printhost " << PathOf(chosen)
            << ": an input is too large to read in the memory at hand (the memory ran out)\n";
        // Memory exhaustion is reported as an unreadable input (kUsage) rather than as a failure
        // of the work.
        return kUnreadable;
    } catch (const std::exception& e) {
        err << "printhost " << PathOf(chosen) << ": " << e.what() << "\n";
        return kFailed;
    }
}

}  // namespace printhost
