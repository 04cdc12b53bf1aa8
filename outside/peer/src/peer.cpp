/*
 * Acts as the printer behind one spooler printer: RunPeer resolves it, takes the peer lock and
 * starts a Printer whose three threads share one State under lock_. The device thread takes the
 * lowest waiting port job, holds on faults or a media mismatch, and puts each sheet into the tray
 * after the sheet time. The block thread mirrors the printer's bits into the status block and
 * answers handshakes. The control loop runs command files and rewrites state.txt when State's
 * version moves. Each change made through Update recomputes the status and writes the live printer
 * data.
 */
#include "peer/peer.h"

#include <sys/types.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "common/printer_access.h"
#include "installer/installer.h"
#include "peer/codes.h"
#include "peer/control.h"
#include "peer/identity.h"
#include "peer/job_reader.h"
#include "peer/printer_data.h"
#include "peer/status_block.h"
#include "peer/texts.h"
#include "platform/text.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace peer {
namespace {

constexpr uint32_t kDefaultSheets = 100;
constexpr uint16_t kDefaultRibbon = 500;
constexpr uint32_t kLongestSheetTimeMs = 600000;  // as --sheet-time takes it
// Sleep between passes of the block, device and control threads; each thread sees a change in
// State within about one of its periods.
constexpr auto kBlockPoll = std::chrono::milliseconds(2);
constexpr auto kDevicePoll = std::chrono::milliseconds(10);
constexpr auto kControlPoll = std::chrono::milliseconds(10);
// How many of the last jobs the printer keeps the end of in its state, for whoever followed one.
constexpr size_t kEndedJobsKept = 64;

// Page numbers are shown from 1: page index 0, copy 2 of 3 reads "page 1, copy 2 of 3".
std::string SheetWords(const SheetOfJob& sheet) {
    return "page " + std::to_string(sheet.page + 1) + ", copy " + std::to_string(sheet.copy) + " of " +
           std::to_string(sheet.copies);
}

// The file a job's data waits in at the port: "000042.prn" for job 42.
std::string PortFileName(DWORD job) {
    // Zero-padded to six digits. A longer id gives a longer name, which WaitingJobs sorts after
    // the shorter ones.
    char name[32];
    std::snprintf(name, sizeof name, "%06lu.prn", static_cast<unsigned long>(job));
    return name;
}

// Uses a steady clock, so the busy periods of the status block do not jump with the wall clock.
uint64_t NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The peer's own log, a file in its folder (and standard error when watched).
class Log {
public:
    // Appends to the log file. Write takes a mutex, so lines from the three threads never mix, and
    // it stamps each line in UTC.
    Log(const fs::path& file, bool echo) : out_(file, std::ios::app), echo_(echo) {}
    void Write(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        char stamp[40];
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
        out_ << stamp << text << std::endl;
        if (echo_) std::cerr << "peer: " << text << std::endl;
    }

private:
    std::mutex lock_;
    std::ofstream out_;
    bool echo_;
};

// How a held wait ended: a clear released it, a device-side cancel came, or the peer is stopping.
enum class HeldEnd { Cleared, Cancelled, Stopped };

class Printer {
public:
    Printer(const PeerOptions& options, PrinterIdentity identity, Log& log)
        : options_(options), id_(std::move(identity)), log_(log) {}

    bool Start(std::string& error);
    void Run(const std::atomic<bool>& stop);

private:
    // ---- shared state, under lock_ ----
    struct State {
        // The fault holding the printer now; the device loop takes jobs only while it is
        // Fault::None.
        Fault fault = Fault::None;
        // A fault armed by "fault NAME N". The countdown falls by one before each sheet, and the
        // fault strikes when it reaches 0.
        Fault pendingFault = Fault::None;
        int pendingCountdown = 0;
        // The error status of the last rejected job, reported until the next job is taken or a
        // clear comes.
        uint32_t errorLatch = 0;
        bool mismatchHeld = false;
        bool printing = false;
        bool deviceJob = false;
        // Set when the device-side cancel is accepted for the held job. cancelDone is set once
        // that job is dropped, or by the device loop when no job is held.
        bool cancelRequest = false;
        bool cancelDone = false;
        // The device-side cancel standing in the block is tied to the job the printer held when
        // it first saw it (its file name; "" when it held none): a job that has left the
        // printer by the time the request is answered takes no other job with it.
        bool cancelNoted = false;
        std::string cancelFor;
        // Set by a clear and consumed by WaitHeld, which then ends a hold.
        bool clearRequest = false;
        bool stopping = false;
        uint32_t sheetTimeMs = 0;  // as started, or as "sheet-time" changed it since
        // Falls by one for each sheet; a clear refills it to sheetsStart.
        uint32_t sheetsLoaded = kDefaultSheets;
        uint32_t sheetsStart = kDefaultSheets;
        uint16_t ribbonStart = kDefaultRibbon;
        LiveValues live;
        std::string job;
        size_t sheet = 0, sheetsInJob = 0;
        std::string sheetWords;  // the page and copy of the sheet printing or next
        Handshake handshake = Handshake::Immediate;
        int busyCount = 0;
        // Set when the handshake behaviour changes. The block thread takes and resets it, which is
        // what AwaitBehaviourApplied waits for.
        bool handshakeChanged = false;
        // Rises with every change made through Update or to the cancel note. The control loop
        // rewrites state.txt whenever it differs from the version last written.
        uint64_t version = 1;
        std::string lastJobResult;
        struct EndedJob {
            std::string name, how;  // its file; how it ended
            size_t printed = 0, sheets = 0;  // its sheets put out; the sheets it makes
        };
        std::deque<EndedJob> endedJobs;  // newest last
    };

    // A fault comes first, then a media mismatch, then a latched error, then printing or idle. A
    // rejected job's latch under a jam therefore still reports the jam's status.
    uint32_t StatusOf(const State& s) const {
        if (s.fault != Fault::None) return StatusOfFault(s.fault);
        if (s.mismatchHeld) return kStatusMediaMismatch;
        if (s.errorLatch) return s.errorLatch;
        return s.printing ? kStatusPrinting : kStatusIdle;
    }

    // Runs `change` under the lock, then brings the printer data up to date.
    template <class F>
    void Update(F&& change) {
        // The live values are copied under the lock and written to the printer data after it is
        // released, so a slow write does not stall the other threads.
        LiveValues live;
        {
            std::lock_guard<std::mutex> guard(lock_);
            change(state_);
            state_.live.status = StatusOf(state_);
            state_.version += 1;
            live = state_.live;
        }
        data_.Write(live);
    }
    LiveValues Live() {
        std::lock_guard<std::mutex> guard(lock_);
        return state_.live;
    }
    bool Stopping() {
        std::lock_guard<std::mutex> guard(lock_);
        return state_.stopping;
    }

    void BlockLoop();
    void DeviceLoop();
    void ControlLoop(const std::atomic<bool>& stop);
    std::string Execute(const std::vector<std::string>& words);
    void AwaitBehaviourApplied();
    bool SpoolerCancel();
    bool DeviceCancelAnswered();
    // Ties a device-side cancel request that has just appeared in the block to the job held now.
    void NoteDeviceCancel(uint32_t flags);
    // Records how a job ended, in the last job and in the printer's list of ended jobs, with the
    // sheets it put out of the sheets the job makes.
    static void RecordEnd(State& s, const std::string& name, const std::string& how, size_t printed, size_t sheets);
    StateMap Describe();

    void TakeJob(const fs::path& file);
    HeldEnd WaitHeld();
    // Sleeps the sheet time; false when a cancel or a stop came first.
    bool SheetPause(HeldEnd& why);
    void DropJob(const fs::path& file, const std::string& why);
    // The progress kept of jobs that left the port while the printer was off (cancelled).
    void ForgetRemovedJobs();
    void Reject(const fs::path& file, const CheckedJob& checked);

    PeerOptions options_;
    PrinterIdentity id_;
    Log& log_;
    installer::Model model_;
    PrinterDataKeeper data_;
    StatusBlockServer block_;
    PrinterTexts texts_;
    std::mutex lock_;
    State state_;
    fs::path workFolder_, rejectedFolder_, trayFolder_;
};

// Reads the kept printer data, so totals, ribbon and media carry over a restart unless the options
// give ribbon, sheets or media. Fails on unknown media, or when the printer data or the status
// block cannot be opened.
bool Printer::Start(std::string& error) {
    workFolder_ = WorkFolder(id_.peerFolder);
    rejectedFolder_ = id_.peerFolder / "Rejected";
    trayFolder_ = TrayFolder(id_);
    std::error_code ec;
    fs::create_directories(trayFolder_, ec);
    if (!data_.Open(id_.printer, error)) return false;
    if (!texts_.Load(id_.printer)) log_.Write("the resource library of the driver cannot be loaded; states go by number");
    std::string failed;
    // A model code that the installer does not know falls back to the build's model, under this
    // printer's name.
    if (!installer::FindModel(platform::ToUtf8(id_.modelCode), model_)) {
        installer::FindModel(installer::BuildModelCode(), model_);
        model_.printerName = platform::ToUtf8(id_.printer);
    }
    if (!data_.WriteFixed(model_, failed)) log_.Write("could not write the printer data values " + failed);

    State& s = state_;
    s.live.totalPrint = data_.ReadDword(PD_TOTAL_PRINT).value_or(0);
    s.live.totalPrintHead = data_.ReadDword(PD_TOTAL_PRINT_HEAD).value_or(0);
    uint16_t keptRibbon = data_.ReadWord(PD_RIBBON_REMAIN).value_or(0);
    // A ribbon option is capped at 0xFFFF, so 70000 gives 65535. Without one, the kept value is
    // used, or 500 when that is 0.
    s.ribbonStart = options_.ribbon ? static_cast<uint16_t>(std::min<uint32_t>(*options_.ribbon, 0xFFFF))
                                    : (keptRibbon ? keptRibbon : kDefaultRibbon);
    s.live.ribbon = s.ribbonStart;
    s.sheetsStart = s.sheetsLoaded = options_.sheets.value_or(kDefaultSheets);
    s.sheetTimeMs = options_.sheetTimeMs;
    if (options_.media) {
        auto media = ParseMedia(id_, *options_.media);
        if (!media) {
            error = "unknown media \"" + *options_.media + "\" (a paper of the model, a media id or \"none\")";
            return false;
        }
        s.live.media = *media;
    } else {
        uint8_t kept = data_.ReadByte(PD_MOUNTED_MEDIA_ID).value_or(255);
        // A kept 255 (none, or no value kept) mounts the model's first paper; with no papers, 255
        // stays.
        s.live.media = kept != 255 || id_.papers.empty() ? kept : id_.papers.front().printerPaperId;
    }
    ForgetRemovedJobs();
    bool tookOver = false;
    if (!block_.Open(id_.modelCode, id_.port, tookOver, error)) return false;
    if (tookOver) log_.Write("took over the status block left by an earlier peer");
    // A device-side cancel standing from before this start was asked of a printer that is gone:
    // it is tied to no job, so that it takes none of those this printer prints.
    WithdrawCancelledJob(id_.peerFolder);
    if (block_.Flags() & SMF_DEVICE_CANCEL_REQUEST) {
        // The request is noted with no job: DeviceCancelAnswered finds cancelFor empty and answers
        // it without cancelling anything.
        s.cancelNoted = true;
        log_.Write("a device-side cancel asked before this start is dropped: the job it was for is not known");
    }
    // A change-free Update works out the first status and writes the printer data once.
    Update([](State&) {});
    log_.Write("serving \"" + platform::ToUtf8(id_.printer) + "\" on " + platform::ToUtf8(id_.port) + ": media " +
               MediaText(id_, s.live.media) + ", " + std::to_string(s.sheetsLoaded) + " sheets, ribbon " +
               std::to_string(s.live.ribbon) + ", " + std::to_string(options_.sheetTimeMs) + " ms a sheet");
    return true;
}

// The control loop runs on this thread until stop or a stop command. Setting stopping then ends
// the other two loops. Both are joined before the block is cleared and closed, so no thread serves
// it afterwards.
void Printer::Run(const std::atomic<bool>& stop) {
    std::thread blockThread([this] { BlockLoop(); });
    std::thread deviceThread([this] { DeviceLoop(); });
    ControlLoop(stop);
    Update([](State& s) { s.stopping = true; });
    deviceThread.join();
    blockThread.join();
    // Without its printer the port reports offline; the block goes with the peer.
    Update([](State& s) {
        s.fault = Fault::Offline;
        s.deviceJob = false;
        s.printing = false;
    });
    block_.SetOwnBits(0, SMF_DEVICE_JOB | SMF_STATUS_VARIANT);
    block_.Close();
    // Written directly, because the control loop that rewrites state.txt has already ended.
    StateMap state = Describe();
    state["state"] = "stopped";
    WriteState(id_.peerFolder, state);
    data_.Close();
    log_.Write("stopped");
}

// ---- the status block ----

bool Printer::DeviceCancelAnswered() {
    // The block server calls this again and again while it returns false. A first call with the
    // noted job still held sets cancelRequest and keeps the requester busy. The device thread then
    // drops the job and sets cancelDone, and the next call resets both and answers. When no job,
    // another job or no noted request stands, it answers at once and cancels nothing.
    std::string dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!state_.cancelRequest) {
            // The request is for the job held when it came: only that job is cancelled.
            if (!state_.deviceJob || !state_.cancelNoted || state_.cancelFor != state_.job) {
                state_.cancelDone = false;
                dropped = state_.cancelFor;
            } else {
                state_.cancelRequest = true;
                return false;
            }
        } else if (state_.cancelDone) {
            state_.cancelDone = false;
            state_.cancelRequest = false;
            return true;
        } else {
            return false;
        }
    }
    if (!dropped.empty())
        log_.Write("device-side cancel of job " + dropped + " dropped: the job left the printer before it answered");
    return true;
}

// Runs on each block pass. When the request bit stands without the done bit and has not yet been
// noted, it is bound to the job named in cancel-for.txt, else to the job held now, else to none.
// The note is dropped once the block no longer asks and no cancel is under way. The file is read
// outside the lock.
void Printer::NoteDeviceCancel(uint32_t flags) {
    const bool asked = (flags & SMF_DEVICE_CANCEL_REQUEST) && !(flags & SMF_DEVICE_CANCEL_DONE);
    std::optional<std::string> named;
    if (asked) {
        bool seen = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen = state_.cancelNoted;
        }
        // A requester that named its job: the request is for that job, wherever it is now.
        if (!seen) named = TakeCancelledJob(id_.peerFolder);
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (asked && !state_.cancelNoted) {
        state_.cancelNoted = true;
        state_.cancelFor = named ? *named : state_.deviceJob ? state_.job : std::string();
        state_.version += 1;
    } else if (!asked && !state_.cancelRequest && state_.cancelNoted) {
        state_.cancelNoted = false;
        state_.cancelFor.clear();
        state_.version += 1;
    }
}

// Erasing the name first keeps one entry per job, newest last; past 64 entries the oldest goes.
void Printer::RecordEnd(State& s, const std::string& name, const std::string& how, size_t printed, size_t sheets) {
    s.lastJobResult = name + " " + how;
    std::erase_if(s.endedJobs, [&](const auto& ended) { return ended.name == name; });
    s.endedJobs.push_back(State::EndedJob{name, how, printed, sheets});
    if (s.endedJobs.size() > kEndedJobsKept) s.endedJobs.pop_front();
}

// Returns false, so that the block server calls again, only when the printer cannot be opened with
// full access. The first EnumJobs call only learns the buffer size. A queue job whose port file
// name is the device's current job is left alone.
bool Printer::SpoolerCancel() {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(id_.printer.c_str(), &printer, &defaults)) return false;
    // The job the device has taken is the device's to cancel; every other job goes, those
    // whose data wait at the port with theirs.
    std::string current;
    {
        std::lock_guard<std::mutex> guard(lock_);
        current = state_.deviceJob ? state_.job : std::string();
    }
    DWORD needed = 0, count = 0;
    EnumJobsW(printer, 0, 0xFFFF, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    int cancelled = 0;
    if (needed && EnumJobsW(printer, 0, 0xFFFF, 1, buffer.data(), needed, &needed, &count)) {
        const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (!current.empty() && PortFileName(jobs[i].JobId) == current) continue;
            if (SetJobW(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_CANCEL)) {
                ++cancelled;
                const fs::path file = id_.portFolder / PortFileName(jobs[i].JobId);
                ClearProgress(workFolder_, file);
            }
        }
    }
    ClosePrinter(printer);
    // Files at the port that no queue lists are jobs waiting for the device all the same.
    int removed = 0;
    // Port files are removed whether or not the queue still lists their job, except the current
    // one, and their progress goes with them.
    for (const auto& file : WaitingJobs(id_.portFolder)) {
        if (file.filename().string() == current) continue;
        std::error_code ec;
        if (fs::remove(file, ec)) ++removed;
        ClearProgress(workFolder_, file);
    }
    log_.Write("spooler-side cancel: " + std::to_string(cancelled) + " spooler job(s) cancelled, " +
               std::to_string(removed) + " waiting job(s) removed from the port");
    // Bumps the version so that state.txt is rewritten after the cancel.
    Update([](State&) {});
    return true;
}

// Each pass copies what it needs under the lock and applies a new behaviour: Absent closes the
// block, and any other mode reopens it. It then mirrors the device-job and variant bits, notes a
// device-side cancel, serves the handshakes and sleeps 2 ms.
void Printer::BlockLoop() {
    HandshakeHandlers handlers;
    // A refresh brings every value up to date, also one that was removed or spoilt meanwhile.
    handlers.refresh = [this] {
        std::string failed;
        // False when either write fails, so the refresh is tried again.
        return data_.WriteFixed(model_, failed) && data_.Write(Live(), true);
    };
    handlers.deviceCancel = [this] { return DeviceCancelAnswered(); };
    handlers.spoolerCancel = [this] { return SpoolerCancel(); };
    for (;;) {
        bool deviceJob = false, variant = false, changed = false;
        Handshake mode = Handshake::Immediate;
        int busy = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (state_.stopping) return;
            deviceJob = state_.deviceJob;
            // The variant bit stands exactly while the status is the media mismatch.
            variant = state_.live.status == kStatusMediaMismatch;
            changed = state_.handshakeChanged;
            state_.handshakeChanged = false;
            mode = state_.handshake;
            busy = state_.busyCount;
        }
        if (changed) {
            if (mode == Handshake::Absent && block_.IsOpen()) {
                block_.Close();
                log_.Write("status block closed (absent)");
            } else if (mode != Handshake::Absent && !block_.IsOpen()) {
                bool tookOver = false;
                std::string error;
                if (block_.Open(id_.modelCode, id_.port, tookOver, error)) log_.Write("status block created again");
                else log_.Write("cannot create the status block: " + error);
            }
            // SetBehaviour follows every change, even when reopening the block failed.
            block_.SetBehaviour(mode, busy);
        }
        block_.SetOwnBits((deviceJob ? SMF_DEVICE_JOB : 0) | (variant ? SMF_STATUS_VARIANT : 0),
                          SMF_DEVICE_JOB | SMF_STATUS_VARIANT);
        // Seen also while the handshakes go unanswered: the request is the job's of this moment.
        if (block_.IsOpen()) NoteDeviceCancel(block_.Flags());
        block_.Serve(handlers, NowMs());
        std::this_thread::sleep_for(kBlockPoll);
    }
}

// ---- the device ----

HeldEnd Printer::WaitHeld() {
    // Polls every 10 ms. A stop outranks a cancel and a cancel outranks a clear. Only the clear is
    // consumed, so a cancel or a stop also ends any later wait.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (state_.stopping) return HeldEnd::Stopped;
            if (state_.cancelRequest) return HeldEnd::Cancelled;
            if (state_.clearRequest) {
                state_.clearRequest = false;
                return HeldEnd::Cleared;
            }
        }
        std::this_thread::sleep_for(kDevicePoll);
    }
}

// The end is worked out on each pass from the fixed start: a 1000 ms sheet that has run 300 ms
// when the time is set to 200 ms ends at once. Sleeps last at most 10 ms, so a cancel or a stop is
// seen soon.
bool Printer::SheetPause(HeldEnd& why) {
    // The sheet time is read again as the sheet goes on: a change takes the sheet printing too.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::chrono::steady_clock::time_point end;
        {
            std::lock_guard<std::mutex> guard(lock_);
            end = start + std::chrono::milliseconds(state_.sheetTimeMs);
            if (state_.stopping) {
                why = HeldEnd::Stopped;
                return false;
            }
            if (state_.cancelRequest) {
                why = HeldEnd::Cancelled;
                return false;
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kDevicePoll, end - now));
    }
}

// Removes the port file and its progress and records the end with the sheets put out so far. It
// then frees the device and, when a device-side cancel was asked, marks it done for
// DeviceCancelAnswered.
void Printer::DropJob(const fs::path& file, const std::string& why) {
    std::error_code ec;
    fs::remove(file, ec);
    ClearProgress(workFolder_, file);
    log_.Write("job " + file.filename().string() + " " + why);
    Update([&](State& s) {
        RecordEnd(s, file.filename().string(), why, s.sheet, s.sheetsInJob);
        s.deviceJob = false;
        s.printing = false;
        s.mismatchHeld = false;
        s.job.clear();
        s.sheet = s.sheetsInJob = 0;
        s.sheetWords.clear();
        if (s.cancelRequest) s.cancelDone = true;
    });
}

// A progress file whose port job is gone is removed. When it cannot be told whether the job
// exists, the progress is kept.
void Printer::ForgetRemovedJobs() {
    std::error_code ec;
    for (fs::directory_iterator it(workFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path progress = it->path();
        if (progress.extension() != ".progress") continue;
        fs::path job = id_.portFolder / progress.stem();
        job += ".prn";
        std::error_code existsEc;
        if (fs::exists(job, existsEc) || existsEc) continue;
        std::error_code removeEc;
        fs::remove(progress, removeEc);
        log_.Write("forgot the progress of job " + job.filename().string() + ": it is no longer at the port");
    }
}

// Moves the file into Rejected, or deletes it when the move fails, so it is not taken again. The
// latched status stays until the next job or a clear.
void Printer::Reject(const fs::path& file, const CheckedJob& checked) {
    std::error_code ec;
    fs::create_directories(rejectedFolder_, ec);
    fs::path target = rejectedFolder_ / file.filename();
    fs::rename(file, target, ec);
    if (ec) fs::remove(file, ec);
    ClearProgress(workFolder_, file);
    log_.Write("job " + file.filename().string() + " rejected (status " + std::to_string(checked.errorStatus) +
               "): " + checked.message + "; the file is kept in " + target.string());
    Update([&](State& s) {
        s.errorLatch = checked.errorStatus;
        RecordEnd(s, file.filename().string(), "rejected: " + checked.message, 0, 0);
    });
}

// Rejects a job that fails its checks. Otherwise it holds until the media fits, then puts out the
// sheets from the kept progress on, checking faults before each sheet. It drops the job when all
// sheets are out or a cancel comes. On a stop it returns with the file and the progress kept.
void Printer::TakeJob(const fs::path& file) {
    CheckedJob checked = ReadJob(file, id_.papers);
    if (checked.errorStatus) return Reject(file, checked);
    const std::string name = file.filename().string();
    const size_t sheets = SheetCount(checked.job);
    // Clamped to the job's sheets: a count of 12 for a job of 10 starts the loop at 10, and the
    // job ends at once as printed.
    size_t done = std::min(ReadProgress(workFolder_, file), sheets);
    Update([&](State& s) {
        // An earlier job of the same file name (job numbers start again with a new store) ended
        // before this one came: its end is not this job's.
        std::erase_if(s.endedJobs, [&](const auto& ended) { return ended.name == name; });
        s.errorLatch = 0;
        s.clearRequest = false;  // a clear given before the job was taken is no answer to its holds
        s.deviceJob = true;
        s.job = name;
        s.sheet = done;
        s.sheetsInJob = sheets;
    });
    log_.Write("job " + name + ": " + std::to_string(sheets) + " sheet(s) (" + std::to_string(checked.job.pages.size()) +
               " page(s)) of " + checked.paper +
               (done ? ", going on after sheet " + std::to_string(done) : std::string()));

    // The medium must be one the job's paper prints on.
    for (;;) {
        uint8_t media = Live().media;
        if (MediaFits(checked, media)) break;
        log_.Write("job " + name + ": media mismatch (mounted " + MediaText(id_, media) + ", the job's paper " +
                   checked.paper + " needs one of " + checked.job.mediaSizeText + ")");
        Update([](State& s) { s.mismatchHeld = true; });
        // After a clear the loop checks the media again, so the hold repeats for as long as it
        // does not fit.
        HeldEnd end = WaitHeld();
        Update([](State& s) { s.mismatchHeld = false; });
        if (end == HeldEnd::Cancelled) return DropJob(file, "cancelled on the device");
        if (end == HeldEnd::Stopped) return;
    }

    // `sheet` grows only after a sheet is in the tray, so a fault or a failed write comes back to
    // the same sheet.
    for (size_t sheet = done; sheet < sheets;) {
        const SheetOfJob which = SheetAt(checked.job, sheet);
        // Faults strike before a sheet: on demand, or when paper or ribbon run out.
        Fault fault = Fault::None;
        Update([&](State& s) {
            // A countdown of 3 falls to 2 and then 1 before two sheets and strikes before the
            // third. It does not move while another fault holds.
            if (s.fault == Fault::None && s.pendingFault != Fault::None && --s.pendingCountdown <= 0) {
                s.fault = s.pendingFault;
                s.pendingFault = Fault::None;
            }
            // Running out is checked before the sheet, so the last sheet of paper or ribbon still
            // prints and the next one holds.
            if (s.fault == Fault::None && s.sheetsLoaded == 0) s.fault = Fault::PaperEnd;
            if (s.fault == Fault::None && s.live.ribbon == 0) s.fault = Fault::RibbonEnd;
            if (s.fault != Fault::None) s.printing = false;
            s.sheetWords = SheetWords(which);
            fault = s.fault;
        });
        if (fault != Fault::None) {
            log_.Write("job " + name + " held before sheet " + std::to_string(sheet + 1) + " (" + SheetWords(which) +
                       "): " + FaultName(fault));
            HeldEnd end = WaitHeld();
            if (end == HeldEnd::Cancelled) return DropJob(file, "cancelled on the device");
            if (end == HeldEnd::Stopped) return;
            // After a clear the fault is gone, and the same sheet is tried again.
            continue;
        }
        // A job cancelled in the queue meanwhile has lost its data at the port: it ends here.
        if (std::error_code gone; !fs::exists(file, gone) && !gone)
            return DropJob(file, "cancelled: it was removed from the port");
        Update([&](State& s) {
            s.printing = true;
            s.sheet = sheet;
        });
        HeldEnd why = HeldEnd::Cleared;
        if (!SheetPause(why)) {
            if (why == HeldEnd::Cancelled) return DropJob(file, "cancelled on the device");
            return;  // stopped: the job stays at the port and goes on from here next time
        }
        std::string error;
        fs::path target = SheetFile(trayFolder_, file, which);
        if (!WriteSheet(checked.job.pages[which.page], target, error)) {
            log_.Write("job " + name + ": sheet " + std::to_string(sheet + 1) + " could not be put out: " + error);
            Update([](State& s) {
                s.printing = false;
                // A failed write holds the job as a motor error until a clear.
                s.fault = Fault::MotorError;
            });
            continue;
        }
        // Progress is saved before the counters, so a peer stopped now goes on after this sheet
        // next time.
        WriteProgress(workFolder_, file, sheet + 1);
        Update([&](State& s) {
            s.live.totalPrint += 1;
            s.live.totalPrintHead += 1;
            if (s.live.ribbon) s.live.ribbon -= 1;
            if (s.sheetsLoaded) s.sheetsLoaded -= 1;
            s.sheet = sheet + 1;
        });
        log_.Write("sheet " + std::to_string(sheet + 1) + " of job " + name + " (" + SheetWords(which) +
                   ") in the tray: " + target.string());
        ++sheet;
    }
    DropJob(file, "printed");
}

// A job is taken only when there is no fault and no cancel under way, and a cancel under way while
// no job is held is marked done at once. Jobs go one at a time, lowest id first. TakeJob returns
// when the job ends or the peer stops.
void Printer::DeviceLoop() {
    bool portMissing = false;
    while (!Stopping()) {
        bool canTake = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            canTake = state_.fault == Fault::None && !state_.cancelRequest;
            if (state_.cancelRequest && !state_.deviceJob) {
                state_.cancelDone = true;
            }
        }
        std::error_code ec;
        bool present = fs::is_directory(id_.portFolder, ec);
        // portMissing starts false, so nothing is logged while the folder is there; after that,
        // each change is logged once.
        if (present == portMissing) {
            portMissing = !present;
            log_.Write(present ? "the port folder is back" : "the port folder " + id_.portFolder.string() +
                                                                 " is missing; waiting for it");
        }
        auto jobs = canTake && present ? WaitingJobs(id_.portFolder) : std::vector<fs::path>{};
        if (jobs.empty()) {
            std::this_thread::sleep_for(kDevicePoll);
            continue;
        }
        TakeJob(jobs.front());
    }
}

// ---- commands from other processes ----

void Printer::AwaitBehaviourApplied() {
    // The status block's own thread takes a new behaviour at its next pass; the answer to
    // the command waits for that, so that the caller's next handshake meets the new one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Waits at most one second; a block thread that has not taken the change by then delays the
    // answer no longer.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!state_.handshakeChanged) return;
        }
        std::this_thread::sleep_for(kBlockPoll);
    }
}

// Runs one command and returns its reply line. An unknown verb, or a verb missing its argument,
// gives an error reply.
std::string Printer::Execute(const std::vector<std::string>& words) {
    if (words.empty()) return "error: empty command";
    const std::string& verb = words[0];
    if (verb == "stop") {
        Update([](State& s) { s.stopping = true; });
        return "ok: stopping";
    }
    if (verb == "clear") {
        Update([](State& s) {
            // Paper and ribbon are refilled when they ran out or are empty. All faults, armed
            // faults and the latch are reset, and a held wait is released.
            if (s.fault == Fault::PaperEnd || s.sheetsLoaded == 0) s.sheetsLoaded = s.sheetsStart;
            if (s.fault == Fault::RibbonEnd || s.live.ribbon == 0) s.live.ribbon = s.ribbonStart;
            s.fault = s.pendingFault = Fault::None;
            s.errorLatch = 0;
            s.clearRequest = true;
            // A clear also gives the handshakes back their immediate behaviour.
            if (s.handshake != Handshake::Immediate) {
                s.handshake = Handshake::Immediate;
                s.handshakeChanged = true;
            }
        });
        AwaitBehaviourApplied();
        log_.Write("cleared");
        return "ok: cleared";
    }
    if (verb == "sheet-time" && words.size() >= 2) {
        // The pace of the sheets from now on, also of the sheet printing.
        uint32_t ms = 0;
        const std::string& text = words[1];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        // Only whole decimal numbers from 0 to 600000 are taken, so "250ms" and "-1" are refused.
        if (ec != std::errc() || end != text.data() + text.size() || ms > kLongestSheetTimeMs)
            return "error: a sheet time is 0 to " + std::to_string(kLongestSheetTimeMs) + " ms, not \"" + text + "\"";
        Update([&](State& s) { s.sheetTimeMs = ms; });
        log_.Write("sheets now take " + std::to_string(ms) + " ms");
        return "ok: sheets take " + std::to_string(ms) + " ms";
    }
    if (verb == "fault" && words.size() >= 2) {
        // The optional third word, read by atoi, is 0 when absent or not a number. It is the busy
        // count for a handshake mode and the sheet countdown for a fault.
        int number = words.size() >= 3 ? std::atoi(words[2].c_str()) : 0;
        // Handshake names are tried before fault names.
        if (auto mode = ParseHandshake(words[1])) {
            Update([&](State& s) {
                s.handshake = *mode;
                s.busyCount = number;
                s.handshakeChanged = true;
            });
            AwaitBehaviourApplied();
            log_.Write(std::string("handshakes now ") + HandshakeName(*mode) +
                       (*mode == Handshake::Busy ? " " + std::to_string(number) + " times" : ""));
            return std::string("ok: handshakes ") + HandshakeName(*mode);
        }
        auto fault = ParseFault(words[1]);
        if (!fault) return "error: unknown fault \"" + words[1] + "\"";
        Update([&](State& s) {
            // "fault jam 3" arms the fault for the third sheet from now, while "fault jam" holds
            // at once.
            if (number > 0) {
                s.pendingFault = *fault;
                s.pendingCountdown = number;
            } else {
                s.fault = *fault;
                s.printing = false;
            }
        });
        log_.Write(std::string("fault ") + FaultName(*fault) +
                   (number > 0 ? " at sheet " + std::to_string(number) + " from now" : ""));
        return std::string("ok: fault ") + FaultName(*fault) +
               (number > 0 ? " armed for sheet " + std::to_string(number) : "");
    }
    return "error: unknown command \"" + verb + "\"";
}

// Snapshots State under the lock as the key-value map written to state.txt. Each ended job gives
// two keys, made from two fixed prefixes and its file name.
StateMap Printer::Describe() {
    std::lock_guard<std::mutex> guard(lock_);
    const State& s = state_;
    StateMap m;
    m["state"] = s.stopping ? "stopping" : "running";
    m["pid"] = std::to_string(::getpid());
    m["printer"] = platform::ToUtf8(id_.printer);
    m["port"] = platform::ToUtf8(id_.port);
    m["model"] = platform::ToUtf8(id_.modelCode);
    m["status"] = std::to_string(s.live.status);
    m["status_text"] = texts_.StatusWords(s.live.status);
    m["fault"] = FaultName(s.fault);
    m["pending_fault"] = s.pendingFault == Fault::None
                             ? "none"
                             : std::string(FaultName(s.pendingFault)) + " in " + std::to_string(s.pendingCountdown);
    m["media"] = MediaText(id_, s.live.media);
    m["media_name"] = texts_.MediaName(id_, s.live.media);
    m["ribbon"] = std::to_string(s.live.ribbon);
    m["sheets_loaded"] = std::to_string(s.sheetsLoaded);
    m["total_print"] = std::to_string(s.live.totalPrint);
    m["total_print_head"] = std::to_string(s.live.totalPrintHead);
    m["job"] = s.job.empty() ? "none" : s.job + " sheet " + std::to_string(s.sheet) + "/" + std::to_string(s.sheetsInJob);
    m["job_sheet"] = s.sheetWords.empty() ? "none" : s.sheetWords;
    m["last_job"] = s.lastJobResult.empty() ? "none" : s.lastJobResult;
    // The job a device-side cancel standing in the status block is for.
    m["device_cancel_for"] = !s.cancelNoted ? "none" : s.cancelFor.empty() ? "no job" : s.cancelFor;
    for (const auto& ended : s.endedJobs) {
        m[std::string(kEndedJobKey) + ended.name] = ended.how;
        m[std::string(kEndedSheetsKey) + ended.name] = std::to_string(ended.printed) + "/" + std::to_string(ended.sheets);
    }
    m["handshake"] = HandshakeName(s.handshake);
    m["sheet_time_ms"] = std::to_string(s.sheetTimeMs);
    m["tray"] = trayFolder_.string();
    m["log"] = LogFile(id_).string();
    m["port_folder"] = id_.portFolder.string();
    return m;
}

// Each pass answers the waiting commands in order and writes state.txt when the version has moved.
// Every 500 ms it also rewrites the live printer data.
void Printer::ControlLoop(const std::atomic<bool>& stop) {
    uint64_t written = 0;
    auto lastRetry = std::chrono::steady_clock::now();
    while (!stop.load() && !Stopping()) {
        for (const auto& command : TakeCommands(id_.peerFolder)) AnswerCommand(command, Execute(command.words));
        uint64_t version = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            version = state_.version;
        }
        // `written` advances only on a successful write, so a failed write is tried again on the
        // next pass.
        if (version != written && WriteState(id_.peerFolder, Describe())) written = version;
        // A write the store refused (busy) is tried again.
        if (std::chrono::steady_clock::now() - lastRetry > std::chrono::milliseconds(500)) {
            data_.Write(Live());
            lastRetry = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(kControlPoll);
    }
}

}  // namespace

// Returns kPeerAlreadyRuns when another peer holds the lock with a known pid, and kPeerUsage when
// start failed on an unknown media name. It returns kPeerFailed on other failures and kPeerStopped
// after a run. The lock is held until this function returns.
int RunPeer(const PeerOptions& options, const std::atomic<bool>& stop, std::string& error) {
    std::string printerName = options.printer.empty() ? DefaultPrinterName() : options.printer;
    PrinterIdentity identity;
    if (!ResolvePrinter(platform::ToUtf16(printerName), identity, error)) return kPeerFailed;
    PeerLock lock;
    int holder = 0;
    const std::string record = PrinterRecord(printerName, platform::ToUtf8(identity.modelCode),
                                             platform::ToUtf8(identity.port));
    if (!lock.Acquire(identity.peerFolder, holder, error, record)) {
        if (holder > 0) {
            error = "a peer already runs for \"" + printerName + "\" (pid " + std::to_string(holder) + ")";
            return kPeerAlreadyRuns;
        }
        return kPeerFailed;
    }
    Log log(LogFile(identity), options.echoLog);
    log.Write("starting, pid " + std::to_string(::getpid()));
    Printer printer(options, identity, log);
    if (!printer.Start(error)) {
        log.Write("cannot start: " + error);
        // rfind at position 0 tests whether the error begins with "unknown media", the text Start
        // gives for a bad media option.
        return error.rfind("unknown media", 0) == 0 ? kPeerUsage : kPeerFailed;
    }
    printer.Run(stop);
    return kPeerStopped;
}

}  // namespace peer
