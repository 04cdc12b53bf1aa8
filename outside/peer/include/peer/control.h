// How other processes reach a running peer, through its folder in the machine:
// - "peer.lock": held (flock) by the running peer and holding its pid, then the printer it
//   serves ("printer=", "model=", "port=" lines), so that a second peer for the printer is
//   refused, a peer that was killed leaves no stale claim, and the machine's running printers
//   can be found by their folders alone (also when a printer's queue is gone);
// - "control\*.cmd": one command a file, taken in order; the peer answers each with a
//   ".done" file of the same name holding its reply;
// - "state.txt": the peer's state as "key=value" lines, replaced whole on every change;
// - "cancel-for.txt": the job file a device-side cancel is asked for, written by a requester
//   before it sets the request, so that the printer cancels that job or none (a request
//   without it is for the job the printer holds when it sees the request).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace peer {

class PeerLock {
public:
    PeerLock() = default;
    ~PeerLock();
    PeerLock(const PeerLock&) = delete;
    PeerLock& operator=(const PeerLock&) = delete;

    // Takes the lock and writes our pid, then `record` (the printer's lines); false when
    // another process holds it (its pid in `holder`) or the file cannot be made (holder 0,
    // message in `error`).
    bool Acquire(const std::filesystem::path& peerFolder, int& holder, std::string& error,
                 const std::string& record = {});
    void Release();

private:
    int fd_ = -1;
};

// The pid of the peer that holds the folder's lock, or nothing when none runs.
std::optional<int> RunningPeer(const std::filesystem::path& peerFolder);

// One running printer of the machine, as its lock records it.
struct RunningPrinter {
    std::filesystem::path peerFolder;
    int pid = 0;
    std::string printer, model, port;  // empty when its peer has not recorded them
};
// The lines a peer records in its lock for its printer.
std::string PrinterRecord(const std::string& printer, const std::string& model, const std::string& port);
// Every peer folder under `root` whose lock is held, in folder order.
std::vector<RunningPrinter> RunningPrinters(const std::filesystem::path& root);

// A command received by the peer.
struct ControlCommand {
    std::filesystem::path file;
    std::vector<std::string> words;
};

// The peer's side: commands waiting, oldest first, each read and its file removed.
std::vector<ControlCommand> TakeCommands(const std::filesystem::path& peerFolder);
void AnswerCommand(const ControlCommand& command, const std::string& reply);

// The caller's side: sends the command and waits for its answer until `timeout`. Nothing
// when the peer did not answer in time (the command is withdrawn when still waiting).
std::optional<std::string> SendCommand(const std::filesystem::path& peerFolder, const std::vector<std::string>& words,
                                       std::chrono::milliseconds timeout);

using StateMap = std::map<std::string, std::string>;
bool WriteState(const std::filesystem::path& peerFolder, const StateMap& state);
StateMap ReadState(const std::filesystem::path& peerFolder);
// The state keeps how each of the printer's last jobs ended under this prefix and the job's
// file name ("ended_000005.prn" = "printed", "cancelled on the device", "rejected: ...").
inline constexpr const char* kEndedJobKey = "ended_";
// With each end, the sheets of the job the printer put out and the sheets the job makes, under
// this prefix and the job's file name ("sheets_of_000005.prn" = "1/3"): the job's own count,
// which the tray cannot give once it holds an older job's sheets of the same number.
inline constexpr const char* kEndedSheetsKey = "sheets_of_";

// The requester's side of a device-side cancel for one job: names the job (its port file's
// name) before the request is set, and withdraws the name when the request could not be set.
bool NameCancelledJob(const std::filesystem::path& peerFolder, const std::string& jobFile);
void WithdrawCancelledJob(const std::filesystem::path& peerFolder);
// The peer's side, when it first sees a request: the job named for it, taken away; nothing
// when the requester named none.
std::optional<std::string> TakeCancelledJob(const std::filesystem::path& peerFolder);

}  // namespace peer
