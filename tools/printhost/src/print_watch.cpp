#include "print_watch.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/printer_access.h"
#include "common/status_link.h"
#include "platform/text.h"
#include "printhost.h"

namespace printhost {
namespace {

constexpr DWORD kFirstError = 256;
constexpr DWORD kShortestPoll = 100, kLongestPoll = 5000;

// The printer's state below the error codes, in words.
const char* ReadyText(DWORD status) {
    switch (status) {
    case 0: return "ready";
    case 1: return "printing";
    default: return "busy";
    }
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
        // A status monitor of earlier jobs holds the printer's manager: this job is followed
        // through the information handle, which reads all the same.
        PSM_OpenPrinterStatusInformationFn information = nullptr;
        if (Bind(library_, "PSM_OpenPrinterStatusInformation", information))
            handle_ = information(printerName.c_str());
    }
    if (!handle_) {
        error = "the printer's status cannot be watched (no printer peer serves it)";
        return false;
    }
    printer_ = printer;
    printerName_ = platform::ToUtf8(printerName);
    port_ = ReadPortPrinter(printerName_);
    // A page refused before this job started (a media mismatch, a refused chart) is an earlier
    // job's: acknowledged now, as the monitor's Cancel would have, so that it is not told of
    // this one.
    AcknowledgeRefusedPage(printer);
    return true;
}

bool PrintWatch::Interrupted() const { return interrupted_ && interrupted_->load(); }

bool PrintWatch::PrinterRuns() {
    if (!port_.known) return true;
    RefreshPortPrinter(port_);
    return port_.on;
}

bool PrintWatch::JobGone(DWORD job) {
    DWORD needed = 0;
    if (GetJobW(printer_, job, 1, nullptr, 0, &needed) || GetLastError() != ERROR_INVALID_PARAMETER) return false;
    if (!port_.known) return true;
    std::error_code ec;
    return !std::filesystem::exists(port_.portFolder / PortFileName(job), ec) && !ec;
}

PrintWatch::Outcome PrintWatch::CancelFailed(DWORD job, const std::string& why) {
    out_ << "  the job is not cancelled: " << why << "; \"printhost cancel '" << printerName_ << "-" << job
         << "'\" removes it" << std::endl;
    return Outcome::NotCancelled;
}

std::string PrintWatch::Text(DWORD status) {
    LPCWSTR text = message_(handle_, status);
    std::string s = text ? platform::ToUtf8(std::u16string(text)) : std::string();
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

PrintWatch::Outcome PrintWatch::Ended(DWORD job) {
    if (!port_.known) return Outcome::Finished;
    RefreshPortPrinter(port_);
    const std::optional<std::string> how = AwaitPortJobEnd(port_, PortFileName(job));
    if (how && (*how == "printed" || how->rfind("rejected", 0) == 0)) return Outcome::Finished;
    // Gone from the queue and the port otherwise: cancelled in the queue, at the port or on
    // the device, by another than this watch.
    const JobSheets sheets = PrintedSheets(port_, job, how.has_value());
    if (sheets.total) sheetsInJob_ = sheets.total;
    out_ << "  the job was cancelled, not by this watch (" << PrintedSheetsWords(sheets.printed, sheetsInJob_) << ")"
         << std::endl;
    return Outcome::CancelledElsewhere;
}

PrintWatch::Outcome PrintWatch::Cancel(DWORD job) {
    out_ << "  cancelling the job" << std::endl;
    // A page of this job that the graphics library refused is acknowledged, as the monitor's
    // Cancel does: the job ended with the refusal.
    AcknowledgeRefusedPage(printer_);
    const JobCancel cancel = CancelOneJob(printer_, printerName_, job);
    switch (cancel.result) {
    case JobCancel::Result::Cancelled:
        out_ << "  the job is cancelled" << (cancel.printedSheets ? " (" + cancel.PrintedWords() + ")" : std::string())
             << std::endl;
        return Outcome::Cancelled;
    case JobCancel::Result::Printed:
    case JobCancel::Result::Gone:
        // It left the printer before the Cancel reached it.
        out_ << "  the job had left the printer before the cancel reached it" << std::endl;
        return Ended(job);
    case JobCancel::Result::Asked:
        out_ << "  the cancel is asked: the printer has the job and does not answer now (" << cancel.why << "); "
             << UnansweredCancelWords() << std::endl;
        return Outcome::CancelAsked;
    case JobCancel::Result::Failed: break;
    }
    return CancelFailed(job, cancel.why);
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
        if (Interrupted()) {
            out_ << std::endl;
            return Answer::Interrupted;
        }
        const DWORD wait = std::clamp(interval_(handle_), kShortestPoll, kLongestPoll);
        pollfd in{answers_, POLLIN, 0};
        const bool ready = ::poll(&in, 1, static_cast<int>(wait)) > 0;
        if (ready) {
            char ch = 0;
            ssize_t n = ::read(answers_, &ch, 1);
            if (n < 0 && errno == EINTR) continue;
            // The end of input answers Cancel, unless nothing is left to answer.
            if (n <= 0 && line.empty()) return changed() ? Answer::StatusChanged : ended();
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
    // The fault last answered with Retry or Wait (its code and the job that held the printer):
    // asked again when it stays for kAskAgainPolls polls, so that the watch never waits
    // unasked on a fault that does not go.
    constexpr int kAskAgainPolls = 2;
    struct Fault {
        DWORD status = 0;
        std::string holder;  // the job file the printer holds, when another job's
        bool operator==(const Fault&) const = default;
    };
    std::optional<Fault> answered;
    int pollsSinceAnswer = 0;
    std::string shown;        // the last state line said
    bool absent = false;      // the printer's process is gone: told and asked once until it returns
    const std::string ours = PortFileName(job);
    // A fault that holds the printer on another job's sheet is that job's: this one waits for
    // its turn.
    auto faultOf = [&](DWORD status) {
        return Fault{status, status >= kFirstError && !port_.job.empty() && port_.job != ours ? port_.job : ""};
    };
    auto poll = [&] {
        const DWORD wait = std::clamp(interval_(handle_), kShortestPoll, kLongestPoll);
        for (DWORD slept = 0; slept < wait && !Interrupted(); slept += kShortestPoll) Sleep(kShortestPoll);
    };
    for (;;) {
        if (Interrupted()) return Outcome::Interrupted;
        // The watch is over when this job is: printed, or taken away by someone.
        if (JobGone(job)) return Ended(job);
        // A printer switched off or killed answers nothing: the state it left says nothing. As
        // for a fault that stays, Wait is asked again while the printer stays away.
        if (!PrinterRuns()) {
            if (!absent || ++pollsSinceAnswer > kAskAgainPolls) {
                absent = true;
                pollsSinceAnswer = 0;
                out_ << "printer: not answering: its process is gone (\"printhost peer start\" switches it on again)"
                     << std::endl;
                const Answer answer =
                    Ask("  Wait or Cancel? [w/c] ", "wait", [&] { return PrinterRuns() || JobGone(job); });
                if (answer == Answer::Interrupted) return Outcome::Interrupted;
                if (answer == Answer::Cancel) return Cancel(job);
                if (answer == Answer::Retry) out_ << "  waiting for the printer to return" << std::endl;
                // Unanswered, the question ends with what ended it (the printer back, or the
                // job's end), said next on a line of its own.
                if (answer == Answer::StatusChanged) out_ << std::endl;
            }
            poll();
            continue;
        }
        if (absent) {
            absent = false;
            shown.clear();
            answered.reset();
            out_ << "printer: answering again" << std::endl;
        }
        if (const size_t told = SheetsOfJob(port_, job)) sheetsInJob_ = told;
        const DWORD status = status_(handle_);
        const Fault fault = faultOf(status);
        // The job holding the printer, by its number ("" when the fault is this job's own).
        std::string holder;
        if (!fault.holder.empty())
            if (const std::optional<DWORD> id = PortJobId(fault.holder)) holder = std::to_string(*id);
        const std::string heldBy = holder.empty() ? "" : " (the printer is held by job " + holder + ", not this one)";
        if (status < kFirstError) {
            answered.reset();
            if (const std::string line = ReadyText(status); line != shown) {
                out_ << "printer: " << line << "\n" << std::flush;
                shown = line;
            }
        } else {
            if (answered && !(*answered == fault)) answered.reset();
            if (answered && ++pollsSinceAnswer > kAskAgainPolls) answered.reset();
        }
        if (status >= kFirstError && !answered) {
            const std::string text = Text(status);
            shown = text + heldBy;
            showMessage_(handle_, TRUE);
            auto changed = [&] {
                if (JobGone(job)) return true;
                if (status_(handle_) != status) return true;
                // A printer whose process went answers no question about its fault.
                RefreshPortPrinter(port_);
                return !port_.on || !(faultOf(status) == fault);
            };
            Answer answer = Answer::Retry;
            if (!holder.empty()) {
                // Another job's fault: this job can only wait for it, or go.
                answer = Ask("printer: " + text + heldBy + "\n  Wait or Cancel? [w/c] ", "wait", changed);
            } else if (canRetry_(handle_, status)) {
                if (canDisplay_(handle_, status))
                    answer = Ask("printer: " + text + "\n  Retry or Cancel? [r/c] ", "retry", changed);
            } else {
                if (canDisplay_(handle_, status)) out_ << "printer: " << text << std::endl;
                answer = Answer::Cancel;
            }
            showMessage_(handle_, FALSE);
            if (answer == Answer::Interrupted) return Outcome::Interrupted;
            if (answer == Answer::Cancel) return Cancel(job);
            if (answer == Answer::Retry) {
                out_ << (holder.empty() ? std::string("  waiting for the printer to go on")
                                        : "  waiting for job " + holder + " to go on")
                     << std::endl;
                answered = fault;
                pollsSinceAnswer = 0;
            } else {
                // Unanswered, the question's line ends; what ended it is said on the next: the
                // end of the watch, or the printer not answering (both said further on),
                // another fault (or the same one on another job's sheet), asked about next,
                // or the printer going on.
                out_ << std::endl;
                if (!JobGone(job) && PrinterRuns())
                    out_ << (status_(handle_) >= kFirstError ? "  the fault changed" : "  the printer goes on")
                         << std::endl;
            }
        }
        poll();
    }
}

}  // namespace printhost
