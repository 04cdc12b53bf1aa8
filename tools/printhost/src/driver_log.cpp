/*
 * Sends standard error to the machine's driver log while a DriverLog lives, and keeps a terminal
 * stream that writes past that redirection. TerminalStream duplicates descriptor 2 when it is
 * made, onto a private close-on-exec descriptor numbered 3 or above, so its writes still reach the
 * original standard error after a DriverLog has pointed descriptor 2 at the log file. DriverLog
 * saves its own copy of descriptor 2, puts the log in its place and writes a header, and its
 * destructor puts the saved copy back. The terminal stream must therefore be made before any
 * DriverLog.
 */
#include "driver_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace fs = std::filesystem;

namespace printhost {
namespace {

// Loops until every byte is out, since write may take only part of the data; an interrupted call
// is retried, and an error or a zero-byte write gives false.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

fs::path DriverLogFile(const fs::path& machine) { return machine / "log" / "driver.log"; }

// When the duplicate cannot be made the descriptor is negative and badbit is set, so output to the
// stream is dropped.
TerminalStream::TerminalStream() : std::ostream(nullptr), buffer_(::fcntl(2, F_DUPFD_CLOEXEC, 3)) {
    rdbuf(&buffer_);
    if (buffer_.fd() < 0) setstate(std::ios::badbit);
}

TerminalStream::~TerminalStream() {
    if (buffer_.fd() >= 0) ::close(buffer_.fd());
}

TerminalStream::Buffer::int_type TerminalStream::Buffer::overflow(int_type ch) {
    // An end-of-file character is a flush request, not data, so it succeeds without writing.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    return WriteAll(fd_, &c, 1) ? ch : traits_type::eof();
}

std::streamsize TerminalStream::Buffer::xsputn(const char* data, std::streamsize size) {
    // All or nothing: a failed write reports zero characters, even when part of the data went out.
    return WriteAll(fd_, data, static_cast<size_t>(size)) ? size : 0;
}

DriverLog::DriverLog(const fs::path& machine, const std::string& what) : file_(DriverLogFile(machine)) {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // C stdio text still buffered for standard error is flushed first, so it reaches the terminal
    // and not the log.
    std::fflush(stderr);
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    // On any failure descriptor 2 is left as it was and saved_ stays -1, so active() is false and
    // the destructor does nothing.
    if (saved_ < 0 || ::dup2(fd, 2) < 0) {
        if (saved_ >= 0) ::close(saved_);
        saved_ = -1;
        ::close(fd);
        return;
    }
    ::close(fd);
    // When gmtime_r fails the stamp stays empty and the header still names the pid and the
    // command.
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
    std::string header = "== " + std::string(stamp) + " pid " + std::to_string(::getpid()) + ": " + what + "\n";
    WriteAll(2, header.data(), header.size());
}

DriverLog::~DriverLog() {
    if (saved_ < 0) return;
    // Buffered stdio output is flushed into the log before descriptor 2 is pointed back at the
    // saved copy.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

}  // namespace printhost
