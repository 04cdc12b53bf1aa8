// The simulated printer: one process per printer. It creates and serves the printer's status
// block, keeps its printer data values, takes the jobs delivered to its port in order, checks
// them, prints each sheet (every copy of every page, a PNG in the tray) at a configurable
// pace, counts sheets and ribbon, raises the faults it is told to, and answers commands from
// other processes. It belongs to its port: a queue deleted under it does not stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace peer {

struct PeerOptions {
    std::string printer;                // empty: this build's printer
    std::optional<std::string> media;   // a paper name, a media id or "none"; else as last kept
    std::optional<uint32_t> sheets;     // sheets loaded (default 100)
    std::optional<uint32_t> ribbon;     // ribbon prints left (default: as kept, else 500)
    uint32_t sheetTimeMs = 100;         // time a sheet takes
    bool echoLog = false;               // the log also to standard error
};

// Exit codes of Run.
inline constexpr int kPeerStopped = 0;
inline constexpr int kPeerFailed = 1;      // the printer or the machine cannot be served
inline constexpr int kPeerUsage = 2;       // a bad option
inline constexpr int kPeerAlreadyRuns = 4;  // another peer serves the printer

// Runs the peer until `stop` turns true or a "stop" command arrives. Messages for the user
// (why it cannot run) go to `error`.
int RunPeer(const PeerOptions& options, const std::atomic<bool>& stop, std::string& error);

// The peer program's command line: [--printer NAME] [--media NAME] [--sheets N] [--ribbon N]
// [--sheet-time MS] [--foreground].
int PeerMain(int argc, char** argv);

}  // namespace peer
