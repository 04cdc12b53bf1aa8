// Where the spooler keeps the files of its jobs (also its server's DefaultSpoolDirectory).
#pragma once

namespace platform::spool {

inline constexpr const char* kSpoolFolder = "C:\\Windows\\System32\\spool\\PRINTERS";

}  // namespace platform::spool
