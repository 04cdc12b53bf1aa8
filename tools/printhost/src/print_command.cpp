// printhost print: checks every picture before the document starts, then prints them one page
// each, fitted to the printable page with their aspect kept and centred. The first picture is
// decoded once, for its page, as soon as the page's size is known, and held until the page
// draws it; each later one is checked (decoded once and let go), decoded again just before its
// page and freed as soon as GDI holds its copy, so the process holds one picture at a time
// however many pages the job has. Any failure once the document has started aborts it, so no
// half job reaches the printer.
#include "print_command.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "common/job_info.h"
#include "common/status_link.h"
#include "driver_log.h"
#include "peer/codes.h"
#include "port_jobs.h"
#include "print_watch.h"
#include "printer_papers.h"
#include "programs_not_started.h"
#include "pictures/picture_io.h"
#include "platform/machine.h"
#include "platform/testhooks.h"
#include "platform/store.h"
#include "platform/text.h"
#include "waiting_sheet.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace printhost {
namespace {

constexpr const char* kPrintName = "print";
constexpr int kMaxCopies = 9999;

int Fail(Context& c, const std::string& message) {
    c.err << "printhost print: " << message << "\n";
    return kFailed;
}

char16_t Lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch; }

bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return Lower(x) == Lower(y);
           });
}

// The user's own device mode of the printer (level 9: the preferences "printhost options"
// stores), else the printer's (level 2), when it is whole and holds the public fields.
std::vector<BYTE> PrinterDevmode(HANDLE printer, DWORD level) {
    DWORD needed = 0;
    GetPrinterW(printer, level, nullptr, 0, &needed);
    size_t head = level == 9 ? sizeof(PRINTER_INFO_9W) : sizeof(PRINTER_INFO_2W);
    if (needed < head) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return {};
    const DEVMODEW* dm = level == 9 ? reinterpret_cast<const PRINTER_INFO_9W*>(buffer.data())->pDevMode
                                    : reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode;
    if (!dm) return {};
    const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
    const BYTE* limit = buffer.data() + buffer.size();
    if (begin < buffer.data() || begin + offsetof(DEVMODEW, dmFields) + sizeof(DWORD) > limit) return {};
    size_t size = dm->dmSize, extra = dm->dmDriverExtra;
    if (size < offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName) || size > sizeof(DEVMODEW) ||
        begin + size + extra > limit)
        return {};
    return std::vector<BYTE>(begin, begin + size + extra);
}

void CopyName(WCHAR* target, size_t capacity, const std::u16string& name) {
    size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(target, name.data(), n * sizeof(WCHAR));
    std::fill(target + n, target + capacity, u'\0');
}

// Where a picture of w x h lands on a page of pageW x pageH: as large as fits, aspect kept,
// centred.
RECT FitToPage(LONG w, LONG h, LONG pageW, LONG pageH) {
    int64_t dw = pageW, dh = pageH;
    if (int64_t{w} * pageH <= int64_t{pageW} * h)
        dw = (int64_t{w} * pageH + h / 2) / h;  // the height limits
    else
        dh = (int64_t{h} * pageW + w / 2) / w;  // the width limits
    dw = std::clamp<int64_t>(dw, 1, pageW);
    dh = std::clamp<int64_t>(dh, 1, pageH);
    LONG left = static_cast<LONG>((pageW - dw) / 2), top = static_cast<LONG>((pageH - dh) / 2);
    return RECT{left, top, left + static_cast<LONG>(dw), top + static_cast<LONG>(dh)};
}

struct DcCloser {
    void operator()(HDC dc) const { DeleteDC(dc); }
};

struct PrinterCloser {
    void operator()(void* printer) const { ClosePrinter(printer); }
};

// False when the job has been cancelled or removed in the spooler; `printer` may be null
// (nothing to ask), which counts as not cancelled.
bool JobStillWanted(HANDLE printer, DWORD job) {
    if (!printer) return true;
    DWORD needed = 0;
    GetJobW(printer, job, 1, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_1W)) return GetLastError() != ERROR_INVALID_PARAMETER;
    std::vector<BYTE> buffer(needed);
    if (!GetJobW(printer, job, 1, buffer.data(), needed, &needed))
        return GetLastError() != ERROR_INVALID_PARAMETER;
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    return (info->Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) == 0;
}

// True when a printer peer keeps the printer's status block; `name` gets the block's name.
bool StatusBlockServed(HANDLE printer, std::string& name) {
    WCHAR mutex[STATUS_NAME_CHARS] = {}, memory[STATUS_NAME_CHARS] = {};
    if (!GetStatusMonitorNames(printer, mutex, memory, nullptr)) {
        name = "(unnamed: the printer's driver is unknown)";
        return false;
    }
    name = platform::ToUtf8(platform::WideView(memory));
    HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, memory);
    if (!block) return false;
    CloseHandle(block);
    return true;
}

// The device mode's form name, which need not end within its field.
std::u16string FormNameOf(const DEVMODEW& dm) {
    const auto* name = reinterpret_cast<const char16_t*>(dm.dmFormName);
    return std::u16string(name, std::find(name, name + CCHFORMNAME, u'\0'));
}

// What the printer's status block says of a refused page of the job's device mode `dm` (""
// when it says nothing): the graphics library sets these bits where a status monitor would
// show the refusal.
std::string RefusalReason(HANDLE printer, const std::u16string& printerName, const DEVMODEW& dm) {
    WCHAR mutex[STATUS_NAME_CHARS] = {}, memory[STATUS_NAME_CHARS] = {};
    if (!GetStatusMonitorNames(printer, mutex, memory, nullptr)) return "";
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, memory);
    if (!mapping) return "";
    std::string reason;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, STATUS_BLOCK_SIZE)) {
        const DWORD flags = ReadStatusFlags(static_cast<const StatusMonitorBlock*>(view));
        if (flags & SMF_MEDIA_MISMATCH)
            reason = MediaMismatchText(printer, printerName, static_cast<WORD>(dm.dmPaperSize), FormNameOf(dm));
        else if (flags & SMF_CHART_REFUSED)
            reason = "the printer refuses an adjustment chart on a paper with a layout";
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return reason;
}

// The printer's port and the file (a Windows path) the port writes the job to; FALSE when
// the printer's port cannot be read.
bool PortFile(HANDLE printer, DWORD job, std::string& port, std::string& file) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (needed < sizeof(PRINTER_INFO_2W) || !GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    port = info->pPortName ? platform::ToUtf8(platform::WideView(info->pPortName)) : "";
    if (port.size() > 2 && port[1] == ':') {
        file = port;
    } else {
        std::string folder = platform::store::PortFolder(port).value_or("C:\\Ports\\" + port + "\\");
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        file = folder + PortFileName(job);
    }
    return true;
}

// Where the job goes: the printer's port and the file the port writes it to; a job that only
// places its `pictures` on their split-screen sheet (`placesOnly`) writes no file.
std::string Destination(HANDLE printer, DWORD job, bool placesOnly, size_t pictures) {
    std::string port, file;
    if (!PortFile(printer, job, port, file)) return "port unknown";
    if (placesOnly) return "port " + port + ", " + NoPortFileWords(pictures);
    std::string text = "port " + port + ", file " + file;
    fs::path host;
    if (platform::MapPath(std::string_view(file), host)) text += " (" + host.string() + ")";
    return text;
}

std::string ErrorText(DWORD error) {
    if (error == ERROR_PRINT_CANCELLED) return "the job was cancelled";
    if (IsDiskFull(error)) return NoSpaceWords(platform::MachineRoot());
    return "error " + std::to_string(error);
}

// Hands memory the heap keeps after freeing back to the system: the process keeps up to
// 256 MB of freed memory by default, which would hold every page's blocks once freed.
void ReturnFreedMemory() { malloc_trim(0); }

// The process's own user on the calling thread while it lives.
class UserImpersonation {
public:
    UserImpersonation() {
        HANDLE process = nullptr, thread = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) {
            if (DuplicateTokenEx(process, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation, &thread)) {
                active_ = ImpersonateLoggedOnUser(thread) != FALSE;
                CloseHandle(thread);
            }
            CloseHandle(process);
        }
    }
    ~UserImpersonation() {
        if (active_) RevertToSelf();
    }
    UserImpersonation(const UserImpersonation&) = delete;
    UserImpersonation& operator=(const UserImpersonation&) = delete;

private:
    bool active_ = false;
};

bool HasDriverSettings(const std::vector<BYTE>& devmode) {
    return devmode.size() >= sizeof(DriverDevMode) &&
           reinterpret_cast<const DEVMODEW*>(devmode.data())->dmDriverExtra >= sizeof(DevModePrivate);
}

// Pictures a sheet of the job takes: its split-screen count (1 without one).
DWORD SplitPicturesOf(const std::vector<BYTE>& devmode) {
    if (!HasDriverSettings(devmode)) return 1;
    const WORD split = reinterpret_cast<const DriverDevMode*>(devmode.data())->priv.main_splitscreen;
    return split > 1 ? split : 1;
}

// How much longer a job of `pages` pages takes while the printer is off, in words ("5.5 s"):
// the driver tries 12 times, 250 ms apart, to reach the printer's status block at each page's
// start, and once more at the document's start when the status monitor is to be shown.
std::string OffPrinterWait(const std::vector<BYTE>& devmode, size_t pages) {
    constexpr double kTries = 2.75;  // seconds: 11 pauses of 250 ms
    const bool monitor =
        !HasDriverSettings(devmode) || reinterpret_cast<const DriverDevMode*>(devmode.data())->priv.msg_dispmsg != 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", kTries * static_cast<double>(pages + (monitor ? 1 : 0)));
    std::string words = text;
    if (words.size() > 4 && words.compare(words.size() - 4, 4, ".0 s") == 0) words.erase(words.size() - 4, 2);
    return words;
}

// The driver's own default device mode for the printer (public and private part); empty when
// the printer's description cannot be loaded.
std::vector<BYTE> DriverDefaultDevmode(HANDLE printer, const std::u16string& printerName) {
    std::vector<BYTE> bytes;
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (description == nullptr) return bytes;
    DriverDevMode devmode{};
    if (GetPrinterDefaultDevMode(&devmode, printerName.c_str(), description, printer)) {
        const auto* raw = reinterpret_cast<const BYTE*>(&devmode);
        bytes.assign(raw, raw + sizeof devmode);
    }
    FreeDescription(description);
    return bytes;
}

// The picture "-" names: standard input, copied into a file of its own for the job's length.
class StandardInputPicture {
public:
    ~StandardInputPicture() {
        std::error_code ec;
        if (!file_.empty()) fs::remove(file_, ec);
    }
    // False with `error` said when standard input cannot be copied.
    bool Read(std::string& error) {
        // In the machine's temporary folder, where a copy that a killed print left is removed
        // by the next one.
        const fs::path folder = MachineTempFolder();
        if (folder.empty()) {
            error = "the machine has no temporary folder to keep standard input in";
            return false;
        }
        std::string pattern = OwnTemporaryPattern(folder, "printhost-stdin");
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error = "cannot keep standard input in " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        file_ = pattern;
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = std::string("cannot read standard input: ") + std::strerror(errno);
                ::close(fd);
                return false;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, chunk + done, static_cast<size_t>(n - done));
                if (w <= 0) {
                    error = "cannot keep standard input in " + file_.string() + ": " + std::strerror(errno);
                    ::close(fd);
                    return false;
                }
                done += w;
            }
        }
        ::close(fd);
        platform::testing::KillPoint("standard-input-kept");
        return true;
    }
    const fs::path& file() const { return file_; }

private:
    fs::path file_;
};

// Why a picture named on the command line cannot be read, or "" when it can be opened.
std::string Unreadable(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return "no such file";
    if (fs::is_directory(file, ec)) return "it is a folder";
    if (!fs::is_regular_file(file, ec) || ::access(file.c_str(), R_OK) != 0) return "no permission";
    if (fs::file_size(file, ec) == 0 && !ec) return "it is empty";
    return "";
}

// Ctrl-C is never ignored while the command runs (also when the process was started with
// SIGINT ignored, as a shell starts a command in the background). While the document is open
// it cancels the job in the spooler, so that the document ends through its own abort at the
// next page boundary: the spooler's file, the page spool files and the driver's shared blocks
// go with it, as they go for any cancelled job. One that comes while the document starts
// cancels the job as soon as it has its id. Before the document, and once the job went to the
// printer, it is only noted: the command's own steps and waits end on it (the job, then, is
// cancelled at the printer). A second Ctrl-C ends the program at once.
class InterruptCancels {
public:
    explicit InterruptCancels(Context& c) : c_(c) {
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            wake_[0] = wake_[1] = -1;
            return;
        }
        wakeWriter_.store(wake_[1]);
        interrupts_.store(0);
        struct sigaction action {};
        action.sa_handler = &InterruptCancels::Caught;
        sigemptyset(&action.sa_mask);
        installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
        waiter_ = std::thread([this] { Wait(); });
    }
    ~InterruptCancels() {
        if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
        wakeWriter_.store(-1);
        if (waiter_.joinable()) {
            const char quit = 'q';
            (void)!::write(wake_[1], &quit, 1);
            waiter_.join();
        }
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;
    // The document is starting: an interrupt from now on cancels its job.
    void SetDocumentStarting() {
        std::lock_guard<std::mutex> guard(lock_);
        documentStarting_ = true;
    }
    // The job the document started; an interrupt that came before cancels it now.
    void SetJob(const std::u16string& printer, DWORD job) {
        std::lock_guard<std::mutex> guard(lock_);
        printer_ = printer;
        job_ = job;
        if (flag_.load()) Cancel();
    }
    // The document ended: the job went to the printer, and what an interrupt does to it is
    // the waiting program's to do.
    void SetDelivered() {
        std::lock_guard<std::mutex> guard(lock_);
        delivered_ = true;
    }
    bool Interrupted() const { return flag_.load(); }
    const std::atomic<bool>& Flag() const { return flag_; }

private:
    static void Caught(int) {
        if (interrupts_.fetch_add(1) > 0) {
            ::signal(SIGINT, SIG_DFL);
            ::raise(SIGINT);
            return;
        }
        const int fd = wakeWriter_.load();
        const char interrupt = 'i';
        if (fd >= 0) (void)!::write(fd, &interrupt, 1);
    }
    void Wait() {
        char what = 0;
        while (::read(wake_[0], &what, 1) < 0 && errno == EINTR) {
        }
        if (what != 'i') return;
        std::lock_guard<std::mutex> guard(lock_);
        c_.err << "\nprinthost print: interrupted: "
               << (documentStarting_ ? "cancelling the job" : "stopping before anything is sent to the printer")
               << " (Ctrl-C again ends at once) ..." << std::endl;
        flag_.store(true);
        if (job_) Cancel();
    }
    void Cancel() {
        if (delivered_) return;
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (OpenPrinterW(printer_.c_str(), &printer, &defaults) && printer) {
            SetJobW(printer, job_, 0, nullptr, JOB_CONTROL_CANCEL);
            ClosePrinter(printer);
        }
    }

    static inline std::atomic<int> interrupts_{0};
    static inline std::atomic<int> wakeWriter_{-1};
    Context& c_;
    std::atomic<bool> flag_{false};
    std::mutex lock_;
    std::u16string printer_;
    DWORD job_ = 0;
    bool documentStarting_ = false;
    bool delivered_ = false;
    int wake_[2] = {-1, -1};
    bool installed_ = false;
    struct sigaction previous_ {};
    std::thread waiter_;
};

// Long work shown on a terminal: a line rewritten in place as the work goes on. Nothing
// when the output is not a terminal.
class Progress {
public:
    explicit Progress(Context& c) : c_(c) {}
    void Show(const std::string& line) {
        if (!c_.progress) return;
        c_.out << "\r\033[K" << line << std::flush;
        shown_ = true;
    }
    // Takes the shown line away, so that the next output starts a clean line.
    void Clear() {
        if (!shown_) return;
        c_.out << "\r\033[K" << std::flush;
        shown_ = false;
    }

private:
    Context& c_;
    bool shown_ = false;
};

std::string PageCount(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

// Delivery's code when `interrupted` turned true while it waited.
constexpr int kInterrupted = -1;

// What became of a job the spooler delivered to the printer's port, told in one line: printed
// once the printer took it and put its sheets out, else where it waits and why. While the
// printer goes on with the job (or with the ones before it) this waits for it. `code` is set
// to kFailed when the printer refused or cancelled the job (also one cancelled before the
// printer took it), to kInterrupted when `interrupted` turned true meanwhile.
std::string Delivery(Context& c, const std::string& printer, DWORD job, int pages, int& code,
                     const std::atomic<bool>* interrupted = nullptr, DWORD picturesPerSheet = 0) {
    constexpr auto kStall = std::chrono::seconds(20);       // no change at the printer for this long: stop waiting
    constexpr auto kRecord = std::chrono::seconds(3);       // for the printer to record a job it took away
    constexpr auto kSettle = std::chrono::milliseconds(1500);  // an error before the printer takes the job
    constexpr auto kPoll = std::chrono::milliseconds(10);  // the pace at which the printer writes its state
    const std::string sent = "sent to the printer \"" + printer + "\" (job " + std::to_string(job) + ", " +
                             PageCount(pages) + ")";
    const std::string cancel = "\"printhost cancel '" + printer + "-" + std::to_string(job) + "'\"";
    const std::string hint = "\n  (\"printhost jobs\" lists it; " + cancel + " takes it back)";
    // A job the printer has taken goes on once its fault is cleared at the printer (a medium
    // that does not fit, once one that does is loaded).
    auto heldHint = [&](const PortPrinter& port) {
        const std::string goOn = port.status == peer::kStatusMediaMismatch
                                     ? "load a medium the paper prints on (\"printhost peer stop\", then "
                                       "\"printhost peer start --media NAME\") and the job goes on"
                                     : "clear the fault at the printer (\"printhost peer clear\") and the job goes on";
        return "\n  (" + goOn + "; or " + cancel + " cancels it)";
    };
    PortPrinter port = ReadPortPrinter(printer);
    if (!port.known) return sent;
    const std::string name = PortFileName(job);
    const fs::path file = port.portFolder / name;
    Progress progress(c);
    std::string seen;
    auto changed = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> gone;
    // A job that wrote nothing (print adjust without an answer, say) reaches no port file.
    const std::string empty = "the job holds no sheet, so nothing went to the printer \"" + printer + "\" (job " +
                              std::to_string(job) + ")";
    bool delivered = false;
    for (;;) {
        if (interrupted && interrupted->load()) {
            progress.Clear();
            code = kInterrupted;
            return {};
        }
        std::error_code ec;
        const bool present = fs::exists(file, ec);
        delivered = delivered || present;
        if (!port.on) {
            progress.Clear();
            if (!present) return delivered ? sent : empty;
            // A printer switched off or killed in the middle of the job put some of its sheets out.
            std::string printed;
            if (const JobSheets sheets = PrintedSheets(port, job, false); sheets.printed > 0)
                printed = " (" + PrintedSheetsWords(sheets.printed, sheets.total) +
                          " before it went off; the job goes on from there once it is on again)";
            return sent + "; " + PortJobState(port, file) + printed + hint;
        }
        if (!present) {
            // The printer took it away: its record says how it ended.
            if (const std::optional<std::string> end = PortJobEnd(port, name)) {
                progress.Clear();
                const std::string& how = *end;
                if (how == "printed" && picturesPerSheet > 1) {
                    // Split screen: the sheets the printer put out for the job, pictures shared.
                    const size_t sheets = PrintedSheets(port, job, true).printed;
                    return "printed " + std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets") +
                           " (split screen, " + std::to_string(picturesPerSheet) + " pictures a sheet) on \"" +
                           printer + "\" (job " + std::to_string(job) + ")";
                }
                if (how == "printed")
                    return "printed " + PageCount(pages) + " on \"" + printer + "\" (job " + std::to_string(job) + ")";
                code = kFailed;
                if (how.rfind("rejected: ", 0) == 0) return "the printer refused the job: " + how.substr(10);
                const JobSheets sheets = PrintedSheets(port, job, true);
                return "the job was " + how + " (" + PrintedSheetsWords(sheets.printed, sheets.total) + ")";
            }
            if (!gone) gone = std::chrono::steady_clock::now();
            if (std::chrono::steady_clock::now() - *gone > kRecord) {
                progress.Clear();
                if (!delivered) return empty;
                // Gone without the printer having taken it: cancelled while it waited (by the
                // status monitor's Cancel, or "printhost cancel").
                code = kFailed;
                return "the job was cancelled before the printer took it (job " + std::to_string(job) +
                       "; nothing was printed)";
            }
        } else {
            const std::string now = PortJobState(port, file);
            // The printer going on with the jobs before this one counts as going on.
            if (const std::string state = now + "|" + port.job + "|" + port.sheet; state != seen) {
                seen = state;
                changed = std::chrono::steady_clock::now();
                progress.Show("job " + std::to_string(job) + ": " + now);
            }
            // An error that stays holds the job until someone clears it; a printer that does
            // nothing for long is not waited for either.
            const auto still = std::chrono::steady_clock::now() - changed;
            if ((port.status >= 256 && still > kSettle) || still > kStall) {
                progress.Clear();
                return sent + "; " + now + (port.job == name ? heldHint(port) : hint);
            }
        }
        std::this_thread::sleep_for(kPoll);
        RefreshPortPrinter(port);
    }
}

}  // namespace

bool MakeJobDevmode(HANDLE printer, const std::u16string& printerName, const PrintChoices& choices,
                    std::vector<BYTE>& devmode, std::string& error) {
    const PrinterPaper* paper = nullptr;
    std::vector<PrinterPaper> papers;
    if (!choices.paper.empty()) {
        if (!PrinterPapers(printer, papers, error)) return false;
        std::u16string wanted = platform::ToUtf16(choices.paper);
        for (const auto& p : papers)
            if (SameName(p.name, wanted)) paper = &p;
        if (!paper) {
            error = "the printer has no paper named \"" + choices.paper + "\"; its papers are:";
            for (const auto& p : papers) error += " \"" + platform::ToUtf8(p.name) + "\"";
            return false;
        }
        if (paper->name.size() >= CCHFORMNAME) {
            error = "the paper name \"" + choices.paper + "\" is too long for a device mode";
            return false;
        }
    }
    // The copies the model takes, as the main page's Copies takes them.
    if (int low = 0, high = 0; choices.copies > 0 && PrinterCopies(printer, low, high) &&
                               (choices.copies < low || choices.copies > high)) {
        error = "--copies takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                " on \"" + platform::ToUtf8(printerName) + "\", not " + std::to_string(choices.copies);
        return false;
    }
    devmode = PrinterDevmode(printer, 9);
    if (devmode.empty()) devmode = PrinterDevmode(printer, 2);
    const bool driverSettings = choices.split || choices.printNow || choices.printAdjust || choices.chartGrid;
    if (driverSettings && !HasDriverSettings(devmode)) devmode = DriverDefaultDevmode(printer, printerName);
    if (devmode.empty()) {
        devmode.assign(sizeof(DEVMODEW), 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        CopyName(dm->dmDeviceName, CCHDEVICENAME, printerName);
        dm->dmSpecVersion = DM_SPECVERSION;
        dm->dmSize = sizeof(DEVMODEW);
        dm->dmDriverExtra = 0;
    }
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    if (choices.copies > 0) {
        dm->dmCopies = static_cast<SHORT>(choices.copies);
        dm->dmFields |= DM_COPIES;
    }
    if (paper) {
        // The driver takes the paper by its id first, by its form name otherwise.
        CopyName(dm->dmFormName, CCHFORMNAME, paper->name);
        dm->dmPaperSize = static_cast<SHORT>(paper->id);
        dm->dmFields |= DM_FORMNAME | DM_PAPERSIZE;
    }
    if (choices.orientation) {
        dm->dmOrientation = choices.orientation;
        dm->dmFields |= DM_ORIENTATION;
    }
    if (!driverSettings) return true;
    if (!HasDriverSettings(devmode)) {
        error = "the printer's device mode carries no driver settings for split screen, print adjust or charts";
        return false;
    }
    auto* job = reinterpret_cast<DriverDevMode*>(devmode.data());
    DevModePrivate& p = job->priv;
    if (choices.split) {
        // The same setting as the main page's "N pictures": its count and its gap.
        WORD count = 0, gap = 0;
        if (!PrinterSplitChoice(printer, choices.split, count, gap)) {
            error = "the printer offers no split screen of " + std::to_string(choices.split) + " pictures";
            return false;
        }
        p.main_splitscreen = count;
        p.split_gap = gap;
    }
    if (choices.printNow) p.flags |= DMPF_PRINT_NOW;
    if (choices.printAdjust) p.print_adjust = 1;
    if (choices.chartGrid) {
        p.adjust_chart = 1;
        p.graybalance_type = 1;
        p.chart_grid = WORD(choices.chartGrid);
        if (choices.chartStep) p.graybalance_step = SHORT(choices.chartStep);
        p.flags &= ~DMPF_PRINTER_CHART;
        if (choices.chartPreview) p.flags &= ~DMPF_CHART_NO_PREVIEW;
        else p.flags |= DMPF_CHART_NO_PREVIEW;
    }
    return true;
}

namespace {

// How a step of the print command ends: nothing when the job goes on, else the command's exit
// code.
using Stop = std::optional<int>;

// A picture's size as shown (turned as its camera says).
struct PictureSize {
    uint32_t width, height;
};

// One run of the print command, step by step: name the pictures, choose the printer, check
// the pictures, make the device mode, watch (when asked), open the device context, run the
// document, deliver and report. The members come in the order the steps make them, so that
// they go in the reverse order, the copy of standard input last; the Ctrl-C handling, there
// from the start, goes after everything.
class PrintRun {
public:
    PrintRun(Context& c, const PrintRequest& request, const PrintHooks& hooks)
        : c(c), request(request), hooks(hooks), interrupt(c), choices(request.choices) {}

    // Ctrl-C came before the document started: nothing was sent to the printer.
    Stop StopWhenInterrupted();

    Stop TakePictures();
    Stop ChooseThePrinter();
    Stop CheckPictures();
    Stop TakeCopies();
    Stop MakeDevmode();
    Stop StartWatching();
    Stop OpenDeviceContext();
    Stop DecodeFirstPicture();
    Stop StartDocument();
    Stop PrintPages();
    int DeliverAndReport();

private:
    int CannotRead(size_t i, std::string error);
    std::string CheckingLine(size_t i) const;
    int FailLogged(const std::string& message) { return Fail(c, message + logNote); }
    bool Measure();
    bool Orient(const PictureSize& picture);
    RECT PlaceOf(size_t i) const;
    bool Decode(size_t i, pictures::Picture& picture, std::string& error);
    Stop PrintPage(int page);
    void ShowStep(const char* word);
    void EndLine(const char* word);
    int Abandon(const std::string& message);
    int AbandonFor(const std::string& message);
    // Ctrl-C came once the job went to the printer: the job is cancelled there.
    int CancelInterrupted();
    // Said of a job that failed or was cancelled: the pictures of earlier prints that went
    // with its sheet ("" when none did).
    std::string LostWaitingPictures() const { return LostWaitingPicturesWords(sheetBefore, ReadWaitingSheet(raw)); }

    Context& c;
    const PrintRequest& request;
    const PrintHooks& hooks;
    // Constructed first: Ctrl-C is caught from the command's start to its end.
    InterruptCancels interrupt;
    PrintChoices choices;  // the request's, with --copies taken
    std::vector<fs::path> files;
    std::vector<std::string> shown;  // each picture as the user named it
    StandardInputPicture standardInput;
    std::string printerName;
    std::u16string printer16;
    std::vector<PictureSize> sizes;
    std::vector<BYTE> devmode;
    HANDLE raw = nullptr;
    std::unique_ptr<void, PrinterCloser> watch;
    DEVMODEW* dm = nullptr;
    std::unique_ptr<PrintWatch> watcher;
    std::optional<DriverLog> log;
    std::string logNote;
    std::optional<UserImpersonation> asUser;
    std::unique_ptr<std::remove_pointer_t<HDC>, DcCloser> dc;
    LONG pageW = 0, pageH = 0;
    bool turnable = true;
    pictures::Picture first;
    WaitingSheet sheetBefore;
    bool splitJob = false;  // the pictures go on split-screen sheets
    DWORD perSheet = 0;     // pictures a sheet of the job takes: the waiting sheet's, or the job's own split
    bool onlyPlaces = false;  // the job places its pictures on a sheet that they do not fill: nothing is sent
    std::string layoutNote;   // the split asked, which the paper's own layout replaces ("" when none)
    bool driverFailed = false;  // the driver failed the job, which nobody cancelled
    std::u16string docName;
    INT job = 0;
    int pages = 0;
    bool lineOpen = false;
    std::string line;  // the page's line, "page 1/2: a.png (landscape) ..."
};

// "-" is the picture on standard input, as lp reads it.
Stop PrintRun::TakePictures() {
    if (request.files.empty()) return UsageError(c, kPrintName, "name at least one picture to print");
    files = request.files;
    const size_t dashes = static_cast<size_t>(std::count(files.begin(), files.end(), fs::path("-")));
    if (dashes > 1) return UsageError(c, kPrintName, "standard input (\"-\") holds one picture; name it once");
    for (auto& file : files) {
        if (file != "-") {
            shown.push_back(file.filename().string());
            continue;
        }
        std::string error;
        if (!standardInput.Read(error)) return Fail(c, error);
        file = standardInput.file();
        shown.push_back("standard input");
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string why = Unreadable(files[i]);
        if (!why.empty())
            return UsageError(c, kPrintName, "cannot read the picture " +
                                            (request.files[i] == "-" ? std::string("from standard input")
                                                                     : files[i].string()) +
                                            ": " + why);
    }
    return {};
}

Stop PrintRun::ChooseThePrinter() {
    int noPrinter = kFailed;
    printerName = ChoosePrinter(c, kPrintName, request.printer, noPrinter);
    if (printerName.empty()) return noPrinter;
    printer16 = platform::ToUtf16(printerName);
    return {};
}

int PrintRun::CannotRead(size_t i, std::string error) {
    // The library names the file itself; the message names it once.
    const std::string own = files[i].string() + ": ";
    if (error.rfind(own, 0) == 0) error.erase(0, own.size());
    return UsageError(c, kPrintName, "cannot read the picture " +
                                    (request.files[i] == "-" ? std::string("from standard input") : files[i].string()) +
                                    ": " + error);
}

std::string PrintRun::CheckingLine(size_t i) const {
    return "checking picture " + std::to_string(i + 1) + "/" + std::to_string(files.size()) + ": " + shown[i] + " ...";
}

// Every picture is checked whole before the job starts, so a bad one never leaves a half
// job; only its size as shown (turned as its camera says) is kept. The first is read here
// only as far as its headers: it is decoded whole for its page before the document starts
// (DecodeFirstPicture), so that a one-page job decodes its picture once.
Stop PrintRun::CheckPictures() {
    sizes.reserve(files.size());
    {
        Progress checking(c);
        for (size_t i = 0; i < files.size(); ++i) {
            if (i > 0) checking.Show(CheckingLine(i));
            pictures::PictureFacts facts;
            std::string error;
            if (!(i == 0 ? pictures::ReadPictureFacts(files[i], facts, error)
                         : pictures::CheckPicture(files[i], facts, error))) {
                checking.Clear();
                return CannotRead(i, error);
            }
            sizes.push_back({facts.width, facts.height});
        }
        checking.Clear();
    }
    ReturnFreedMemory();
    return {};
}

// --copies: a whole number in the printer's copies range, named when it is not one.
Stop PrintRun::TakeCopies() {
    if (request.copies.empty()) return {};
    int low = 1, high = kMaxCopies;
    PrinterCopies(raw, low, high);
    const std::string takes =
        "--copies takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " on \"" +
        printerName + "\", not ";
    long long value = 0;
    const char* text = request.copies.data();
    const auto [end, ec] = std::from_chars(text, text + request.copies.size(), value);
    // Not a number is a malformed command line; a number out of the range, a refused value.
    if (ec != std::errc() || end != text + request.copies.size())
        return UsageError(c, kPrintName, takes + "\"" + request.copies + "\"");
    if (value < low || value > high) return Fail(c, takes + request.copies);
    choices.copies = static_cast<int>(value);
    return {};
}

// The printer's handle builds the device mode and, during the job, watches for a cancel.
Stop PrintRun::MakeDevmode() {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printer16.c_str(), &raw, &defaults) || !raw) {
        DWORD error = GetLastError();
        if (error == ERROR_INVALID_PRINTER_NAME) return Fail(c, "no printer named \"" + printerName + "\"");
        return Fail(c, "cannot open the printer \"" + printerName + "\" (" + ErrorText(error) + ")");
    }
    watch.reset(raw);
    {
        std::string error;
        if (Stop stop = TakeCopies()) return stop;
        if (!MakeJobDevmode(raw, printer16, choices, devmode, error)) return Fail(c, error);
    }
    // Pictures of a split-screen sheet wait between jobs until the sheet is full. A sheet that
    // waits takes this job's pictures, whatever the job asks: the driver gives the job the
    // sheet's paper and split settings.
    if (const std::string dropped = DropBrokenWaitingPictures(raw); !dropped.empty())
        c.err << "printhost print: \"" << printerName << "\": " << dropped;
    sheetBefore = ReadWaitingSheet(raw);
    perSheet = sheetBefore.waits ? sheetBefore.perSheet : SplitPicturesOf(devmode);
    // A paper with a layout of several pictures places that many on a sheet, also when split
    // screen is asked: its sheets wait for later prints as split-screen sheets do.
    const auto* asked = reinterpret_cast<const DEVMODEW*>(devmode.data());
    if (PaperLayout layout; !sheetBefore.waits && perSheet > 1 && JobPaperLayout(raw, printer16, asked, layout)) {
        const std::string split = choices.split
                                      ? "--split " + std::to_string(choices.split)
                                      : "the split-screen setting of " + std::to_string(perSheet) + " pictures";
        layoutNote = split + " does not apply: the paper \"" + platform::ToUtf8(layout.paper) +
                     "\" has its own layout of " + std::to_string(layout.pictures) +
                     (layout.pictures == 1 ? " picture" : " pictures") + " a sheet, which its sheets take";
        perSheet = layout.pictures;
    }
    splitJob = perSheet > 1;
    const bool printNow =
        HasDriverSettings(devmode) && (reinterpret_cast<const DriverDevMode*>(devmode.data())->priv.flags & DMPF_PRINT_NOW);
    onlyPlaces = OnlyPlaces(sheetBefore, perSheet, printNow, files.size());
    // A job that sends nothing has nothing for the status monitor to follow.
    if (onlyPlaces && HasDriverSettings(devmode)) reinterpret_cast<DriverDevMode*>(devmode.data())->priv.msg_dispmsg = 0;
    dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    return {};
}

// Watching holds the printer's status manager from before the document starts, so the status
// monitor the document start runs finds it taken and ends at once: the terminal asks instead.
Stop PrintRun::StartWatching() {
    if (!request.watch) return {};
    // The status monitor of an earlier job holds the printer's status manager until that
    // job is done: that is waited for, a while.
    constexpr auto kEarlierMonitor = std::chrono::seconds(20);
    const auto until = std::chrono::steady_clock::now() + kEarlierMonitor;
    std::string error, block;
    const bool served = StatusBlockServed(raw, block);
    Progress waiting(c);
    for (;;) {
        watcher = std::make_unique<PrintWatch>(c.out, STDIN_FILENO, &interrupt.Flag());
        if (watcher->Open(raw, printer16, error)) break;
        if (!served || std::chrono::steady_clock::now() >= until) {
            waiting.Clear();
            return Fail(c, "cannot watch \"" + printerName + "\": " + error);
        }
        waiting.Show("waiting for the status monitor of an earlier job to end ...");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    waiting.Clear();
    return {};
}

Stop PrintRun::OpenDeviceContext() {
    // The driver's messages go to the machine's log while it works; failures reach the user.
    log.emplace(c.machine, "printhost print on \"" + printerName + "\"");
    logNote = log->active() ? " (the driver's messages are in " + log->file().string() + ")" : "";
    // As a spooler does for its client: the rendering thread holds the printing user's token,
    // so that the driver can start its outside programs (preview, text labels) as that user.
    asUser.emplace();
    dc.reset(CreateDCW(u"WINSPOOL", printer16.c_str(), nullptr, dm));
    if (!dc) {
        DWORD error = GetLastError();
        if (error == ERROR_INVALID_PRINTER_NAME) return Fail(c, "no printer named \"" + printerName + "\"");
        return FailLogged("cannot open a device context on \"" + printerName + "\" (" + ErrorText(error) + ")");
    }
    if (!Measure()) return FailLogged("the printer \"" + printerName + "\" reports no printable page");
    if (!Orient(sizes.front())) return FailLogged("the page could not be turned for " + shown.front());
    return {};
}

bool PrintRun::Measure() {
    pageW = GetDeviceCaps(dc.get(), HORZRES);
    pageH = GetDeviceCaps(dc.get(), VERTRES);
    return pageW > 0 && pageH > 0;
}

// Without a chosen orientation each page turns to the shape of its picture: the device
// context is reset with the other orientation (and, should the page keep its shape, with
// the first one again). A driver that keeps one page shape is not asked again.
bool PrintRun::Orient(const PictureSize& picture) {
    if (choices.orientation || !turnable) return true;
    bool wide = picture.width > picture.height, tall = picture.width < picture.height;
    auto fits = [&] { return !(wide && pageW < pageH) && !(tall && pageW > pageH); };
    if (fits()) return true;
    SHORT current = (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE
                        ? static_cast<SHORT>(DMORIENT_LANDSCAPE)
                        : static_cast<SHORT>(DMORIENT_PORTRAIT);
    SHORT other = current == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    for (SHORT next : {other, current}) {
        dm->dmOrientation = next;
        dm->dmFields |= DM_ORIENTATION;
        if (!ResetDCW(dc.get(), dm) || !Measure()) return false;
        if (fits()) return true;
    }
    turnable = false;
    return true;
}

// Where picture `i` lands on the page as it now stands.
RECT PrintRun::PlaceOf(size_t i) const {
    return FitToPage(static_cast<LONG>(sizes[i].width), static_cast<LONG>(sizes[i].height), pageW, pageH);
}

// Decodes picture `i` no larger than its place on the page needs (a large JPEG at a fraction
// of its size); false with `error` said when it does not read, or no longer reads as it
// was checked.
bool PrintRun::Decode(size_t i, pictures::Picture& picture, std::string& error) {
    const RECT place = PlaceOf(i);
    pictures::ReadOptions fill;
    fill.coverWidth = static_cast<uint32_t>(place.right - place.left);
    fill.coverHeight = static_cast<uint32_t>(place.bottom - place.top);
    pictures::PictureFacts facts;
    if (!pictures::ReadPicture(files[i], picture, error, fill, &facts)) return false;
    if (facts.width == sizes[i].width && facts.height == sizes[i].height) return true;
    picture = {};
    error = "the picture changed since it was checked";
    return false;
}

// The first picture, decoded for the first page and held until the page draws it: one that
// does not read whole is refused here, as the check refuses the others, before anything
// has started.
Stop PrintRun::DecodeFirstPicture() {
    {
        Progress checking(c);
        checking.Show(CheckingLine(0));
        std::string error;
        const bool decoded = Decode(0, first, error);
        checking.Clear();
        if (!decoded) return CannotRead(0, error);
    }
    ReturnFreedMemory();
    return {};
}

Stop PrintRun::StopWhenInterrupted() {
    if (!interrupt.Interrupted()) return {};
    return Fail(c, "interrupted: nothing was sent to the printer");
}

Stop PrintRun::StartDocument() {
    interrupt.SetDocumentStarting();
    // Said just before the job starts: a picture refused above makes no job to wait, and a job
    // that only places its pictures on their sheet sends nothing to wait with.
    if (std::string block; !onlyPlaces && !StatusBlockServed(raw, block)) {
        // A printer that runs but keeps no status block answers no more than one that is off.
        const bool runs = ReadPortPrinter(printerName).on;
        c.err << "printhost print: the printer \"" << printerName
              << (runs ? "\" does not answer (it runs, but its status block is missing): the job waits about "
                       : "\" is off (\"printhost peer start\" switches it on): the job waits about ")
              << OffPrinterWait(devmode, sizes.size()) << " for answers the printer does not give, then "
              << (runs ? "goes to the port" : "waits at the port") << "\n";
    }
    docName = platform::ToUtf16(shown.front());
    DOCINFOW doc{sizeof(DOCINFOW), docName.c_str(), nullptr, nullptr, 0};
    job = StartDocW(dc.get(), &doc);
    if (job <= 0)
        return FailLogged("the printer \"" + printerName + "\" refused the document (" +
                          ErrorText(GetLastError()) + ")");
    interrupt.SetJob(printer16, static_cast<DWORD>(job));
    pages = static_cast<int>(sizes.size());
    c.out << "request id is " << printerName << "-" << job << " (" << PageCount(pages)
          << "): " << Destination(raw, static_cast<DWORD>(job), onlyPlaces, sizes.size()) << std::endl;
    if (!layoutNote.empty()) c.out << layoutNote << std::endl;
    // The printer's own copies setting replaces the print's when the copies come from the
    // printer: the copies said are those that print. (A job that only places its pictures
    // sends no sheet: what becomes of its copies is said with the sheet.)
    if (choices.copies > 0 && !onlyPlaces) {
        const JobCopiesFacts copies = JobCopiesOf(raw, printer16, dm);
        if (copies.fromPrinter && copies.copies != choices.copies)
            c.out << "--copies " << choices.copies
                  << " does not apply: \"Copies from the printer\" is on, so the printer's copies setting applies, "
                  << copies.copies << (copies.copies == 1 ? " copy" : " copies")
                  << (splitJob ? " of each sheet" : " of each page")
                  << " (printhost options -o \"Copies from the printer=off\" gives prints their own)" << std::endl;
    }
    return {};
}

// The page's line ends with `word`; on a terminal it first shows how far the page is.
void PrintRun::ShowStep(const char* word) {
    if (c.progress) c.out << "\r\033[K" << line << " " << word << std::flush;
}

void PrintRun::EndLine(const char* word) {
    if (c.progress) c.out << "\r\033[K" << line;
    c.out << " " << word << std::endl;
    lineOpen = false;
}

// Once the document has started every failure aborts it before the device context goes.
int PrintRun::Abandon(const std::string& message) {
    DWORD error = GetLastError();
    AbortDoc(dc.get());
    if (lineOpen) EndLine("failed");
    const std::string reason = RefusalReason(raw, printer16, *dm);
    const std::string why = driverFailed          ? " (the driver failed the job; nobody cancelled it)"
                            : IsDiskFull(error) ? ": " + ErrorText(error)
                                                : " (" + ErrorText(error) + ")";
    return FailLogged(message + (reason.empty() ? why : ": " + reason) + "; nothing was printed" +
                      LostWaitingPictures());
}

// A failure that is no call's (its message says why).
int PrintRun::AbandonFor(const std::string& message) {
    AbortDoc(dc.get());
    if (lineOpen) EndLine("failed");
    return FailLogged(message + "; nothing was printed" + LostWaitingPictures());
}

Stop PrintRun::PrintPages() {
    SetStretchBltMode(dc.get(), HALFTONE);
    for (int page = 1; page <= pages; ++page)
        if (Stop stop = PrintPage(page)) return stop;
    {
        Progress finishing(c);
        finishing.Show("finishing the job ...");
        // The driver ends a job it failed as a cancelled one: a job that nobody had cancelled
        // (neither in the spooler nor with Ctrl-C) and still ends so failed in the driver. (A
        // cancel that comes while the driver ends the job is not told apart from that.)
        const bool wanted = JobStillWanted(watch.get(), static_cast<DWORD>(job)) && !interrupt.Interrupted();
        const bool ended = EndDoc(dc.get()) > 0;
        finishing.Clear();
        if (!ended) {
            driverFailed = wanted && GetLastError() == ERROR_PRINT_CANCELLED && !interrupt.Interrupted();
            return Abandon("the document could not be finished");
        }
    }
    interrupt.SetDelivered();
    return {};
}

Stop PrintRun::PrintPage(int page) {
    const size_t i = static_cast<size_t>(page - 1);
    std::string label = "page " + std::to_string(page) + "/" + std::to_string(pages) + ": " + shown[i];
    if (page > 1 && !Orient(sizes[i])) return Abandon(label + ": the page could not be turned");
    line = label + (pageW > pageH ? " (landscape)" : " (portrait)") + " ...";
    c.out << line << std::flush;
    lineOpen = true;
    if (StartPage(dc.get()) <= 0) return Abandon(label + ": the page could not start");
    ShowStep("reading the picture");
    {
        // The first page's picture was decoded before the document started; the others are
        // decoded now. GDI copies the bits, so the picture goes right after.
        const RECT place = PlaceOf(i);
        pictures::Picture picture = std::exchange(first, {});
        std::string error;
        if (page > 1 && !Decode(i, picture, error)) return AbandonFor(label + ": " + error);
        ShowStep("drawing");
        LONG w = static_cast<LONG>(picture.width()), h = static_cast<LONG>(picture.height());
        INT lines = StretchDIBits(dc.get(), place.left, place.top, place.right - place.left, place.bottom - place.top,
                                  0, 0, w, h, picture.bits.data(), reinterpret_cast<const BITMAPINFO*>(&picture.header),
                                  DIB_RGB_COLORS, SRCCOPY);
        if (lines <= 0) return Abandon(label + ": the picture could not be drawn");
    }
    ReturnFreedMemory();
    ShowStep("sending");
    if (EndPage(dc.get()) <= 0) return Abandon(label + ": the page could not be sent");
    ReturnFreedMemory();
    // A job cancelled in the spooler stops here rather than drawing the pages left.
    if (!JobStillWanted(watch.get(), static_cast<DWORD>(job))) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return Abandon(label);
    }
    // A split-screen picture is placed on its sheet; whether the sheet went out is told at the end.
    EndLine(splitJob ? "placed" : "sent");
    if (hooks.pageSent) hooks.pageSent(static_cast<DWORD>(job), page);
    return {};
}

int PrintRun::DeliverAndReport() {
    // A split-screen job whose pictures all wait for their sheet holds no sheet: nothing went to
    // the printer, and nothing is to be waited for.
    const WaitingSheet sheetAfter = ReadWaitingSheet(raw);
    const bool sendsNothing = sheetAfter.waits && sheetAfter.sheetsSent <= sheetBefore.sheetsSent;
    // Pictures that joined a sheet waiting from an earlier print go on its paper and its split,
    // and the sheet prints the copies of the print that sends it.
    if (sheetBefore.waits) {
        const std::string paper = WaitingSheetPaper(raw, sheetBefore);
        JoiningPrint joining;
        joining.pictures = static_cast<size_t>(pages);
        if (!choices.paper.empty() && !paper.empty() &&
            !SameName(platform::ToUtf16(paper), platform::ToUtf16(choices.paper)))
            joining.paper = choices.paper;
        if (choices.split != 0 && static_cast<DWORD>(choices.split) != sheetBefore.perSheet)
            joining.split = choices.split;
        joining.copies = choices.copies;
        joining.sendsSheet = !sendsNothing;
        if (joining.sendsSheet) joining.sheetCopies = JobCopies(raw, printer16, dm);
        if (joining.sendsSheet && sheetAfter.waits) joining.waitingAfter = sheetAfter.pictures;
        c.out << JoinedSheetWords(sheetBefore, paper, PlacedJobs(c.machine, printerName), joining);
    }
    if (sendsNothing) {
        // The spooler keeps no job for these pictures: a cancel of its number is told where they are.
        RememberPlacedJob(c.machine, printerName, static_cast<DWORD>(job));
        c.out << "nothing sent to the printer \"" << printerName << "\" yet (job " << job << "): "
              << WaitingSheetWords(sheetAfter) << "\n";
        return kOk;
    }
    // The pictures that waited went out on the sheet this job sent; the job's own that wait now
    // are on the next.
    if (sheetBefore.waits) ForgetPlacedJobs(c.machine, printerName);
    if (sheetAfter.waits) RememberPlacedJob(c.machine, printerName, static_cast<DWORD>(job), true);
    if (watcher) {
        c.out << "sent to the printer \"" << printerName << "\" (job " << job << ", " << PageCount(pages)
              << "); watching it until the job is done" << std::endl;
        switch (watcher->Run(static_cast<DWORD>(job))) {
        case PrintWatch::Outcome::Finished: break;
        case PrintWatch::Outcome::Interrupted: return CancelInterrupted();
        case PrintWatch::Outcome::Cancelled: return Fail(c, "the job was cancelled" + LostWaitingPictures());
        case PrintWatch::Outcome::CancelledElsewhere:
            return Fail(c, "the job was cancelled, not by this watch" + LostWaitingPictures());
        case PrintWatch::Outcome::CancelAsked:
            return Fail(c, "the job is not cancelled yet: its cancel waits for the printer to answer");
        case PrintWatch::Outcome::NotCancelled: return Fail(c, "the job could not be cancelled");
        }
        c.out << "the job is done" << std::endl;
    }
    // Printed only once the printer has taken the job; else where it waits, and why.
    int code = kOk;
    const std::string outcome =
        Delivery(c, printerName, static_cast<DWORD>(job), pages, code, &interrupt.Flag(), splitJob ? perSheet : 0);
    if (code == kInterrupted) return CancelInterrupted();
    if (code != kOk) return Fail(c, outcome);
    c.out << outcome << "\n";
    if (sheetAfter.waits) c.out << WaitingSheetWords(sheetAfter) << "\n";
    return kOk;
}

int PrintRun::CancelInterrupted() {
    const std::string cancelLine = "\"printhost cancel '" + printerName + "-" + std::to_string(job) + "'\"";
    const JobCancel cancel = CancelOneJob(raw, printerName, static_cast<DWORD>(job));
    switch (cancel.result) {
    case JobCancel::Result::Cancelled:
        return Fail(c, "interrupted: the job is cancelled; " + cancel.PrintedWords() + LostWaitingPictures());
    case JobCancel::Result::Asked:
        return Fail(c, "interrupted: the cancel is asked, but the printer has the job and does not answer now (" +
                           cancel.why + "); " + UnansweredCancelWords());
    case JobCancel::Result::Failed:
        return Fail(c, "interrupted: the job could not be cancelled: " + cancel.why + "; " + cancelLine +
                           " removes it");
    case JobCancel::Result::Printed:
    case JobCancel::Result::Gone: break;
    }
    // Done before the cancel came: what became of it.
    int code = kOk;
    const std::string outcome = Delivery(c, printerName, static_cast<DWORD>(job), pages, code);
    if (code != kOk) return Fail(c, outcome);
    c.out << outcome << "\n";
    return kOk;
}

}  // namespace

namespace {

int RunPrint(Context& c, const PrintRequest& request, const PrintHooks& hooks) {
    PrintRun run(c, request, hooks);
    if (Stop stop = run.TakePictures()) return *stop;
    if (Stop stop = run.ChooseThePrinter()) return *stop;
    if (Stop stop = run.CheckPictures()) return *stop;
    if (Stop stop = run.StopWhenInterrupted()) return *stop;
    if (Stop stop = run.MakeDevmode()) return *stop;
    if (Stop stop = run.StartWatching()) return *stop;
    if (Stop stop = run.StopWhenInterrupted()) return *stop;
    if (Stop stop = run.OpenDeviceContext()) return *stop;
    if (Stop stop = run.DecodeFirstPicture()) return *stop;
    if (Stop stop = run.StopWhenInterrupted()) return *stop;
    if (Stop stop = run.StartDocument()) return *stop;
    if (Stop stop = run.PrintPages()) return *stop;
    return run.DeliverAndReport();
}

}  // namespace

int Print(Context& c, const PrintRequest& request, const PrintHooks& hooks) {
    // A program of the package that the job needed and that could not start (the preview
    // program of print adjust, the status monitor) fails the print, whatever became of the job.
    const uint64_t mark = platform::ProgramsNotStartedMark();
    const int code = RunPrint(c, request, hooks);
    if (TellProgramsNotStarted(c.err, kPrintName, mark) && code == kOk) return kFailed;
    return code;
}

void RegisterPrintCommand(CLI::App& app, Program& program, const PrintHooks& hooks) {
    auto* command = app.add_subcommand(kPrintName, "print JPEG, PNG and BMP pictures, one page each");
    command->footer(
        "Checks every picture first, then prints each on its own page, as large as the printable\n"
        "page allows with its shape kept, centred. FILE - reads the picture from standard input.\n"
        "Without --orientation each page turns to the shape of its picture. A bad picture,\n"
        "printer or paper stops before anything is printed; a failed or cancelled job is\n"
        "aborted, never left half done. The job goes to the printer's port: \"printed\" is said\n"
        "once the printer has taken it and put its sheets out, else where it waits and why (the\n"
        "printer is off, a paper jam ...; \"printhost jobs\" lists it, \"printhost cancel\" takes\n"
        "it back). The driver's messages go to log/driver.log in the machine folder.");
    auto request = std::make_shared<PrintRequest>();
    auto orientation = std::make_shared<std::string>("auto");
    command->add_option("--printer", request->printer, "the printer (default: the default printer)")
        ->type_name("NAME");
    command->add_option("--copies", request->copies,
                        "copies of each page, as many as the printer's Copies setting takes")
        ->type_name("N");
    command->add_option("--paper", request->choices.paper,
                        "one of the printer's papers, by its name (4x6, 5x7 ...; an unknown name lists them)")
        ->type_name("NAME");
    command->add_option("--orientation", *orientation, "auto (each page as its picture fits), portrait or landscape")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "portrait", "landscape"}));
    command->add_option("--split", request->choices.split,
                        "split screen: 2 or 4 pictures per sheet; a sheet that is not full waits for the pictures "
                        "of later split-screen prints, unless --print-now; a picture that joins a waiting sheet "
                        "takes its paper and split, and the sheet prints the copies of the print that sends it")
        ->type_name("N")
        ->check(CLI::IsMember({2, 4}));
    command->add_flag("--print-now", request->choices.printNow, "split screen: send the last sheet at the job's end");
    command->add_flag("--print-adjust", request->choices.printAdjust,
                      "print the part of the page that the preview program answers (see preview-answer)");
    command->add_option("--chart", request->choices.chartGrid, "print a grey-balance adjustment chart of N x N copies")
        ->type_name("N")
        ->check(CLI::Range(1, 64));
    command->add_option("--chart-step", request->choices.chartStep, "the chart's grey-balance step")
        ->type_name("N")
        ->check(CLI::Range(1, 50));
    command->add_flag("--chart-preview", request->choices.chartPreview,
                      "the chart repeats the part of the page that the preview program answers");
    command->add_flag("--watch", request->watch,
                      "watch the job to its end: the printer's state as it changes, and Retry or Cancel asked "
                      "on an error (the end of standard input answers Cancel)");
    command->add_option("FILE", request->files, "the pictures (JPEG, PNG or BMP; - for standard input)")
        ->type_name("")
        ->required();
    program.Bind(command, Needs::Machine, [request, orientation, hooks](Context& c) {
        request->choices.orientation = *orientation == "portrait"    ? DMORIENT_PORTRAIT
                                       : *orientation == "landscape" ? DMORIENT_LANDSCAPE
                                                                     : 0;
        return Print(c, *request, hooks);
    });
}

void RegisterPrintCommand(CLI::App& app, Program& program) { RegisterPrintCommand(app, program, PrintHooks{}); }

}  // namespace printhost
