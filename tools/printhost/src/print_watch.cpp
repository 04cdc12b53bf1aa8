#include "print_watch.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/printer_access.h"
#include "platform/text.h"
#include "printhost.h"

namespace printhost {
namespace {

constexpr DWORD kFirstError = 256;
constexpr DWORD kShortestPoll = 100, kLongestPoll = 5000;
constexpr DWORD kCancelSettleMs = 500;  // as the monitor lets the cancel reach the spooler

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
        error = "the printer's status cannot be watched (no printer peer serves it, or a status monitor already "
                "watches it)";
        return false;
    }
    return true;
}

std::string PrintWatch::Text(DWORD status) {
    LPCWSTR text = message_(handle_, status);
    std::string s = text ? platform::ToUtf8(std::u16string(text)) : std::string();
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

void PrintWatch::Cancel() {
    cancel_(handle_);
    cancelled_ = true;
    Sleep(kCancelSettleMs);
}

PrintWatch::Answer PrintWatch::Ask(DWORD status, const std::string& text) {
    out_ << "printer: " << text << "\n  Retry or Cancel? [r/c] " << std::flush;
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
                if (line == "r" || line == "retry") return Answer::Retry;
                if (line == "c" || line == "cancel") return Answer::Cancel;
                out_ << "  answer r (Retry) or c (Cancel): " << std::flush;
                line.clear();
                continue;
            }
        }
        // As the monitor's message closes itself: the fault went, printing goes on.
        if (status_(handle_) != status) return Answer::StatusChanged;
    }
}

PrintWatch::Outcome PrintWatch::Run() {
    DWORD shown = 0xFFFFFFFF;
    DWORD answeredRetry = 0;  // the error the user chose to retry: not asked again while it stays
    int skip = 0;
    for (;;) {
        const DWORD status = status_(handle_);
        if (status != shown) {
            if (status < kFirstError) out_ << "printer: " << ReadyText(status) << "\n" << std::flush;
            shown = status;
        }
        if (status != answeredRetry) answeredRetry = 0;
        if (skip > 0) {
            --skip;
        } else if (status >= kFirstError && status != answeredRetry) {
            const std::string text = Text(status);
            showMessage_(handle_, TRUE);
            if (canRetry_(handle_, status)) {
                Answer answer = Answer::Retry;
                if (canDisplay_(handle_, status)) answer = Ask(status, text);
                showMessage_(handle_, FALSE);
                if (answer == Answer::Cancel) {
                    out_ << "  cancelling the job" << std::endl;
                    Cancel();
                    skip = 2;
                } else if (answer == Answer::Retry) {
                    out_ << "  waiting for the printer to go on" << std::endl;
                    answeredRetry = status;
                } else {
                    out_ << "  the printer goes on" << std::endl;
                }
            } else {
                if (canDisplay_(handle_, status)) out_ << "printer: " << text << "\n  the job is cancelled" << std::endl;
                showMessage_(handle_, FALSE);
                Cancel();
                skip = 2;
            }
        }
        if (!exists_(handle_)) break;
        Sleep(std::clamp(interval_(handle_), kShortestPoll, kLongestPoll));
    }
    return cancelled_ ? Outcome::Cancelled : Outcome::Finished;
}

}  // namespace printhost
