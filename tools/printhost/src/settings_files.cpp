// Settings files of options --load/--save, and the preferences lock.
#include "settings_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cstdint>
#include <system_error>
#include <vector>

#include "common/settings_file.h"
#include "platform/machine.h"
#include "platform/testhooks.h"
#include "platform/text.h"
#include "options_sheet.h"
#include "printhost.h"
#include "windows.h"

namespace printhost {
namespace fs = std::filesystem;

namespace {

std::string Lowered(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// A file of this computer inside the machine's drive folders is the machine's file of that
// Windows path only when the path leads back to it: a name holding "\" or a character
// Windows does not take, or one that another spelling of the same letters would be found
// before, is not.
std::u16string SameFileInMachine(const fs::path& host) {
    std::u16string windows = platform::WindowsPathOf(host);
    if (windows.empty()) return {};
    fs::path back;
    if (!platform::MapPath(std::u16string_view(windows), back)) return {};
    return back.lexically_normal() == fs::absolute(host).lexically_normal() ? windows : std::u16string();
}

// Whether the machine's profile reader finds a [VERSION] section in the file at `machinePath`:
// the main page reads a settings file through that reader, so the file is judged by what it
// reads (ANSI, or UTF-8, UTF-16LE or UTF-16BE with their marks) and never by its raw bytes. `bytes`
// is the file's size, which its section names cannot exceed.
bool HasVersionSection(const std::u16string& machinePath, size_t bytes) {
    std::u16string names(bytes + 2, u'\0');
    const DWORD length = GetPrivateProfileSectionNamesW(reinterpret_cast<LPWSTR>(names.data()),
                                                        static_cast<DWORD>(names.size()),
                                                        reinterpret_cast<LPCWSTR>(machinePath.c_str()));
    for (size_t at = 0; at < length;) {
        const size_t end = names.find(u'\0', at);
        if (SameText(names.substr(at, end - at), u"VERSION")) return true;
        at = end + 1;
    }
    return false;
}

// The encoding the readers of settings files take a file in, by its first bytes: a byte-order
// mark, or none for ANSI.
std::string EncodingOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char mark[3] = {};
    in.read(mark, sizeof mark);
    const std::string start(mark, static_cast<size_t>(in.gcount()));
    if (start.rfind("\xEF\xBB\xBF", 0) == 0) return "UTF-8";
    if (start.rfind("\xFF\xFE", 0) == 0) return "UTF-16LE";
    if (start.rfind("\xFE\xFF", 0) == 0) return "UTF-16BE";
    return "ANSI";
}

// Why a file of `size` bytes cannot be a settings file: the main page reads none larger, so
// it is refused before anything reads it whole ("" when it is not too large).
std::string TooLarge(uintmax_t size) {
    if (size <= SETTINGS_FILE_MAX_BYTES) return "";
    return "is too large to be a settings file (" + std::to_string(size) + " bytes; the main page reads at most " +
           std::to_string(SETTINGS_FILE_MAX_BYTES) + ")";
}

// The user's file or the machine's that `host` or `machinePath` names ("" when neither maps).
fs::path FileOf(const fs::path& host, const std::u16string& machinePath) {
    fs::path file = host;
    if (file.empty() && !platform::MapPath(std::u16string_view(machinePath), file)) return {};
    return file;
}

}  // namespace

bool IsWindowsPath(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

SettingsFileCopy::~SettingsFileCopy() {
    std::error_code ec;
    if (!copyFolder_.empty()) fs::remove_all(copyFolder_, ec);
}

bool SettingsFileCopy::Resolve(const std::string& named, std::string& error) {
    if (IsWindowsPath(named)) {
        // The machine's dialogs fold "." and ".." (never past the drive's root): the file is
        // the one they will read or write.
        const std::u16string given = platform::ToUtf16(named);
        std::u16string full(MAX_PATH * 4, u'\0');
        const DWORD length = GetFullPathNameW(reinterpret_cast<LPCWSTR>(given.c_str()),
                                              static_cast<DWORD>(full.size()), reinterpret_cast<LPWSTR>(full.data()),
                                              nullptr);
        if (length == 0 || length >= full.size()) {
            error = "\"" + named + "\" cannot be used as a settings file name";
            return false;
        }
        full.resize(length);
        machinePath_ = full;
        std::u16string slashed = given;
        for (auto& ch : slashed)
            if (ch == u'/') ch = u'\\';
        if (!SameText(full, slashed)) foldedFrom_ = given;
        return true;
    }
    std::error_code ec;
    fs::path host = fs::absolute(named, ec);
    if (ec || host.filename().empty() || host.filename() == "." || host.filename() == "..") {
        error = "\"" + named + "\" names no file";
        return false;
    }
    machinePath_ = SameFileInMachine(host);
    if (!machinePath_.empty()) return true;

    const fs::path hostTemp = MachineTempFolder();
    if (hostTemp.empty()) {
        error = "the machine has no temporary folder to take \"" + named + "\" in";
        return false;
    }
    // A folder a killed command left there is removed by the next.
    std::string pattern = OwnTemporaryPattern(hostTemp, "printhost");
    if (!::mkdtemp(pattern.data())) {
        error = "the machine's temporary folder cannot take a copy of \"" + named + "\": " + std::strerror(errno);
        return false;
    }
    copyFolder_ = pattern;
    platform::testing::KillPoint("settings-copy-made");
    // The main page saves only under the ending .KTF: the copy keeps the user's ending when it
    // is that one, and has another when not, so that the page judges the name as the user's.
    const std::string leaf = host.filename().string();
    const std::string ending = leaf.size() > 4 ? leaf.substr(leaf.size() - 4) : std::string();
    hostCopy_ = copyFolder_ / ("settings" + (SameText(platform::ToUtf16(ending), u".KTF") ? ending : std::string(".txt")));
    machinePath_ = platform::WindowsPathOf(hostCopy_);
    host_ = host;
    return !machinePath_.empty() || (error = "\"" + named + "\" cannot be taken into the machine", false);
}

int SettingsFileCopy::PrepareLoad(std::string& error) {
    const fs::path source = FileOf(host_, machinePath_);
    if (source.empty()) {
        error = "cannot be read";
        return kUnreadable;
    }
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        error = fs::exists(source, ec) ? "cannot be read: it is not a file" : "cannot be read: there is no such file";
        return kUnreadable;
    }
    // Whether it opens for reading, and its size: the machine's profile reader reads it below.
    const std::ifstream in(source, std::ios::binary);
    const uintmax_t size = fs::file_size(source, ec);
    if (!in || ec) {
        error = "cannot be read";
        return kUnreadable;
    }
    if (size == 0) {
        error = "is empty: it holds no settings";
        return kUnreadable;
    }
    if (const std::string why = TooLarge(size); !why.empty()) {
        error = why + "; nothing was loaded";
        return kUnreadable;
    }
    if (Copied()) {
        fs::copy_file(host_, hostCopy_, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot be read: " + Lowered(ec.message());
            return kUnreadable;
        }
    }
    if (!HasVersionSection(machinePath_, static_cast<size_t>(size))) {
        error = "is not a settings file (read as " + EncodingOf(source) +
                " text, it has no [VERSION] section); nothing was loaded";
        return kUnreadable;
    }
    return kOk;
}

bool SettingsFileCopy::PrepareSave(std::string& error) {
    std::error_code ec;
    // The page keeps what an existing file holds and writes in its encoding: one too large to
    // be read back as a settings file is refused before anything is written.
    if (const fs::path target = FileOf(host_, machinePath_); !target.empty() && fs::is_regular_file(target, ec)) {
        if (std::string why = TooLarge(fs::file_size(target, ec)); !why.empty()) {
            error = "it " + why + "; nothing was saved";
            return false;
        }
    }
    if (!Copied() || !fs::is_regular_file(host_, ec)) return true;
    fs::copy_file(host_, hostCopy_, fs::copy_options::overwrite_existing, ec);
    if (ec) error = "it cannot be read to keep what it holds: " + Lowered(ec.message());
    return !ec;
}

bool SettingsFileCopy::FinishSave(std::string& error) const {
    fs::path written;
    std::error_code ec;
    if (!platform::MapPath(std::u16string_view(machinePath_), written) || !fs::is_regular_file(written, ec)) {
        error = "the main page wrote no file";
        return false;
    }
    // What the page kept of the file and added may be more than it reads back: such a file
    // would load nothing, and the user's file is not replaced with it.
    if (const std::string why = TooLarge(fs::file_size(written, ec)); !why.empty()) {
        error = Copied() ? "with the settings added it " + why + "; the file was left as it was"
                         : "with the settings added it " + why + ", so it cannot be loaded";
        return false;
    }
    if (!Copied()) return true;
    fs::copy_file(hostCopy_, host_, fs::copy_options::overwrite_existing, ec);
    if (ec) error = Lowered(ec.message());
    return !ec;
}

PreferencesLock::~PreferencesLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool PreferencesLock::Open(std::string& error) {
    const fs::path file = platform::MachineRoot() / "preferences.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return fd_ >= 0;
}

bool PreferencesLock::TryLock() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

bool PreferencesLock::Lock(std::string& error) {
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error = std::string("cannot lock the printing preferences: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace printhost
