// Jobs delivered to a printer's port and not yet done by the device behind it.
#include "platform/port_jobs.h"

#include <filesystem>

#include "platform/machine.h"
#include "spool_internal.h"

namespace fs = std::filesystem;

namespace platform::spool {

// True only for a drive-letter path: at least three characters, a letter A–Z or a–z, then ':' and
// a backslash or slash. "C:\out" and "d:/x" pass; "LPT1:" fails because its second character is
// 'P'.
bool IsPathPort(const std::string& port) {
    return port.size() >= 3 && port[1] == ':' && (port[2] == '\\' || port[2] == '/') &&
           ((port[0] >= 'A' && port[0] <= 'Z') || (port[0] >= 'a' && port[0] <= 'z'));
}

// The folder comes from the ports row; with no row or an empty folder it falls back to
// C:\Ports\<port>\. A trailing backslash is added when missing, so "D:\jobs" becomes "D:\jobs\"
// and callers can append file names directly.
std::string PortJobFolder(Session& s, const std::string& port) {
    auto row = s.QueryOne("SELECT folder FROM ports WHERE name = ?", {port});
    std::string folder = row ? AsText((*row)[0]) : std::string();
    if (folder.empty()) folder = "C:\\Ports\\" + port + "\\";
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

std::optional<DWORD> JobsAtPort(HANDLE printer) {
    auto handle = HandleOf(printer);
    if (!handle) return std::nullopt;
    return Guarded(
        [&]() -> std::optional<DWORD> {
            std::optional<PrinterRow> row = PrinterOf(*handle);
            if (!row) return std::nullopt;
            // Ports with no name and drive-path ports have no job folder to scan, so they report
            // zero jobs rather than an error.
            if (row->port.empty() || IsPathPort(row->port)) return DWORD{0};
            std::string folder;
            store::Read([&](Session& s) { folder = PortJobFolder(s, row->port); });
            fs::path host;
            // A folder that cannot be mapped to a host path also counts as zero.
            if (!MapPath(std::string_view(folder), host)) return DWORD{0};
            // The spooler's delivered jobs: "<job id>.prn"; a ".partial" copy is not there yet.
            DWORD count = 0;
            std::error_code ec;
            // An iterator error ends the loop, keeping the count reached so far. typeEc is
            // separate so that an entry whose type cannot be read is skipped without stopping the
            // scan.
            for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code typeEc;
                if (it->path().extension() == ".prn" && it->is_regular_file(typeEc)) ++count;
            }
            return count;
        },
        std::optional<DWORD>{});
}

}  // namespace platform::spool
