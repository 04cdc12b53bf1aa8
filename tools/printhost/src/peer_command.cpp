/*
 * Runs "printhost peer": it starts, inspects, faults, clears and stops the rt310peer process that
 * simulates a printer. RunPeerCommand parses the words with CLI11 and checks the machine folder.
 * It resolves the printer through its queue or, for every subcommand but start, through the record
 * of running printers, and then dispatches. Start either execs the peer in place or spawns it in
 * its own session and polls until its lock and state file name the child. Status, Send and Stop
 * work through the peer's folder: state file, port folder, tray and command replies.
 * StopMachinePrinters reuses Stop for uninstall.
 */
#include "peer_command.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <tuple>
#include <optional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "jobdecode/jobdecode.h"
#include "peer/codes.h"
#include "peer/control.h"
#include "peer/identity.h"
#include "peer/job_reader.h"
#include "peer/peer.h"
#include "platform/machine.h"
#include "platform/store.h"
#include "platform/text.h"
#include "printhost.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Exit codes: 0 done, 1 failed, 2 for a command line not taken. A peer that exits with its own
// usage code also maps to 2.
constexpr int kDone = 0, kFailedCode = 1, kUsageCode = 2;
// How long Start polls for a spawned peer to report ready.
constexpr auto kStartWait = std::chrono::seconds(15);
constexpr auto kCommandWait = std::chrono::milliseconds(5000);
// Stop waits this long twice: once after asking the peer to stop, and once after signalling it.
constexpr auto kStopWait = std::chrono::seconds(10);

int Fail(const std::string& message) {
    std::cerr << "printhost peer: " << message << "\n";
    return kFailedCode;
}

// A command line the peer command does not take, said as every printhost command says it.
int Usage(const std::string& command, const std::string& message) {
    std::cerr << "printhost " << command << ": " << message << "\n(see \"printhost " << command << " --help\")\n";
    return kUsageCode;
}

// Looked for beside this executable, found through /proc/self/exe. When that link cannot be read,
// the current folder is used instead.
fs::path PeerProgram() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::path(".") : self.parent_path()) / "rt310peer";
}

// Polls done every 20 ms: true once it holds, false once limit has passed. done is always tried
// once, even with a limit of 0.
template <class Predicate>
bool WaitFor(std::chrono::milliseconds limit, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Where a peer started in the background writes its standard error: start.err in the
// printer's folder, kept for later looks; where that folder cannot be written (the peer then
// fails to start and says why), a file in memory. What the peer said is read back when it
// ends at once.
class StartErrors {
public:
    // Truncated on each start so Text reads only this start's errors. When the folder cannot take
    // the file, memfd_create gives one in memory. If both fail, fd_ stays negative and the peer's
    // stderr goes to /dev/null.
    explicit StartErrors(const fs::path& peerFolder)
        : fd_(::open((peerFolder / "start.err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0) fd_ = ::memfd_create("rt310peer-start-errors", MFD_CLOEXEC);
    }
    ~StartErrors() {
        if (fd_ >= 0) ::close(fd_);
    }
    StartErrors(const StartErrors&) = delete;
    StartErrors& operator=(const StartErrors&) = delete;
    int fd() const { return fd_; }
    // pread reads from explicit offsets, so the file offset the peer moved by writing through its
    // shared descriptor does not matter. Reading stops at end of file or an error.
    std::string Text() const {
        std::string text;
        char chunk[4096];
        for (off_t at = 0; fd_ >= 0;) {
            const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
            if (n <= 0) break;
            text.append(chunk, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

private:
    int fd_;
};

// Each value reaches the peer only when its option was given (cmd.count), so these zero defaults
// never do.
struct StartOptions {
    std::string media;
    uint32_t sheets = 0, ribbon = 0, sheetTime = 0;
    bool foreground = false;
};

int Start(const peer::PrinterIdentity& id, const std::string& printer, const StartOptions& o, const CLI::App& cmd) {
    // An unknown media is refused before anything runs. The message lists each paper name once, as
    // "A4" "Letter".
    if (cmd.count("--media") && !peer::ParseMedia(id, o.media)) {
        std::string papers;
        for (const auto& paper : id.papers)
            if (papers.find("\"" + paper.name + "\"") == std::string::npos) papers += " \"" + paper.name + "\"";
        return Usage("peer start", "unknown media \"" + o.media + "\"; give a paper of the printer (" +
                                       (papers.empty() ? std::string() : papers.substr(1)) +
                                       "), a media id (0 to 255) or \"none\"");
    }
    // As "peer stop" of a printer that is off: what was asked is so already.
    if (auto pid = peer::RunningPeer(id.peerFolder)) {
        // A running peer keeps its load; the loading options are only mentioned, and the command
        // still succeeds.
        const bool loads = cmd.count("--media") || cmd.count("--sheets") || cmd.count("--ribbon") || cmd.count("--sheet-time");
        std::cout << "\"" << printer << "\" is already on (pid " << *pid << ")"
                  << (loads ? "; it keeps what it holds: \"printhost peer stop\" first, then start it with another --media, "
                              "--sheets, --ribbon or --sheet-time"
                            : "")
                  << "\n";
        return kDone;
    }
    fs::path program = PeerProgram();
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) return Fail("the peer program is missing: " + program.string());
    // argv points into words, so words must outlive both execv and posix_spawn below.
    std::vector<std::string> words{program.string(), "--printer", printer};
    if (cmd.count("--media")) words.insert(words.end(), {"--media", o.media});
    if (cmd.count("--sheets")) words.insert(words.end(), {"--sheets", std::to_string(o.sheets)});
    if (cmd.count("--ribbon")) words.insert(words.end(), {"--ribbon", std::to_string(o.ribbon)});
    if (cmd.count("--sheet-time")) words.insert(words.end(), {"--sheet-time", std::to_string(o.sheetTime)});
    if (o.foreground) words.push_back("--foreground");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (o.foreground) {
        // endl flushes stdout, since execv discards whatever is still buffered; execv returns only
        // on failure.
        std::cout << "printhost peer: serving \"" << printer << "\" in the foreground (Ctrl-C stops it)" << std::endl;
        ::execv(program.c_str(), argv.data());
        return Fail("cannot run " + program.string());
    }

    // Made before StartErrors opens start.err in it; if it cannot be made, StartErrors falls back
    // to memory.
    fs::create_directories(id.peerFolder, ec);
    const StartErrors startErrors(id.peerFolder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin and stdout go to /dev/null. Only stderr is kept, in start.err, as fd 2 through dup2.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (startErrors.fd() >= 0) posix_spawn_file_actions_adddup2(&actions, startErrors.fd(), 2);
    else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the peer outlives this command and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawn returns its error number rather than setting errno, and strerror turns that
    // number into words.
    int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return Fail("cannot start " + program.string() + ": " + std::strerror(spawned));

    int status = 0;
    bool exited = false;
    // Ready means the lock and the state file's pid both name the child. A child that exits first
    // is reaped here, and its status is kept for the exit code.
    bool ready = WaitFor(kStartWait, [&] {
        if (::waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            return true;
        }
        auto state = peer::ReadState(id.peerFolder);
        return peer::RunningPeer(id.peerFolder) == child && state["pid"] == std::to_string(child);
    });
    if (exited) {
        std::string text = startErrors.Text();
        // The printer program's own lines, in this command's voice.
        for (size_t at = 0; (at = text.find("peer: ", at)) != std::string::npos; at += 15)
            if (at == 0 || text[at - 1] == '\n') text.replace(at, 6, "printhost peer: ");
        std::cerr << (text.empty() ? "printhost peer: the peer ended at once\n" : text);
        // A peer ended by a signal counts as failed.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : kFailedCode;
        return code == peer::kPeerUsage ? kUsageCode : kFailedCode;
    }
    // A peer that is not ready in time is left running, and the message points to its log.
    if (!ready) return Fail("the peer (pid " + std::to_string(child) + ") did not report ready in time; see " +
                            peer::LogFile(id).string());
    auto state = peer::ReadState(id.peerFolder);
    std::cout << "peer started for \"" << printer << "\" (pid " << child << ")\n"
              << "  media " << state["media"] << ", ribbon " << state["ribbon"] << ", " << state["sheets_loaded"]
              << " sheets, " << state["sheet_time_ms"] << " ms a sheet\n"
              << "  tray: " << state["tray"] << "\n  log:  " << state["log"] << "\n";
    return kDone;
}

// The running printer a command drives: found through its queue, or, when the queue is gone,
// through the machine's record of running printers.
struct Target {
    std::string printer;
    std::string port;
    fs::path peerFolder;
    // Where jobs for the port wait. StopMachinePrinters leaves it empty, since Stop does not read
    // it.
    fs::path portFolder;
};

Target TargetOf(const peer::PrinterIdentity& id, const std::string& printer) {
    return {printer, platform::ToUtf8(id.port), id.peerFolder, id.portFolder};
}

// Names compare without case, and the first matching record is used. Its job folder is derived
// from its port name.
std::optional<Target> RecordedTarget(const std::string& printer) {
    for (const auto& running : peer::RunningPrinters(peer::PeerRootFolder())) {
        if (!platform::EqualsIgnoreCase(std::string_view(running.printer), std::string_view(printer))) continue;
        return Target{running.printer, running.port, running.peerFolder,
                      peer::PortJobFolder(platform::ToUtf16(running.port))};
    }
    return std::nullopt;
}

// Example: 1 gives "1 sheet", while 0 and 3 take the plural ("0 sheets", "3 sheets").
std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A waiting job in words: its sheets, as the printer will print them.
std::string WaitingJobWords(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const jobdecode::Job job = jobdecode::Decode(bytes);
    if (!job.Ok() || job.kind != jobdecode::Job::Kind::PrinterJob || job.pages.empty())
        return "not a job the printer can read";
    const size_t sheets = peer::SheetCount(job);
    std::string words = Plural(sheets, "sheet", "sheets") + " waiting";
    // When the sheets number the pages, no page detail is added. Example: 2 pages of 3 copies each
    // give "6 sheets waiting (2 pages, 3 copies each)". Pages whose copies differ give "(2 pages
    // with their copies)".
    if (sheets == job.pages.size()) return words;
    const uint32_t copies = peer::CopiesOf(job.pages.front());
    const bool same = std::all_of(job.pages.begin(), job.pages.end(),
                                  [&](const jobdecode::Page& p) { return peer::CopiesOf(p) == copies; });
    words += " (" + Plural(job.pages.size(), "page", "pages");
    if (!same) return words + " with their copies)";
    return words + ", " + std::to_string(copies) + (job.pages.size() == 1 ? " copies)" : " copies each)");
}

// A tray sheet's name, "JOB-PAGE-COPY.png", as numbers that sort in printing order; sheets
// named otherwise sort first, by name.
struct TraySheet {
    std::vector<unsigned long> numbers;
    std::string name;
    // numbers compare as numbers, so "2-1-1" sorts before "10-1-1". A name of another form has no
    // numbers, and an empty vector sorts before any other.
    bool operator<(const TraySheet& other) const {
        return std::tie(numbers, name) < std::tie(other.numbers, other.name);
    }
};

TraySheet TraySheetOf(const fs::path& file) {
    TraySheet sheet{{}, file.filename().string()};
    const std::string stem = file.stem().string();
    // Example: "3-2-1" gives {3, 2, 1}. "3-x-1", "3--1", "3-" or an empty stem give none. Parts
    // longer than nine digits also give none, since nine digits fit any unsigned long.
    for (size_t at = 0; at <= stem.size();) {
        const size_t dash = std::min(stem.find('-', at), stem.size());
        const std::string part = stem.substr(at, dash - at);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 9) {
            sheet.numbers.clear();
            break;
        }
        sheet.numbers.push_back(std::strtoul(part.c_str(), nullptr, 10));
        at = dash + 1;
    }
    return sheet;
}

// How many of the last printed sheets "peer status" names without --tray.
constexpr size_t kTrayShown = 5;

int Status(const Target& t, bool wholeTray) {
    auto pid = peer::RunningPeer(t.peerFolder);
    auto state = peer::ReadState(t.peerFolder);
    std::cout << "printer: " << t.printer << " (port " << t.port << ")\n";
    std::string printing;
    // With no peer running, only the port and tray are described.
    if (!pid) {
        std::cout << "state: off (jobs sent now wait at the port until the printer is started)\n";
    } else {
        std::cout << "state: " << state["status_text"] << " (status " << state["status"] << ")\n"
                  << "media: " << state["media_name"] << ", " << state["sheets_loaded"] << " sheets loaded\n"
                  << "ribbon: " << state["ribbon"] << " prints left\n"
                  << "prints: " << state["total_print"] << " (head " << state["total_print_head"] << ")\n";
        // "KIND in N": it strikes before the N-th sheet from now.
        if (const std::string armed = state["pending_fault"]; armed != "none") {
            // Example: "jam in 3" prints "armed fault: jam, before sheet 3 from now"; a value
            // without " in " prints as it is.
            const size_t in = armed.find(" in ");
            std::cout << "armed fault: " << armed.substr(0, in)
                      << (in == std::string::npos ? "" : ", before sheet " + armed.substr(in + 4) + " from now") << "\n";
        }
        if (state["handshake"] != "immediate") std::cout << "status handshakes: " << state["handshake"] << "\n";
        std::cout << "sheet time: " << state["sheet_time_ms"] << " ms\n"
                  << "running: pid " << *pid << ", log " << state["log"] << "\n";
        // The first word of the state's job names the file being printed. It stays empty when no
        // peer runs, so every file then reads as waiting.
        printing = state["job"].substr(0, state["job"].find(' '));
    }
    auto waiting = peer::WaitingJobs(t.portFolder);
    std::cout << "jobs at the port: " << waiting.size() << "\n";
    for (const auto& job : waiting) {
        std::cout << "  " << job.filename().string() << ": ";
        if (job.filename().string() == printing) {
            // "NAME sheet DONE/ALL"
            const std::string counts = state["job"].substr(state["job"].rfind(' ') + 1);
            const size_t slash = counts.find('/');
            const size_t done = std::strtoul(counts.c_str(), nullptr, 10);
            std::cout << "printing, " << done << " of " << counts.substr(slash + 1) << " sheets done";
            if (state["job_sheet"] != "none") std::cout << ", next " << state["job_sheet"];
            std::cout << "\n";
        } else {
            std::cout << WaitingJobWords(job) << "\n";
        }
    }
    if (pid && state["last_job"] != "none") std::cout << "last job: " << state["last_job"] << "\n";
    fs::path tray = t.peerFolder / "Tray";
    std::vector<TraySheet> sheets;
    std::error_code ec;
    // A missing or unreadable tray ends the loop through ec and lists no sheets.
    for (fs::directory_iterator it(tray, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".png") sheets.push_back(TraySheetOf(it->path()));
    std::sort(sheets.begin(), sheets.end());  // in printing order
    // Example: 8 sheets without --tray show the last 5, from index 3. With 5 or fewer, or with
    // --tray, every sheet is shown.
    const size_t first = wholeTray || sheets.size() <= kTrayShown ? 0 : sheets.size() - kTrayShown;
    std::cout << "tray: " << tray.string() << " (" << Plural(sheets.size(), "sheet", "sheets")
              << (sheets.empty() ? "" : ", each named JOB-PAGE-COPY.png")
              << (first == 0 ? "" : "; the last " + std::to_string(sheets.size() - first) +
                                        " printed below, \"printhost peer status --tray\" lists them all")
              << ")\n";
    for (size_t i = first; i < sheets.size(); ++i) std::cout << "  " << sheets[i].name << "\n";
    return kDone;
}

// A reply beginning "error:" goes to stderr and returns kUsageCode, because the peer refused the
// words. Other replies lose an "ok: " prefix and print to out. Trailing newlines and blanks are
// trimmed first.
int Send(const Target& t, const std::vector<std::string>& words, std::ostream& out) {
    if (!peer::RunningPeer(t.peerFolder)) return Fail("no peer runs for \"" + t.printer + "\"");
    auto reply = peer::SendCommand(t.peerFolder, words, kCommandWait);
    if (!reply) return Fail("the peer did not answer in time");
    std::string text = *reply;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.rfind("error:", 0) == 0) {
        std::cerr << "printhost peer: " << text.substr(7) << "\n";
        return kUsageCode;
    }
    out << (text.rfind("ok: ", 0) == 0 ? text.substr(4) : text) << "\n";
    return kDone;
}

int Stop(const Target& t, std::ostream& out) {
    auto pid = peer::RunningPeer(t.peerFolder);
    if (!pid) {
        // Stopping a printer that is off leaves it as asked: off.
        out << "\"" << t.printer << "\" is already off\n";
        return kDone;
    }
    // Once the stop command is answered, the peer has kStopWait to release its lock.
    int code = Send(t, {"stop"}, out);
    if (code == kDone && WaitFor(kStopWait, [&] { return !peer::RunningPeer(t.peerFolder); })) return kDone;
    // It did not hear us: end it by its pid, which the lock it still holds vouches for.
    if (auto still = peer::RunningPeer(t.peerFolder); still && *still > 0) ::kill(*still, SIGTERM);
    if (WaitFor(kStopWait, [&] { return !peer::RunningPeer(t.peerFolder); })) {
        out << "stopped (by signal)\n";
        return kDone;
    }
    return Fail("the peer (pid " + std::to_string(*pid) + ") does not stop");
}

}  // namespace

int RunPeerCommand(const std::vector<std::string>& args) {
    CLI::App app{"run and drive the simulated printer of a printer"};
    app.name("printhost peer");
    printhost::UseHelpLayout(app);
    app.footer(printhost::HelpFooter());
    app.require_subcommand(1);
    // The same default is shown in each subcommand's --printer help.
    std::string printer = peer::DefaultPrinterName();
    StartOptions start;
    bool wholeTray = false;
    std::string kind;
    int atSheet = 0, count = 0;

    auto* startCmd = app.add_subcommand("start", "start the peer in the background");
    auto* statusCmd = app.add_subcommand("status", "state, media, ribbon, counters, jobs waiting, the tray");
    auto* faultCmd = app.add_subcommand("fault", "raise a fault, or change how handshakes are answered");
    auto* clearCmd = app.add_subcommand("clear", "clear faults and error states; handshakes answered again");
    auto* stopCmd = app.add_subcommand("stop", "stop the peer");
    std::string machine;
    // Every subcommand binds --printer and --machine to the same variables.
    for (auto* cmd : {startCmd, statusCmd, faultCmd, clearCmd, stopCmd}) {
        cmd->add_option("--printer", printer, "the printer (default: " + printer + ")")->type_name("NAME");
        cmd->add_option("--machine", machine, "the machine folder")->type_name("DIR");
    }
    startCmd->add_option("--media", start.media, "mounted medium: a paper of the model, a media id, or none")
        ->type_name("NAME");
    startCmd->add_option("--sheets", start.sheets, "sheets loaded (default 100)")
        ->type_name("N")
        ->check(CLI::Range(0u, 1000000u));
    startCmd->add_option("--ribbon", start.ribbon, "ribbon prints left")->type_name("N")->check(CLI::Range(0u, 65535u));
    startCmd->add_option("--sheet-time", start.sheetTime, "milliseconds a sheet takes (default 100)")
        ->type_name("N")
        ->check(CLI::Range(0u, 600000u));
    startCmd->add_flag("--foreground", start.foreground, "run here and show the log");
    statusCmd->add_flag("--tray", wholeTray, "list every sheet in the tray, not only the last " +
                                                 std::to_string(kTrayShown));
    faultCmd->add_option("KIND", kind,
                         "offline, jam, door-open, no-paper, paper-end, ribbon-end, cooling, motor-error; "
                         "or the handshake behaviours immediate, silent, absent, busy")
        ->type_name("")
        ->required();
    faultCmd->add_option("--at-sheet", atSheet, "strike before the N-th sheet from now")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    faultCmd->add_option("--count", count, "busy: how many busy signals before done")
        ->type_name("N")
        ->check(CLI::Range(0, 1000));

    // CLI11 takes a vector of words in reverse order, last word first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e) == 0 ? kDone : kUsageCode;
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e) == 0 ? kDone : kUsageCode;
    } catch (const CLI::ParseError& e) {
        // The subcommand the words named, when they named one.
        const auto parsed = app.get_subcommands();
        // Example: "peer frobnicate" names no subcommand and leaves "frobnicate" unparsed, so the
        // error is "unknown command". An error after "peer start" is said as "printhost peer
        // start: ...".
        const std::string command = "peer" + (parsed.empty() ? std::string() : " " + parsed.front()->get_name());
        if (parsed.empty() && !app.remaining().empty())
            return Usage(command, "unknown command \"" + app.remaining().front() + "\"");
        return Usage(command, e.what());
    }
    // Checked after parsing against both fault kinds and handshake behaviours, so both "jam" and
    // "busy" pass.
    if (*faultCmd && !peer::ParseFault(kind) && !peer::ParseHandshake(kind)) {
        return Usage("peer fault", "unknown fault \"" + kind + "\"");
    }
    if (!machine.empty()) platform::SetMachineRoot(fs::absolute(machine));
    // Every peer command reads or writes the machine's store, and the printer's own folder
    // lies in the machine: a machine that cannot be used is said before any of it is tried.
    // "peer status" only reads: a machine the user can read but not write serves it.
    if (int code = printhost::CheckMachine(platform::MachineRoot(), "peer", std::cerr, !*statusCmd); code != kDone)
        return code;
    peer::PrinterIdentity id;
    std::string error;
    Target target;
    // start needs the resolved identity (its papers and folders). The other subcommands fall back
    // to the running record, and the resolve error is reported only when neither works.
    if (peer::ResolvePrinter(platform::ToUtf16(printer), id, error)) {
        target = TargetOf(id, printer);
    } else if (auto recorded = *startCmd ? std::nullopt : RecordedTarget(printer)) {
        // The queue is gone, the printer on its port still runs.
        target = *recorded;
    } else {
        return Fail(error);
    }

    if (*startCmd) return Start(id, printer, start, *startCmd);
    if (*statusCmd) return Status(target, wholeTray);
    if (*clearCmd) return Send(target, {"clear"}, std::cout);
    if (*stopCmd) return Stop(target, std::cout);
    // Example: "fault busy --count 3" sends "fault busy 3", and "fault jam --at-sheet 2" sends
    // "fault jam 2". --at-sheet is dropped for busy, and --count for every other kind.
    std::vector<std::string> words{"fault", kind};
    if (kind == "busy") words.push_back(std::to_string(count));
    else if (atSheet > 0) words.push_back(std::to_string(atSheet));
    return Send(target, words, std::cout);
}

// Stops each running peer of the model, compared without case. With stops, only printers it
// approves are stopped, and records without a name are skipped. Stop's reply goes to a stream that
// is discarded, so only a one-line outcome reaches out. Each peer left running is reported on err
// and counted in the result.
int StopMachinePrinters(const std::string& modelCode, std::ostream& out, std::ostream& err,
                        bool (*stops)(const std::string& printer)) {
    int stillRunning = 0;
    for (const auto& running : peer::RunningPrinters(peer::PeerRootFolder())) {
        if (!platform::EqualsIgnoreCase(std::string_view(running.model), std::string_view(modelCode))) continue;
        if (stops && (running.printer.empty() || !stops(running.printer))) continue;
        // A record without a printer name is called by its peer folder's name.
        const std::string name = running.printer.empty() ? running.peerFolder.filename().string() : running.printer;
        out << "Stopping the simulated printer of \"" << name << "\" (port " << running.port << ", pid "
            << running.pid << ") ... " << std::flush;
        Target target{name, running.port, running.peerFolder, {}};
        std::ostringstream reply;
        const bool stopped = Stop(target, reply) == kDone;
        out << (stopped ? "stopped\n" : "not stopped\n") << std::flush;
        if (stopped) continue;
        err << "printhost uninstall: the simulated printer of \"" << name << "\" still runs (pid " << running.pid
            << "); stop it with \"printhost peer stop --printer " << name << "\"\n";
        ++stillRunning;
    }
    return stillRunning;
}

namespace printhost {

// "printhost peer ...": the words after "peer" (its --help included) go to RunPeerCommand,
// which parses them itself; the machine is the one printhost chose.
void RegisterPeerCommand(CLI::App& app, Program& program) {
    auto* command = app.add_subcommand("peer", "run and drive the simulated printer of a printer");
    // prefix_command leaves every word after "peer" in remaining() for RunPeerCommand to parse.
    command->prefix_command();
    // Its words are its own: printhost options after "peer" are not taken from it.
    command->fallthrough(false);
    // Called with no name, this removes the --help flag here, so --help reaches RunPeerCommand
    // among its words.
    command->set_help_flag();
    program.Bind(command, Needs::Nothing, [command](Context&) { return RunPeerCommand(command->remaining()); });
}

}  // namespace printhost
