#include "platform/machine.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/text.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::mutex g_lock;
fs::path g_root;  // empty: not chosen yet
fs::path g_made;  // the root whose folder MachineRoot has made or found
std::atomic<uint64_t> g_generation{0};
std::u16string g_currentDirectory = u"C:\\";

fs::path RootFromEnvironment() {
    if (const char* env = std::getenv("PRINTHOST_MACHINE"); env && *env) return fs::absolute(env);
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".printhost" / "machine";
    return fs::path("/tmp/printhost-machine");
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsValidComponent(std::u16string_view name, bool allowWildcards) {
    for (char16_t c : name) {
        if (c < 0x20) return false;
        switch (c) {
            case u'<': case u'>': case u':': case u'"': case u'|':
                return false;
            case u'*': case u'?':
                if (!allowWildcards) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// An entry of `dir` whose name equals `name` ignoring case, for a name whose own spelling
// `exact` is not there; `dir / exact` when none is. Asked for every missing file the driver
// looks for, so the folder is read without building a path for each entry; an ASCII name is
// compared in UTF-8 as it stands.
fs::path FindIgnoringCase(const fs::path& dir, std::u16string_view name, const std::string& exact) {
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return dir / exact;
    const bool asciiName = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
    std::string found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..") continue;
        if (asciiName ? EqualsIgnoreCase(entryName, std::string_view(exact))
                      : EqualsIgnoreCase(std::u16string_view(ToUtf16(entryName)), name)) {
            found = entryName;
            break;
        }
    }
    ::closedir(folder);
    return dir / (found.empty() ? exact : found);
}

// Finds an entry of `dir` whose name equals `name` ignoring case; the exact spelling
// wins when it exists.
fs::path ResolveComponent(const fs::path& dir, std::u16string_view name) {
    std::string exact = ToUtf8(name);
    std::error_code ec;
    if (fs::exists(dir / exact, ec)) return dir / exact;
    return FindIgnoringCase(dir, name, exact);
}

// `parts` under `base`, each found ignoring case. When the path exists as spelled, every
// folder on the way does too and each component resolves to its own spelling: one look-up
// answers for all of them. Likewise a missing leaf in a folder that exists as spelled needs
// only the leaf resolved.
fs::path ResolvePath(const fs::path& base, const std::vector<std::u16string_view>& parts) {
    fs::path exact = base;
    for (auto part : parts) exact /= ToUtf8(part);
    std::error_code ec;
    if (parts.empty() || fs::exists(exact, ec)) return exact;
    const fs::path parent = exact.parent_path();
    if (parts.size() > 1 && fs::is_directory(parent, ec))
        return FindIgnoringCase(parent, parts.back(), exact.filename().string());
    fs::path result = base;
    for (auto part : parts) result = ResolveComponent(result, part);
    return result;
}

}  // namespace

fs::path MachineRoot() {
    std::lock_guard guard(g_lock);
    if (g_root.empty()) g_root = RootFromEnvironment();
    // Made once per root, not on every path look-up: the root is asked for on every file
    // and store call.
    if (g_made != g_root) {
        std::error_code ec;
        if (fs::create_directories(g_root, ec) || fs::is_directory(g_root, ec)) g_made = g_root;
    }
    return g_root;
}

uint64_t MachineRootGeneration() { return g_generation.load(std::memory_order_acquire); }

void SetMachineRoot(const fs::path& root) {
    std::lock_guard guard(g_lock);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    g_made.clear();
    // The current directory is a folder of the machine left: the process starts again at
    // the root of its drive, as a process started on the new machine would.
    g_currentDirectory = u"C:\\";
    if (root.empty()) {
        g_root.clear();
        return;
    }
    g_root = fs::absolute(root);
    ::setenv("PRINTHOST_MACHINE", g_root.c_str(), 1);
}

std::string MachineTag() { return MachineTagOf(MachineRoot()); }

std::string MachineTagOf(const fs::path& machineRoot) {
    auto root = fs::absolute(machineRoot).lexically_normal().string();
    // FNV-1a of the root path: short, stable and free of characters that object names refuse.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : root) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    static const char* digits = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
        buf[i] = digits[h & 0xF];
        h >>= 4;
    }
    buf[16] = 0;
    return buf;
}

std::u16string CurrentDirectory() {
    std::lock_guard guard(g_lock);
    return g_currentDirectory;
}

bool SetCurrentDirectoryPath(std::u16string_view windowsPath) {
    fs::path host;
    if (!MapPath(windowsPath, host)) return false;
    std::error_code ec;
    if (!fs::is_directory(host, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    auto canonical = WindowsPathOf(host);
    if (canonical.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (canonical.back() != u'\\') canonical += u'\\';
    std::lock_guard guard(g_lock);
    g_currentDirectory = canonical;
    return true;
}

bool MapPath(std::u16string_view path, fs::path& hostPath, PathCheck check) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (path.size() >= MAX_PATH * 4) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Extended-length prefix "\\?\C:\..." names the same path.
    if (path.size() >= 4 && path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);

    std::u16string full;
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        if (path.size() > 2 && !IsSeparator(path[2])) {
            // "C:name" is relative to the drive's current directory; only the process's
            // current drive has one here.
            auto cwd = CurrentDirectory();
            if (FoldCase(cwd[0]) != FoldCase(path[0])) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return false;
            }
            full = cwd + std::u16string(path.substr(2));
        } else {
            full = std::u16string(path);
        }
    } else if (path[0] == u'/') {
        // A host absolute path never names anything inside the machine.
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    } else if (path[0] == u'\\') {
        if (path.size() >= 2 && IsSeparator(path[1])) {
            SetLastError(ERROR_BAD_PATHNAME);  // UNC and device paths are not part of a machine
            return false;
        }
        full = CurrentDirectory().substr(0, 2) + std::u16string(path);
    } else {
        full = CurrentDirectory() + std::u16string(path);
    }

    char16_t drive = FoldCase(full[0]);
    std::vector<std::u16string_view> parts;
    std::u16string_view rest(full);
    rest.remove_prefix(2);
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t next = pos;
        while (next < rest.size() && !IsSeparator(rest[next])) ++next;
        auto part = rest.substr(pos, next - pos);
        if (part.empty() || part == u".") {
            // skip
        } else if (part == u"..") {
            if (parts.empty()) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return false;
            }
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        bool leaf = i + 1 == parts.size();
        if (!IsValidComponent(parts[i], leaf && check == PathCheck::WildcardLeaf)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
    }

    const fs::path base = MachineRoot() / std::string(1, static_cast<char>(drive));
    hostPath = ResolvePath(base, parts);
    return true;
}

bool MapPath(std::string_view windowsPath8, fs::path& hostPath, PathCheck check) {
    // A path must name what its bytes say: malformed UTF-8 is refused, never read as the
    // characters (a separator, a dot) that a lenient decoder would make of it.
    auto wide = StrictUtf16(windowsPath8);
    if (!wide) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return MapPath(std::u16string_view(*wide), hostPath, check);
}

std::u16string WindowsPathOf(const fs::path& hostPath) {
    auto root = MachineRoot().lexically_normal();
    auto absolute = fs::absolute(hostPath).lexically_normal();
    auto rel = absolute.lexically_relative(root);
    if (rel.empty() || rel.native().rfind("..", 0) == 0) return {};
    auto it = rel.begin();
    std::string drive = it->string();
    if (drive.size() != 1) return {};
    std::u16string out;
    out += FoldCase(static_cast<char16_t>(drive[0]));
    out += u":\\";
    bool first = true;
    for (++it; it != rel.end(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (!first) out += u'\\';
        out += ToUtf16(it->string());
        first = false;
    }
    return out;
}

}  // namespace platform
