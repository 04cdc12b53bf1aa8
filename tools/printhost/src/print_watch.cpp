#include "print_watch.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/printer_access.h"
#include "common/status_link.h"
#include "platform/text.h"
#include "printhost.h"

namespace printhost {
namespace {

constexpr DWORD kFirstError = 256;
constexpr DWORD kShortestPoll = 100, kLongestPoll = 5000;
constexpr DWORD kCancelSettleMs = 500;  // as the monitor lets the cancel reach the spooler
constexpr DWORD kCancelTakesMs = 3000;  // for the printer to let a cancelled job go

// The printer's state below the error codes, in words.
const char* ReadyText(DWORD status) {
    switch (status) {
    case 0: return "ready";
    case 1: return "printing";
    default: return "busy";
    }
}

// Whether the printer's status block tells of a page the graphics library refused.
bool RefusalBitsSet(HANDLE printer) {
    WCHAR mutex[STATUS_NAME_CHARS] = {}, memory[STATUS_NAME_CHARS] = {};
    if (!GetStatusMonitorNames(printer, mutex, memory, nullptr) || !memory[0]) return false;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, memory);
    if (!mapping) return false;
    bool set = false;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, STATUS_BLOCK_SIZE)) {
        set = (ReadStatusFlags(static_cast<const StatusMonitorBlock*>(view)) & (SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED)) != 0;
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return set;
}

template <class Fn>
bool Bind(HMODULE library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(GetProcAddress(library, name));
    return fn != nullptr;
}

}  // namespace

PrintWatch::~PrintWatch() {
    if (handle_ && close_) close_(handle_);
    if (library_) FreeLibrary(library_);
}

bool PrintWatch::Open(HANDLE printer, const std::u16string& printerName, std::string& error) {
    WCHAR path[MAX_PATH] = {};
    const std::u16string file = platform::ToUtf16(std::string(PRINTHOST_MODEL_CODE) + "psm.dll");
    if (!PathInDriverDirectory(printer, printerName.c_str(), path, MAX_PATH, file.c_str())) {
        error = "the printer's driver folder cannot be read";
        return false;
    }
    library_ = LoadLibraryW(path);
    if (!library_) {
        error = "the status manager " + platform::ToUtf8(std::u16string(path)) + " does not load";
        return false;
    }
    PSM_OpenPrinterStatusManagerFn open = nullptr;
    if (!Bind(library_, "PSM_OpenPrinterStatusManager", open) || !Bind(library_, "PSM_ClosePrinterStatusManager", close_) ||
        !Bind(library_, "PSM_GetPrinterStatus", status_) || !Bind(library_, "PSM_GetPollingInterval", interval_) ||
        !Bind(library_, "PSM_IsExistJob", exists_) || !Bind(library_, "PSM_CancelJob", cancel_) ||
        !Bind(library_, "PSM_SetShowMessage", showMessage_) || !Bind(library_, "PSM_GetErrorMessage", message_) ||
        !Bind(library_, "PSM_CanRetryPrinting", canRetry_) || !Bind(library_, "PSM_CanDisplayErrorMsg", canDisplay_)) {
        error = "the status manager lacks an export it must have";
        return false;
    }
    handle_ = open(printerName.c_str());
    if (!handle_) {
        error = "the printer's status cannot be watched (no printer peer serves it, or a status monitor already "
                "watches it)";
        return false;
    }
    printer_ = printer;
    printerName_ = platform::ToUtf8(printerName);
    port_ = ReadPortPrinter(printerName_);
    // A page refused before this job started (a media mismatch, a refused chart) is an earlier
    // job's: acknowledged now, as the monitor's Cancel would have, so that it is not told of
    // this one.
    if (RefusalBitsSet(printer)) cancel_(handle_);
    return true;
}

bool PrintWatch::PrinterRuns() {
    if (!port_.known) return true;
    RefreshPortPrinter(port_);
    return port_.on;
}

bool PrintWatch::JobGone(DWORD job) {
    DWORD needed = 0;
    if (GetJobW(printer_, job, 1, nullptr, 0, &needed) || GetLastError() != ERROR_INVALID_PARAMETER) return false;
    if (!port_.known) return true;
    char name[32];
    std::snprintf(name, sizeof name, "%06lu.prn", static_cast<unsigned long>(job));
    std::error_code ec;
    return !std::filesystem::exists(port_.portFolder / name, ec) && !ec;
}

PrintWatch::Outcome PrintWatch::CancelFailed(DWORD job) {
    const bool runs = PrinterRuns();
    out_ << "  the job is not cancelled: "
         << (runs ? "the printer did not let it go" : "the printer is not answering, so it cannot take the Cancel")
         << "; \"printhost cancel '" << printerName_ << "-" << job << "'\" removes it" << std::endl;
    return Outcome::NotCancelled;
}

std::string PrintWatch::Text(DWORD status) {
    LPCWSTR text = message_(handle_, status);
    std::string s = text ? platform::ToUtf8(std::u16string(text)) : std::string();
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

bool PrintWatch::Cancel(DWORD job) {
    out_ << "  cancelling the job" << std::endl;
    cancel_(handle_);
    Sleep(kCancelSettleMs);
    // The cancel has taken effect only when the job is gone (from the device, the queue and
    // the port); a little while is given for the printer to let it go.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelTakesMs);
    for (;;) {
        if (JobGone(job)) {
            out_ << "  the job is cancelled" << std::endl;
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        Sleep(kShortestPoll);
    }
}

template <class Changed>
PrintWatch::Answer PrintWatch::Ask(const std::string& question, const std::string& retryWord, Changed changed) {
    out_ << question << std::flush;
    // Nobody is left to answer (a script, CI): as closing the message window, that is Cancel.
    auto ended = [&] {
        answersEnded_ = true;
        out_ << "\n  no answer: standard input has ended, so the answer is Cancel" << std::endl;
        return Answer::Cancel;
    };
    if (answersEnded_) return ended();
    std::string line;
    for (;;) {
        const DWORD wait = std::clamp(interval_(handle_), kShortestPoll, kLongestPoll);
        pollfd in{answers_, POLLIN, 0};
        const bool ready = ::poll(&in, 1, static_cast<int>(wait)) > 0;
        if (ready) {
            char ch = 0;
            ssize_t n = ::read(answers_, &ch, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 && line.empty()) return ended();
            if (n <= 0) {
                answersEnded_ = true;  // the last answer has no line end
                ch = '\n';
            }
            if (ch != '\n') {
                line += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                continue;
            } else {
                line.erase(0, line.find_first_not_of(" \t\r"));
                line.erase(line.find_last_not_of(" \t\r") + 1);
                if (!::isatty(answers_)) out_ << line << "\n";  // a terminal echoes the answer itself
                if (line == retryWord.substr(0, 1) || line == retryWord) return Answer::Retry;
                if (line == "c" || line == "cancel") return Answer::Cancel;
                out_ << "  answer " << retryWord[0] << " (" << static_cast<char>(std::toupper(retryWord[0]))
                     << retryWord.substr(1) << ") or c (Cancel): " << std::flush;
                line.clear();
                continue;
            }
        }
        // As the monitor's message closes itself: the fault went, printing goes on.
        if (changed()) return Answer::StatusChanged;
    }
}

PrintWatch::Outcome PrintWatch::Run(DWORD job) {
    DWORD shown = 0xFFFFFFFF;
    DWORD answeredRetry = 0;  // the error the user chose to retry: not asked again while it stays
    bool absent = false;      // the printer's process is gone: told and asked once until it returns
    auto poll = [&] { Sleep(std::clamp(interval_(handle_), kShortestPoll, kLongestPoll)); };
    for (;;) {
        // A printer switched off or killed answers nothing: the state it left says nothing.
        if (!PrinterRuns()) {
            if (!absent) {
                absent = true;
                out_ << "printer: not answering: its process is gone (\"printhost peer start\" switches it on again)"
                     << std::endl;
                const Answer answer =
                    Ask("  Wait or Cancel? [w/c] ", "wait", [&] { return PrinterRuns() || !exists_(handle_); });
                if (answer == Answer::Cancel) return Cancel(job) ? Outcome::Cancelled : CancelFailed(job);
                if (answer == Answer::Retry) out_ << "  waiting for the printer to return" << std::endl;
            }
            if (!exists_(handle_)) break;
            poll();
            continue;
        }
        if (absent) {
            absent = false;
            shown = 0xFFFFFFFF;
            out_ << "printer: answering again" << std::endl;
        }
        const DWORD status = status_(handle_);
        if (status != shown) {
            if (status < kFirstError) out_ << "printer: " << ReadyText(status) << "\n" << std::flush;
            shown = status;
        }
        if (status != answeredRetry) answeredRetry = 0;
        if (status >= kFirstError && status != answeredRetry) {
            const std::string text = Text(status);
            showMessage_(handle_, TRUE);
            if (canRetry_(handle_, status)) {
                Answer answer = Answer::Retry;
                if (canDisplay_(handle_, status))
                    answer = Ask("printer: " + text + "\n  Retry or Cancel? [r/c] ", "retry",
                                 [&] { return status_(handle_) != status; });
                showMessage_(handle_, FALSE);
                if (answer == Answer::Cancel) return Cancel(job) ? Outcome::Cancelled : CancelFailed(job);
                if (answer == Answer::Retry) {
                    out_ << "  waiting for the printer to go on" << std::endl;
                    answeredRetry = status;
                } else {
                    out_ << "  the printer goes on" << std::endl;
                }
            } else {
                if (canDisplay_(handle_, status)) out_ << "printer: " << text << std::endl;
                showMessage_(handle_, FALSE);
                return Cancel(job) ? Outcome::Cancelled : CancelFailed(job);
            }
        }
        if (!exists_(handle_)) break;
        poll();
    }
    return Outcome::Finished;
}

}  // namespace printhost
