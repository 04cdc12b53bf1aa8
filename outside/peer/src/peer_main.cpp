// The peer program's command line.
#include <csignal>
#include <iostream>

#include <CLI/CLI.hpp>

#include "peer/peer.h"

namespace peer {
namespace {

// The stop request: OnSignal sets it and RunPeer is handed it to watch.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

}  // namespace

int PeerMain(int argc, char** argv) {
    CLI::App app{"The simulated RT-310 Series printer: serves one printer's status block, printer data and port."};
    PeerOptions options;
    std::string media;
    uint32_t sheets = 0, ribbon = 0;
    app.add_option("--printer", options.printer, "the printer to serve (default: this build's)");
    auto* mediaOption = app.add_option("--media", media, "the mounted medium: a paper of the model, a media id or none");
    auto* sheetsOption = app.add_option("--sheets", sheets, "sheets loaded (default 100)")->check(CLI::Range(0u, 1000000u));
    auto* ribbonOption = app.add_option("--ribbon", ribbon, "ribbon prints left (default: as kept, else 500)")
                             ->check(CLI::Range(0u, 65535u));
    app.add_option("--sheet-time", options.sheetTimeMs, "milliseconds a sheet takes (default 100)")
        ->check(CLI::Range(0u, 600000u));
    app.add_flag("--foreground", options.echoLog, "also show the log on standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the error and returns its code, so --help still ends with 0
        // while any real parse error becomes kPeerUsage.
        int code = app.exit(e);
        return code == 0 ? 0 : kPeerUsage;
    }
    // Only options actually given override the PeerOptions defaults, so an omitted --ribbon leaves
    // RunPeer to apply its own default.
    if (*mediaOption) options.media = media;
    if (*sheetsOption) options.sheets = sheets;
    if (*ribbonOption) options.ribbon = ribbon;

    // Zero-initialised, so there are no flags and an empty mask; all three signals only request a
    // stop.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    std::string error;
    int code = RunPeer(options, g_stop, error);
    // The error is printed whenever one was set, whatever the exit code.
    if (!error.empty()) std::cerr << "peer: " << error << "\n";
    return code;
}

}  // namespace peer
