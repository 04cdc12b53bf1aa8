#include "port_jobs.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "common/status_link.h"
#include "peer/codes.h"
#include "peer/control.h"
#include "peer/identity.h"
#include "peer/job_reader.h"
#include "platform/machine.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace printhost {

PortPrinter ReadPortPrinter(const std::string& printer) {
    PortPrinter port;
    peer::PrinterIdentity id;
    std::string error;
    if (!peer::ResolvePrinter(platform::ToUtf16(printer), id, error)) return port;
    port.known = true;
    port.portFolder = id.portFolder;
    port.peerFolder = id.peerFolder;
    RefreshPortPrinter(port);
    return port;
}

void RefreshPortPrinter(PortPrinter& port) {
    const fs::path portFolder = port.portFolder, peerFolder = port.peerFolder;
    port = PortPrinter{};
    port.known = true;
    port.portFolder = portFolder;
    port.peerFolder = peerFolder;
    port.on = peer::RunningPeer(peerFolder).has_value();
    if (!port.on) return;
    auto state = peer::ReadState(peerFolder);
    uint32_t status = 0;
    const std::string& code = state["status"];
    std::from_chars(code.data(), code.data() + code.size(), status);
    port.status = status;
    // The printer's own words for its state ("Paper jam"), begun in lower case to stand inside
    // a sentence ("waiting at the port: paper jam").
    port.statusText = state["status_text"];
    if (port.statusText.size() > 1 && std::isupper(static_cast<unsigned char>(port.statusText[0])) &&
        std::islower(static_cast<unsigned char>(port.statusText[1])))
        port.statusText[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(port.statusText[0])));
    // "000005.prn sheet 1/3", or "none".
    const std::string job = state["job"];
    if (job != "none" && !job.empty()) {
        const size_t space = job.find(' ');
        port.job = job.substr(0, space);
        const size_t slash = job.rfind(' ');
        if (space != std::string::npos && slash != std::string::npos) port.sheet = job.substr(slash + 1);
    }
    port.lastJob = state["last_job"] == "none" ? std::string() : state["last_job"];
}

std::optional<DWORD> PortJobId(const fs::path& file) {
    const std::string stem = file.stem().string();
    DWORD id = 0;
    auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (stem.empty() || ec != std::errc() || end != stem.data() + stem.size() || id == 0) return std::nullopt;
    return id;
}

std::vector<PortJob> PortJobs(const PortPrinter& port) {
    std::vector<PortJob> jobs;
    if (!port.known) return jobs;
    for (const auto& file : peer::WaitingJobs(port.portFolder)) {
        auto id = PortJobId(file);
        if (!id) continue;
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        jobs.push_back(PortJob{*id, file, ec ? 0 : size});
    }
    return jobs;
}

bool AskPrinterToCancel(HANDLE printer, std::string& error) {
    constexpr DWORD kPollMs = 100;  // the status monitor's pace and patience for a cancel
    constexpr int kPollLimit = 31;
    WCHAR mutexName[STATUS_NAME_CHARS] = {}, memoryName[STATUS_NAME_CHARS] = {};
    if (!GetStatusMonitorNames(printer, mutexName, memoryName, nullptr) || !mutexName[0]) {
        error = "the printer's status block cannot be named";
        return false;
    }
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
    HANDLE mapping = mutex ? OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, memoryName) : nullptr;
    auto* block = mapping ? static_cast<StatusMonitorBlock*>(
                                MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE))
                          : nullptr;
    bool done = false;
    if (!block) {
        error = "the printer keeps no status block (it is off)";
    } else {
        const DWORD waited = WaitForSingleObject(mutex, INFINITE);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            StartStatusHandshake(block, kDeviceCancelBits);
            ReleaseMutex(mutex);
            done = PollStatusHandshake(block, kDeviceCancelBits, kPollMs, kPollLimit) != FALSE;
            if (!done) error = "the printer did not answer the cancel";
        } else {
            error = "the printer's status block cannot be taken";
        }
        UnmapViewOfFile(block);
    }
    if (mapping) CloseHandle(mapping);
    if (mutex) CloseHandle(mutex);
    return done;
}

void ForgetPortJob(const PortPrinter& port, const fs::path& file) {
    if (!port.peerFolder.empty()) peer::ClearProgress(peer::WorkFolder(port.peerFolder), file);
    peer::RemoveDecodedPages(file);
}

std::string PortJobState(const PortPrinter& port, const fs::path& file) {
    if (!port.on) return "waiting at the port: the printer is off";
    const bool error = port.status >= peer::kStatusOffline;
    if (port.job == file.filename().string()) {
        const size_t slash = port.sheet.find('/');
        const std::string sheets =
            slash == std::string::npos ? std::string()
                                       : " (" + port.sheet.substr(0, slash) + " of " + port.sheet.substr(slash + 1) +
                                             " sheets printed)";
        return (error ? "held by the printer: " + port.statusText : std::string("printing")) + sheets;
    }
    return error ? "waiting at the port: " + port.statusText : "waiting at the port";
}

}  // namespace printhost
