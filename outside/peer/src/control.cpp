/*
 * Lets a running peer and other processes find and talk to each other through files in the peer
 * folder. A lock on peer.lock marks a live peer and holds its pid and printer record. The peer
 * takes command files from control/ and answers each with a .done file. It keeps its state in
 * state.txt as key=value lines, and cancel-for.txt names the job that a device-side cancel is
 * meant for. Whole-file writes go through a temporary file and a rename, so a reader meets the old
 * file, the new one or none, never a part.
 */
#include "peer/control.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace peer {
namespace {

fs::path LockFile(const fs::path& folder) { return folder / "peer.lock"; }
fs::path ControlFolder(const fs::path& folder) { return folder / "control"; }
fs::path StateFile(const fs::path& folder) { return folder / "state.txt"; }
fs::path CancelForFile(const fs::path& folder) { return folder / "cancel-for.txt"; }

// The lock of a running peer is an open-file-description lock on the whole lock file: a
// process that asks whether a peer runs only asks (F_OFD_GETLK) and holds nothing, so that a
// peer starting meanwhile never finds the lock taken by a mere look at it.
struct flock WholeFile(short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

// Reads at most 31 bytes from the start. atoi stops at the newline after the pid, so the record
// lines behind it do no harm. An empty or unreadable file gives 0.
int ReadPid(int fd) {
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::atoi(text) : 0;
}

// The temporary name carries the pid, so two processes writing one target use different files.
// When the rename fails, the temporary is removed and false is returned.
bool WriteWhole(const fs::path& target, const std::string& text) {
    fs::path temp = target;
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

PeerLock::~PeerLock() { Release(); }

// Releases any lock already held, makes the folder, then tries the write lock without waiting. On
// success the descriptor stays open in fd_, which keeps the lock until Release. When another peer
// holds the lock, `holder` gets the pid that peer wrote; otherwise it stays 0.
bool PeerLock::Acquire(const fs::path& peerFolder, int& holder, std::string& error, const std::string& record) {
    Release();
    holder = 0;
    std::error_code ec;
    fs::create_directories(peerFolder, ec);
    if (ec) {
        // The folder's own cause, rather than the lock file's "No such file or directory".
        error = "cannot make " + peerFolder.string() + ": " + ec.message();
        return false;
    }
    int fd = ::open(LockFile(peerFolder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + LockFile(peerFolder).string() + ": " + std::strerror(errno);
        return false;
    }
    struct flock whole = WholeFile(F_WRLCK);
    // An OFD lock belongs to this open file description, so closing some other descriptor of the
    // same file in this process, as RunningPeer does, leaves the lock held.
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        holder = ReadPid(fd);
        ::close(fd);
        error = "another peer holds the printer";
        return false;
    }
    std::string pid = std::to_string(::getpid()) + "\n" + record;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        ::close(fd);
        error = "cannot write " + LockFile(peerFolder).string();
        return false;
    }
    fd_ = fd;
    return true;
}

// Truncating empties the pid; closing the last descriptor drops the lock.
void PeerLock::Release() {
    if (fd_ < 0) return;
    if (::ftruncate(fd_, 0) != 0) {
        // The pid stays behind; the lock, which tells whether a peer runs, goes anyway.
    }
    ::close(fd_);
    fd_ = -1;
}

// F_OFD_GETLK reports F_UNLCK when no lock stands. A held lock gives the pid in the file, which is
// 0 if read between the holder's truncate and its write. A missing lock file gives nullopt.
std::optional<int> RunningPeer(const fs::path& peerFolder) {
    int fd = ::open(LockFile(peerFolder).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<int> pid;
    struct flock probe = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) pid = ReadPid(fd);
    ::close(fd);
    return pid;
}

std::string PrinterRecord(const std::string& printer, const std::string& model, const std::string& port) {
    return "printer=" + printer + "\nmodel=" + model + "\nport=" + port + "\n";
}

// Lists each subfolder of root whose lock is held, with printer, model and port taken from the
// key=value lines of its lock file; the pid line has no '=' and is skipped. The list is sorted by
// folder, and an error while listing ends it there.
std::vector<RunningPrinter> RunningPrinters(const fs::path& root) {
    std::vector<RunningPrinter> running;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_directory(typeEc)) continue;
        auto pid = RunningPeer(it->path());
        if (!pid) continue;
        RunningPrinter printer{it->path(), *pid, {}, {}, {}};
        std::istringstream lines(ReadWhole(LockFile(it->path())));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "printer") printer.printer = value;
            else if (key == "model") printer.model = value;
            else if (key == "port") printer.port = value;
        }
        running.push_back(std::move(printer));
    }
    std::sort(running.begin(), running.end(),
              [](const RunningPrinter& a, const RunningPrinter& b) { return a.peerFolder < b.peerFolder; });
    return running;
}

// Sorting by name runs commands in the order SendCommand made them, because its names begin with a
// 20-digit time. A temporary file ends in ".tmp" plus a pid, so only renamed, whole commands carry
// the .cmd extension. Each file is removed once it has been read.
std::vector<ControlCommand> TakeCommands(const fs::path& peerFolder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(ControlFolder(peerFolder), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".cmd") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::vector<ControlCommand> commands;
    for (const auto& file : files) {
        std::istringstream words(ReadWhole(file));
        ControlCommand command{file, {}};
        for (std::string word; words >> word;) command.words.push_back(word);
        fs::remove(file, ec);
        commands.push_back(std::move(command));
    }
    return commands;
}

void AnswerCommand(const ControlCommand& command, const std::string& reply) {
    fs::path done = command.file;
    done.replace_extension(".done");
    WriteWhole(done, reply);
}

// Polls every 10 ms for the .done reply until the timeout. It then removes the command, so a peer
// that has not yet taken it never runs it, and looks once more for a reply written meanwhile.
// Returns nullopt when the command cannot be written or no reply came.
std::optional<std::string> SendCommand(const fs::path& peerFolder, const std::vector<std::string>& words,
                                       std::chrono::milliseconds timeout) {
    // Tells apart two commands this process makes in the same microsecond.
    static std::atomic<unsigned> sequence{0};
    std::error_code ec;
    fs::create_directories(ControlFolder(peerFolder), ec);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char name[96];
    std::snprintf(name, sizeof name, "%020lld-%d-%u.cmd",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                  static_cast<int>(::getpid()), sequence++);
    fs::path file = ControlFolder(peerFolder) / name;
    std::string text;
    for (const auto& w : words) text += w + " ";
    // The file appears whole (a rename), so the peer never reads half a command.
    if (!WriteWhole(file, text + "\n")) return std::nullopt;
    fs::path done = file;
    done.replace_extension(".done");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(done, ec)) {
            std::string reply = ReadWhole(done);
            fs::remove(done, ec);
            return reply;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::remove(file, ec);
    if (fs::exists(done, ec)) {
        std::string reply = ReadWhole(done);
        fs::remove(done, ec);
        return reply;
    }
    return std::nullopt;
}

bool WriteState(const fs::path& peerFolder, const StateMap& state) {
    std::string text;
    for (const auto& [key, value] : state) text += key + "=" + value + "\n";
    return WriteWhole(StateFile(peerFolder), text);
}

// A line without '=' is skipped. The value is everything after the first '=', so it may itself
// hold '='. A missing file gives an empty map.
StateMap ReadState(const fs::path& peerFolder) {
    StateMap state;
    std::istringstream in(ReadWhole(StateFile(peerFolder)));
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

bool NameCancelledJob(const fs::path& peerFolder, const std::string& jobFile) {
    return WriteWhole(CancelForFile(peerFolder), jobFile);
}

std::optional<std::string> TakeCancelledJob(const fs::path& peerFolder) {
    const fs::path file = CancelForFile(peerFolder);
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    std::string named = ReadWhole(file);
    fs::remove(file, ec);
    return named;
}

void WithdrawCancelledJob(const fs::path& peerFolder) {
    std::error_code ec;
    fs::remove(CancelForFile(peerFolder), ec);
}

}  // namespace peer
