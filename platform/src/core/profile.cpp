// Profile (INI) files: reading with the Windows rules, writing in place, and a parse cache.
#include "win/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codepage.h"
#include "files_internal.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "platform/testhooks.h"
#include "win/errors.h"

namespace fs = std::filesystem;
using namespace platform::core;

namespace {

// Decode records the encoding and Encode reuses it, so a rewritten file keeps its encoding and
// byte-order mark.
enum class Encoding { Ansi, Utf16, Utf16Be, Utf8 };

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Besides blanks, this also strips CR and LF at both ends.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == u'\r' || s.front() == u'\n')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r' || s.back() == u'\n')) s.remove_suffix(1);
    return s;
}

// Section and key names are compared without regard to case.
bool SameName(std::u16string_view a, std::u16string_view b) { return platform::EqualsIgnoreCase(a, b); }

// line is an index into Profile::lines, which WriteString uses to replace or erase the entry's
// line.
struct Entry {
    std::u16string key;
    std::u16string value;  // trimmed, quotes kept
    size_t line;
    bool hasEquals;  // a line without '=' is listed whole by the section call only
};

// lastLine starts at the header and moves to each later entry line. Comment lines do not move it,
// so in "[a]", "x=1", ";note" a new key is inserted after x=1, before the comment.
struct Section {
    std::u16string name;
    size_t header;     // line of "[name]"
    size_t lastLine;   // last non-blank line belonging to the section
    std::vector<Entry> entries;
};

// lines hold the file text unchanged, while sections only index into them. Any edit to lines must
// be followed by Parse so the line numbers stay right.
struct Profile {
    Encoding encoding = Encoding::Ansi;
    std::u16string newline = u"\r\n";
    std::vector<std::u16string> lines;
    std::vector<Section> sections;

    // Rebuilds sections from lines. Lines before the first header and lines starting with ';' are
    // skipped. Repeated section names become separate Section records.
    void Parse() {
        sections.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::u16string_view text = Trim(lines[i]);
            if (text.empty()) continue;
            if (text.front() == u'[') {
                size_t close = text.find(u']');
                // For "[abc]" close is 4, so 3 characters are taken. "[Ports" without a bracket
                // takes the rest, giving "Ports". Text after ']' is ignored.
                std::u16string_view name = text.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
                sections.push_back(Section{std::u16string(Trim(name)), i, i, {}});
                continue;
            }
            if (sections.empty() || text.front() == u';') continue;  // before any section, or a comment
            Section& section = sections.back();
            section.lastLine = i;
            size_t eq = text.find(u'=');
            // A line without '=' gets the whole trimmed line as its key and an empty value.
            if (eq == std::u16string_view::npos) {
                section.entries.push_back(Entry{std::u16string(text), u"", i, false});
            } else {
                // Only the first '=' splits the line, and both sides are trimmed. "a = b=c " gives
                // key "a" and value "b=c".
                section.entries.push_back(
                    Entry{std::u16string(Trim(text.substr(0, eq))), std::u16string(Trim(text.substr(eq + 1))), i, true});
            }
        }
    }

    // Returns the first section of that name.
    const Section* FindSection(std::u16string_view name) const {
        for (auto& s : sections)
            if (SameName(s.name, name)) return &s;
        return nullptr;
    }

    // The first entry of the key in the sections of that name, in file order.
    const Entry* FindEntry(std::u16string_view section, std::u16string_view key) const {
        // The search goes through every section of that name, so a key that only a later duplicate
        // section holds is still found. Lines without '=' also match when their whole text equals
        // the key.
        for (auto& s : sections) {
            if (!SameName(s.name, section)) continue;
            for (auto& e : s.entries)
                if (SameName(e.key, key)) return &e;
        }
        return nullptr;
    }
};

std::u16string Decode(const std::string& bytes, Encoding& encoding) {
    // UTF-16 with its mark, in either byte order.
    const bool little = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                        static_cast<unsigned char>(bytes[1]) == 0xFE;
    const bool big = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                     static_cast<unsigned char>(bytes[1]) == 0xFF;
    if (little || big) {
        encoding = little ? Encoding::Utf16 : Encoding::Utf16Be;
        // low is the offset of the low byte in each pair: 0 in little-endian and 1 in big-endian.
        const size_t low = little ? 0 : 1;
        std::u16string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i + low]) |
                                         (static_cast<unsigned char>(bytes[i + 1 - low]) << 8));
        return out;
    }
    // Without any mark, the bytes are read as ANSI even if they happen to be valid UTF-8.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding = Encoding::Utf8;
        return platform::ToUtf16(std::string_view(bytes).substr(3));
    }
    encoding = Encoding::Ansi;
    return AnsiToWide(bytes);
}

std::string Encode(const Profile& profile) {
    std::u16string text;
    // Every line is followed by the newline, so a written file always ends with a line break.
    for (auto& line : profile.lines) {
        text += line;
        text += profile.newline;
    }
    switch (profile.encoding) {
        case Encoding::Utf16:
        case Encoding::Utf16Be: {
            const bool little = profile.encoding == Encoding::Utf16;
            std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
            for (char16_t c : text) {
                // Each code unit is split into two bytes, ordered as the file's byte order
                // requires.
                const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
                out += little ? low : high;
                out += little ? high : low;
            }
            return out;
        }
        case Encoding::Utf8:
            return "\xEF\xBB\xBF" + platform::ToUtf8(text);
        case Encoding::Ansi:
        default:
            return WideToAnsi(text);
    }
}

std::shared_ptr<Profile> ParseBytes(const std::string& bytes) {
    auto profile = std::make_shared<Profile>();
    std::u16string text = Decode(bytes, profile->encoding);
    // A file written with its terminating zero: the zero is no line of its own.
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    size_t crlf = text.find(u"\r\n"), lf = text.find(u'\n');
    // LF is chosen only if the first LF comes before the first CRLF, so "a\nb\r\n" keeps LF. A
    // file with no breaks keeps CRLF.
    if (lf != std::u16string::npos && (crlf == std::u16string::npos || crlf > lf)) profile->newline = u"\n";
    size_t start = 0;
    while (start < text.size()) {
        // CRLF, a lone CR and a lone LF each end a line, so "a\r\rb" gives "a", "", "b". A final
        // break adds no empty line.
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            profile->lines.push_back(text.substr(start));
            break;
        }
        profile->lines.push_back(text.substr(start, end - start));
        start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    profile->Parse();
    return profile;
}

// Parsed files by host path, valid while the file's modification time and size stand.
struct CacheEntry {
    // The stamp taken from the file when it was read. Readers share the profile pointer, so
    // replacing the entry does not disturb them.
    timespec modified{};
    off_t size = 0;
    std::shared_ptr<Profile> profile;
};

// Guards g_cache only.
std::mutex g_cacheLock;
std::atomic<uint64_t> g_parses{0};  // files read from disk and parsed
std::map<std::string, CacheEntry> g_cache;

// A hit needs both the same size and the same modification time down to the nanosecond.
bool SameStamp(const CacheEntry& entry, const struct stat& st) {
    return entry.size == st.st_size && entry.modified.tv_sec == st.st_mtim.tv_sec &&
           entry.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// The profile path: a bare file name lives in the Windows folder.
bool ResolveProfilePath(LPCWSTR fileName, fs::path& host) {
    // A null or empty name fails with ERROR_INVALID_PARAMETER.
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::u16string name(fileName, WideLength(fileName));
    // Only names with no backslash, slash or colon get the folder, so "win.ini" becomes
    // "C:\Windows\win.ini" while "sub\a.ini" is left as it is.
    if (name.find_first_of(u"\\/:") == std::u16string::npos) name = u"C:\\Windows\\" + name;
    return platform::MapPath(std::u16string_view(name), host);
}

// The parsed file, or nullptr when it does not exist or cannot be read (also when a handle
// of this process holds it without sharing it for reading).
std::shared_ptr<Profile> Load(const fs::path& host) {
    struct stat st {};
    // Missing files, directories and other non-regular paths all give null.
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    {
        FileTableLock hold;
        // The share check runs before the cache is consulted, so a cached profile is not returned
        // while an open handle refuses reading.
        if (!ShareAllows(KeyOf(st), kRead, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) return nullptr;
    }
    {
        std::lock_guard guard(g_cacheLock);
        auto it = g_cache.find(host.string());
        if (it != g_cache.end() && SameStamp(it->second, st)) return it->second.profile;
    }
    // The stamp that gets cached comes from the opened descriptor, not from the stat call above.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    ::fstat(fd, &opened);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Interrupted reads are retried. Any other error or end of file stops the loop and keeps
        // the bytes read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    auto profile = ParseBytes(bytes);
    ++g_parses;
    std::lock_guard guard(g_cacheLock);
    // Replaces any older entry for this path.
    g_cache[host.string()] = CacheEntry{opened.st_mtim, opened.st_size, profile};
    return profile;
}

// Copies a value; cut to size-1. Returns the characters copied.
DWORD CopyValue(std::u16string_view value, LPWSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    // With size 5, the value "abcdef" yields "abcd" and a NUL, and the function returns 4.
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::copy(value.begin(), value.begin() + static_cast<ptrdiff_t>(n), out);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// Copies a double-NUL list; cut lists end with two NULs and return size-2.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    std::u16string list;
    for (auto& item : items) {
        list += item;
        list += u'\0';
    }
    // ["ab","c"] becomes "ab\0c\0" plus a final NUL, which is 6 units. If size is 6 the list fits
    // and the function returns 5.
    if (list.size() + 1 <= size) {
        std::copy(list.begin(), list.end(), out);
        out[list.size()] = 0;
        // An empty list still gets two NULs when there is room.
        if (list.empty() && size >= 2) out[1] = 0;
        return static_cast<DWORD>(list.size());
    }
    // When size is 1, only a single NUL is written.
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    // For the same list with size 5, "ab\0" is copied, then two NULs, and the function returns 3.
    std::copy(list.begin(), list.begin() + (size - 2), out);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

std::u16string_view Unquote(std::u16string_view value) {
    // Quotes are removed only when the first and last characters are the same quote type. '"a' is
    // kept as it is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

DWORD GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out, DWORD size, LPCWSTR fileName) {
    if (!out || size == 0) return 0;
    std::u16string fallback(platform::WideView(defaultValue));
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
    fs::path host;
    std::shared_ptr<Profile> profile;
    if (ResolveProfilePath(fileName, host)) profile = Load(host);
    // The section-name list never falls back to the default. A file that is missing gives an empty
    // list with success.
    if (!section) {
        std::vector<std::u16string> names;
        if (profile)
            for (auto& s : profile->sections) names.push_back(s.name);
        SetLastError(ERROR_SUCCESS);
        return CopyList(names, out, size);
    }
    std::u16string_view sectionName = Trim(platform::WideView(section));
    if (!key) {
        const Section* found = profile ? profile->FindSection(sectionName) : nullptr;
        if (!found) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return CopyValue(fallback, out, size);
        }
        std::vector<std::u16string> keys;
        // Lines without '=' are left out here, while GetPrivateProfileSectionW includes them.
        for (auto& e : found->entries)
            if (e.hasEquals) keys.push_back(e.key);
        SetLastError(ERROR_SUCCESS);
        return CopyList(keys, out, size);
    }
    const Entry* entry = profile ? profile->FindEntry(sectionName, Trim(platform::WideView(key))) : nullptr;
    if (!entry) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return CopyValue(fallback, out, size);
    }
    SetLastError(ERROR_SUCCESS);
    // Quotes are removed only in what is returned, and the stored value keeps them.
    return CopyValue(Unquote(entry->value), out, size);
}

// Skips blanks, reads one sign, then digits until the first non-digit. "12abc" gives 12, "0x10"
// gives 0, and "-5" gives 4294967291. Values too large for 32 bits wrap modulo 2^32.
UINT ParseInt(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
    return negative ? 0u - value : value;
}

// Writes the file through a temporary beside it, so a failed write loses nothing.
bool Store(const fs::path& host, const Profile& profile) {
    // The file is written to the path plus ".~wr" and then renamed over the target. If the write
    // fails, the old file stays whole.
    std::string bytes = Encode(profile);
    fs::path temp = host;
    temp += ".~wr";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return false;
    }
    struct stat old {};
    // An existing file's permission bits carry over. A new file is created with 0666, subject to
    // the umask.
    if (::stat(host.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            SetLastError(ErrorFromErrno(error));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (::rename(temp.c_str(), host.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        SetLastError(ErrorFromErrno(error));
        return false;
    }
    struct stat st {};
    ::stat(host.c_str(), &st);
    // The cached copy is made from the written profile and gets the new stamp, so the next Load
    // does not parse the file again.
    auto cached = std::make_shared<Profile>(profile);
    std::lock_guard guard(g_cacheLock);
    g_cache[host.string()] = CacheEntry{st.st_mtim, st.st_size, cached};
    return true;
}

bool WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section) {
        // When section, key and value are all null, the call succeeds and writes nothing.
        if (!key && !value) return true;  // "flush the cache": nothing is held back here
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // An empty file name gives ERROR_ACCESS_DENIED. A null one gets ERROR_INVALID_PARAMETER from
    // ResolveProfilePath instead.
    if (fileName && !*fileName) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // A line break inside a name or value would turn into lines of its own: other keys or
    // sections that the caller never wrote.
    for (LPCWSTR text : {section, key, value}) {
        if (text && platform::WideView(text).find_first_of(u"\r\n") != std::u16string_view::npos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    fs::path host;
    if (!ResolveProfilePath(fileName, host)) return false;
    // Held until the function returns, across the share check and the store.
    FileTableLock hold;
    struct stat st {};
    bool exists = ::stat(host.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode) || IsReadOnlyMode(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (!ShareAllows(KeyOf(st), kRead | kWrite, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    // A file that exists but cannot be loaded is refused rather than overwritten.
    std::shared_ptr<Profile> loaded = exists ? Load(host) : nullptr;
    if (exists && !loaded) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The edits go to a copy, so readers holding the cached profile are not affected.
    Profile profile = loaded ? *loaded : Profile{};
    std::u16string sectionName(Trim(platform::WideView(section)));

    if (!key) {  // delete every section of this name
        if (!profile.FindSection(sectionName)) return true;
        std::vector<bool> drop(profile.lines.size(), false);
        for (size_t i = 0; i < profile.sections.size(); ++i) {
            const Section& s = profile.sections[i];
            if (!SameName(s.name, sectionName)) continue;
            // Each section of that name is dropped from its header up to the next header,
            // including comments and blank lines.
            size_t end = i + 1 < profile.sections.size() ? profile.sections[i + 1].header : profile.lines.size();
            for (size_t l = s.header; l < end; ++l) drop[l] = true;
        }
        std::vector<std::u16string> kept;
        for (size_t l = 0; l < profile.lines.size(); ++l)
            if (!drop[l]) kept.push_back(std::move(profile.lines[l]));
        profile.lines = std::move(kept);
        profile.Parse();
        return Store(host, profile);
    }

    std::u16string keyName(Trim(platform::WideView(key)));
    const Entry* entry = profile.FindEntry(sectionName, keyName);
    if (!value) {  // delete the key
        if (!entry) return true;
        // Only the line of the first matching entry is erased. Duplicates in later sections of the
        // same name remain.
        profile.lines.erase(profile.lines.begin() + static_cast<ptrdiff_t>(entry->line));
        profile.Parse();
        return Store(host, profile);
    }
    // The key is trimmed, but the value is written exactly as given, with no quotes added.
    std::u16string line = keyName + u"=" + std::u16string(platform::WideView(value));
    if (entry) {
        // The whole line is replaced, so any other text on it is lost.
        profile.lines[entry->line] = line;
    } else if (const Section* s = profile.FindSection(sectionName)) {
        profile.lines.insert(profile.lines.begin() + static_cast<ptrdiff_t>(s->lastLine + 1), line);
    } else {
        // A section that does not exist yet is appended at the end of the file.
        profile.lines.push_back(u"[" + sectionName + u"]");
        profile.lines.push_back(line);
    }
    profile.Parse();
    return Store(host, profile);
}

std::u16string Wide(LPCSTR text) { return AnsiToWide(text); }

}  // namespace

namespace platform::testing {
uint64_t ProfileFileParses() { return g_parses.load(); }
}  // namespace platform::testing

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned,
                                      DWORD size, LPCWSTR fileName) {
    return GetString(section, key, defaultValue, returned, size, fileName);
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size,
                                      LPCSTR fileName) {
    if (!returned || size == 0) return 0;
    std::u16string s = section ? Wide(section) : u"", k = key ? Wide(key) : u"", d = defaultValue ? Wide(defaultValue) : u"",
                   f = fileName ? Wide(fileName) : u"";
    std::vector<WCHAR> buffer(size);
    DWORD n = GetString(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, d.c_str(), buffer.data(), size,
                        fileName ? f.c_str() : nullptr);
    // Characters and bytes match one to one in code page 1252.
    size_t total = (!section || !key) ? std::min<size_t>(n + 2, size) : n + 1;
    // A list copies n + 2 units so that both closing NULs are included, capped at size. In the cut
    // case n is size-2, so all size units are copied. A single value copies n + 1 units.
    // Characters that cannot be mapped become '?'.
    for (size_t i = 0; i < total && i < size; ++i) {
        int b = WideToCp1252(buffer[i]);
        returned[i] = b < 0 ? '?' : static_cast<char>(b);
    }
    return n;
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    // Without a section there is nothing to read: a file answers the default, whatever the
    // key; only without a file name as well is the answer 0.
    if (!section) return fileName ? static_cast<UINT>(defaultValue) : 0;
    if (!key) return static_cast<UINT>(defaultValue);
    WCHAR buffer[256];
    // A default that is compared afterwards tells a missing key from a present one. A present but
    // empty value parses to 0, while a missing key gives defaultValue.
    static const WCHAR kMissing[] = u"\x1\x2missing";
    // Values longer than 255 characters are cut before parsing.
    GetString(section, key, kMissing, buffer, 256, fileName);
    if (std::u16string_view(buffer) == std::u16string_view(kMissing)) return static_cast<UINT>(defaultValue);
    return ParseInt(buffer);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section) return fileName ? static_cast<UINT>(defaultValue) : 0;  // as the wide form
    // A null key or file name returns the default before any conversion.
    if (!key || !fileName) return static_cast<UINT>(defaultValue);
    return GetPrivateProfileIntW(Wide(section).c_str(), Wide(key).c_str(), defaultValue, Wide(fileName).c_str());
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR returned, DWORD size, LPCWSTR fileName) {
    return GetString(nullptr, nullptr, u"", returned, size, fileName);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR returned, DWORD size, LPCSTR fileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, "", returned, size, fileName);
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR returned, DWORD size, LPCWSTR fileName) {
    if (!returned || size == 0) return 0;
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        returned[0] = 0;
        return 0;
    }
    fs::path host;
    std::shared_ptr<Profile> profile;
    if (ResolveProfilePath(fileName, host)) profile = Load(host);
    std::vector<std::u16string> lines;
    if (profile) {
        std::u16string_view name = Trim(platform::WideView(section));
        // Only the first section of that name is listed. Each line is trimmed at its ends only, so
        // "a = b" keeps its inner spaces.
        for (auto& s : profile->sections) {
            if (!SameName(s.name, name)) continue;
            // Lines without '=' are included here.
            for (auto& e : s.entries) lines.push_back(std::u16string(Trim(profile->lines[e.line])));
            break;
        }
    }
    // A file or section that is missing still reports success, with an empty list.
    SetLastError(ERROR_SUCCESS);
    return CopyList(lines, returned, size);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    return WriteString(section, key, value, fileName) ? TRUE : FALSE;
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    std::u16string s = section ? Wide(section) : u"", k = key ? Wide(key) : u"", v = value ? Wide(value) : u"",
                   f = fileName ? Wide(fileName) : u"";
    // Null arguments stay null, so the wide form can tell a missing argument from an empty string.
    return WriteString(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, value ? v.c_str() : nullptr,
                       fileName ? f.c_str() : nullptr)
               ? TRUE
               : FALSE;
}

}  // extern "C"
