// Where a decode's pages go. A page is only ever written as a new file of the decoder's own
// (made beside with O_EXCL, then linked to its name, which fails rather than replace anything),
// or in place of a page that an earlier decode wrote into the same folder and that nobody
// changed since: the folder keeps a record of those pages (name, size, change time and
// checksum), and a name held by anything else stops the decode before it writes a byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "jobdecode/jobdecode.h"

namespace jobdecode {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordHead = "jobdecode pages 1";

struct Recorded {
    uint64_t size = 0;
    int64_t changedNs = 0;
    uint32_t crc = 0;
};

int64_t ChangedNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The name of the page at `index` (from 0): "page-001.png", ..., "page-1000.png".
std::string PageFileName(size_t index, const char* extension) {
    char name[40];
    std::snprintf(name, sizeof(name), "page-%03zu.%s", index + 1, extension);
    return name;
}

// Reads a whole file that is a regular file, not following a link; false when it cannot.
bool ReadOwnFile(const fs::path& file, uint64_t atMost, std::string& bytes, struct stat& st) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= atMost;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (n > 0) done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

uint32_t Crc(const void* data, size_t size) {
    uLong crc = crc32(0, nullptr, 0);
    for (size_t at = 0; at < size; at += 1u << 30) {
        const size_t part = std::min<size_t>(size - at, 1u << 30);
        crc = crc32(crc, static_cast<const Bytef*>(data) + at, static_cast<uInt>(part));
    }
    return static_cast<uint32_t>(crc);
}

// The folder's record: false (with why) when its name holds something that is no record of ours.
bool ReadRecord(const fs::path& folder, std::map<std::string, Recorded>& pages, std::string& why) {
    const fs::path file = folder / kPageRecordName;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        why = "cannot look at " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    if (!S_ISREG(st.st_mode) || !ReadOwnFile(file, 1 << 20, text, st) || text.rfind(std::string(kRecordHead) + "\n", 0) != 0) {
        why = file.string() + " is in the way: it is not the record of the pages a decode wrote there";
        return false;
    }
    std::istringstream lines(text.substr(std::strlen(kRecordHead) + 1));
    std::string name;
    Recorded r;
    while (lines >> name >> r.size >> r.changedNs >> std::hex >> r.crc >> std::dec) pages[name] = r;
    return true;
}

// Whether `file` still is the page the record says decode wrote there.
bool Unchanged(const fs::path& file, const struct stat& st, const Recorded& r) {
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) != r.size || ChangedNs(st) != r.changedNs) return false;
    std::string bytes;
    struct stat now {};
    return ReadOwnFile(file, r.size, bytes, now) && now.st_ino == st.st_ino && Crc(bytes.data(), bytes.size()) == r.crc;
}

// Writes `bytes` into a new file of its own beside `target`; its name and what the record
// keeps of it, or false with a message.
bool WriteBeside(const fs::path& target, const uint8_t* data, size_t size, fs::path& temp, Recorded& r,
                 std::string& error) {
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = WriteFailure(target, errno);
        return false;
    }
    temp = pattern;
    bool ok = ::fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (n > 0) done += static_cast<size_t>(n);
    }
    struct stat st {};
    ok = ok && ::fstat(fd, &st) == 0;
    const int saved = errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) {
        error = WriteFailure(target, saved ? saved : errno);
        ::unlink(temp.c_str());
        return false;
    }
    r.size = size;
    r.changedNs = ChangedNs(st);
    r.crc = Crc(data, size);
    return true;
}

}  // namespace

bool WritePages(const Job& job, const fs::path& folder, const fs::path& input, PagesWritten* result, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    PagesWritten done;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());
    std::string why;
    std::map<std::string, Recorded> earlier;
    if (!ReadRecord(folder, earlier, why)) return fail(why + "; nothing was written: decode into another folder with --out DIR, or move it away");
    struct stat inputStat {};
    const bool haveInput = !input.empty() && ::stat(input.c_str(), &inputStat) == 0;
    auto isInput = [&](const struct stat& st) {
        return haveInput && st.st_dev == inputStat.st_dev && st.st_ino == inputStat.st_ino;
    };

    // The names this job's pages take; each is free, or an earlier decode's unchanged page.
    std::vector<std::string> names;
    for (size_t i = 0; i < job.pages.size(); ++i) names.push_back(PageFileName(i, "png"));
    for (size_t i = 0; i < job.bitmaps.size(); ++i) names.push_back(PageFileName(i, "bmp"));
    std::map<std::string, bool> replaces;  // name -> an earlier page of decode's stands there
    for (const std::string& name : names) {
        const fs::path file = folder / name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) {
            if (errno != ENOENT) return fail("cannot look at " + file.string() + ": " + std::strerror(errno));
            replaces[name] = false;
            continue;
        }
        const auto recorded = earlier.find(name);
        std::string what;
        if (S_ISLNK(st.st_mode)) what = "a symbolic link";
        else if (S_ISDIR(st.st_mode)) what = "a folder";
        else if (isInput(st)) what = "the job file being decoded";
        else if (!S_ISREG(st.st_mode)) what = "not a regular file";
        else if (recorded == earlier.end()) what = "a file that decode did not write";
        else if (!Unchanged(file, st, recorded->second)) what = "a page an earlier decode wrote, changed since";
        if (!what.empty())
            return fail(file.string() + " is in the way: it is " + what +
                        "; nothing was written: decode into another folder with --out DIR, or move that file away");
        replaces[name] = true;
    }

    // The pages, each made beside and then put in its place.
    std::map<std::string, Recorded> record;
    auto put = [&](const std::string& name, const uint8_t* data, size_t size) {
        const fs::path target = folder / name;
        fs::path temp;
        Recorded r;
        if (!WriteBeside(target, data, size, temp, r, why)) return false;
        // A free name is linked, which fails rather than replace what appeared there meanwhile.
        const bool placed = replaces[name] ? ::rename(temp.c_str(), target.c_str()) == 0
                                           : ::link(temp.c_str(), target.c_str()) == 0;
        const int saved = errno;
        if (!replaces[name] || !placed) ::unlink(temp.c_str());
        if (!placed) {
            why = WriteFailure(target, saved);
            return false;
        }
        if (replaces[name]) ++done.earlierGone;
        record[name] = r;
        done.written.push_back(target);
        return true;
    };
    bool ok = true;
    for (size_t i = 0; ok && i < job.pages.size(); ++i) {
        std::vector<uint8_t> png;
        if (!PagePng(job.pages[i], png, &why)) {
            why += " (" + (folder / PageFileName(i, "png")).string() + ")";
            ok = false;
        } else {
            ok = put(PageFileName(i, "png"), png.data(), png.size());
        }
    }
    for (size_t i = 0; ok && i < job.bitmaps.size(); ++i)
        ok = put(PageFileName(i, "bmp"), job.bitmaps[i].file.data(), job.bitmaps[i].file.size());

    // An earlier decode's pages this job has not replaced go, so that the folder holds one
    // job's pages; those changed since, or the input, stay (and are no longer decode's).
    if (ok) {
        for (const auto& [name, r] : earlier) {
            if (replaces.count(name) || name.find('/') != std::string::npos || name.rfind("page-", 0) != 0) continue;
            const fs::path file = folder / name;
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0 || isInput(st) || !Unchanged(file, st, r)) continue;
            if (::unlink(file.c_str()) == 0) ++done.earlierGone;
        }
    }
    // The record names the pages this decode wrote (and, when it stopped short, the earlier
    // ones still there unchanged), written beside and renamed.
    if (!ok) {
        for (const auto& [name, r] : earlier) {
            if (record.count(name)) continue;
            const fs::path file = folder / name;
            struct stat st {};
            if (::lstat(file.c_str(), &st) == 0 && Unchanged(file, st, r)) record[name] = r;
        }
    }
    if (record.empty() && earlier.empty()) {
        if (result) *result = done;
        return ok ? true : fail(why);
    }
    std::ostringstream text;
    text << kRecordHead << "\n";
    for (const auto& [name, r] : record) text << name << " " << r.size << " " << r.changedNs << " " << std::hex << r.crc << std::dec << "\n";
    const std::string bytes = text.str();
    fs::path temp;
    Recorded unused;
    std::string recordError;
    const fs::path recordFile = folder / kPageRecordName;
    if (!WriteBeside(recordFile, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), temp, unused, recordError) ||
        ::rename(temp.c_str(), recordFile.c_str()) != 0) {
        if (!temp.empty()) ::unlink(temp.c_str());
        if (ok) {
            ok = false;
            why = recordError.empty() ? WriteFailure(recordFile, errno) : recordError;
        }
    }
    if (result) *result = done;
    return ok ? true : fail(why);
}

}  // namespace jobdecode
