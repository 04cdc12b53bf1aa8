// Where the driver's messages go. The driver libraries write their warnings to standard
// error; as in a spooler, they belong in a log of the machine, not on the user's terminal.
// printhost keeps its own messages to the user on the terminal through TerminalStream, a
// stream on a copy of the original standard error, and sends the process's standard error
// to the machine's driver log while driver work runs (DriverLog).
#pragma once

#include <filesystem>
#include <ostream>
#include <streambuf>

namespace printhost {

// The machine's driver log: log/driver.log in the machine folder.
std::filesystem::path DriverLogFile(const std::filesystem::path& machine);

// An output stream on a copy of standard error taken when it is made.
class TerminalStream : public std::ostream {
public:
    TerminalStream();
    ~TerminalStream() override;
    TerminalStream(const TerminalStream&) = delete;
    TerminalStream& operator=(const TerminalStream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd) : fd_(fd) {}
        int fd() const { return fd_; }

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* data, std::streamsize size) override;

    private:
        int fd_;
    };
    Buffer buffer_;
};

// While alive, the process's standard error is appended to the machine's driver log (a
// header line names the command). When the log cannot be opened standard error is left
// where it is.
class DriverLog {
public:
    DriverLog(const std::filesystem::path& machine, const std::string& what);
    ~DriverLog();
    DriverLog(const DriverLog&) = delete;
    DriverLog& operator=(const DriverLog&) = delete;

    const std::filesystem::path& file() const { return file_; }
    bool active() const { return saved_ >= 0; }

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

}  // namespace printhost
