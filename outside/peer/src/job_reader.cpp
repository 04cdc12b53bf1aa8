/*
 * Finds job files waiting at a port, decodes one and checks it against the printer's papers. It
 * spreads the job into sheets, one per copy of each page, and puts each sheet as a PNG into the
 * tray. The count of sheets put out is kept per job in the work folder, together with the job
 * file's identity. A restarted peer therefore goes on where it stopped, while a later file of the
 * same name starts over.
 */
#include "peer/job_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace peer {
namespace {

bool WriteFileAtomically(const fs::path& target, const std::string& text) {
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text)) return false;
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    return !ec;
}

// What tells a job file from another of the same name that came after it: its file number,
// size and time of last change, "-" for a file that is not there.
std::string FileIdentity(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

// "000042.prn" keeps its count in "000042.progress".
fs::path ProgressFile(const fs::path& workFolder, const fs::path& jobFile) {
    return workFolder / (jobFile.stem().string() + ".progress");
}

// All or nothing: "1,2,3,4" gives four numbers, while "", "1,", "1,,2" or "1,x" give an empty
// list, which ReadJob then rejects for not holding four ids.
std::vector<int> SplitNumbers(const std::string& text) {
    std::vector<int> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int value = 0;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) return {};
        out.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

// Only regular .prn files are listed, and "99.prn" sorts before "100.prn".
std::vector<fs::path> WaitingJobs(const fs::path& portFolder) {
    std::vector<fs::path> jobs;
    std::error_code ec;
    for (fs::directory_iterator it(portFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code typeEc;
        if (p.extension() == ".prn" && it->is_regular_file(typeEc)) jobs.push_back(p);
    }
    // Job ids are written with leading zeros; a longer name is a larger id.
    std::sort(jobs.begin(), jobs.end(), [](const fs::path& a, const fs::path& b) {
        std::string x = a.filename().string(), y = b.filename().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return jobs;
}

// Success leaves errorStatus at 0. Each failed check sets a status and a message and returns at
// once. The status is 257 for a file that cannot be read or decoded, is not a printer job or has
// no page. It is 276 for a page size text that matches no paper name, or a media text that is not
// exactly four numbers.
CheckedJob ReadJob(const fs::path& file, const std::vector<Paper>& papers) {
    CheckedJob checked;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        checked.errorStatus = 257;
        checked.message = "cannot read the job file";
        return checked;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    checked.job = jobdecode::Decode(bytes);
    const jobdecode::Job& job = checked.job;
    if (!job.Ok()) {
        checked.errorStatus = 257;
        checked.message = "unreadable job at byte " + std::to_string(job.errors.front().offset) + ": " +
                          job.errors.front().message;
        return checked;
    }
    if (job.kind != jobdecode::Job::Kind::PrinterJob || job.pages.empty()) {
        checked.errorStatus = 257;
        checked.message = job.kind == jobdecode::Job::Kind::Bitmap ? "a bitmap file is no printer job"
                                                                   : "the job holds no page";
        return checked;
    }
    checked.paper = job.pageSizeText;
    checked.mediaIds = SplitNumbers(job.mediaSizeText);
    // The paper name must match exactly, case included.
    auto paper = std::find_if(papers.begin(), papers.end(), [&](const Paper& p) { return p.name == checked.paper; });
    if (paper == papers.end() || checked.mediaIds.size() != 4) {
        checked.errorStatus = 276;
        checked.message = "the job is for a paper this printer does not have (\"" + job.pageSizeText + "\", media \"" +
                          job.mediaSizeText + "\")";
        return checked;
    }
    return checked;
}

// The mounted id must equal one of the job's four media ids.
bool MediaFits(const CheckedJob& job, uint8_t mounted) {
    return std::any_of(job.mediaIds.begin(), job.mediaIds.end(), [&](int id) { return id == mounted; });
}

// A page with 0 copies still makes one sheet.
uint32_t CopiesOf(const jobdecode::Page& page) { return page.copies ? page.copies : 1; }

size_t SheetCount(const jobdecode::Job& job) {
    size_t sheets = 0;
    for (const auto& page : job.pages) sheets += CopiesOf(page);
    return sheets;
}

// Walks the pages, subtracting each page's copies. With copies 2 and 3, index 3 passes page 0 (3 -
// 2 = 1) and lands on page 1 as copy 2 of 3. An index past the last sheet gives a default
// SheetOfJob.
SheetOfJob SheetAt(const jobdecode::Job& job, size_t index) {
    SheetOfJob sheet;
    for (size_t page = 0; page < job.pages.size(); ++page) {
        const uint32_t copies = CopiesOf(job.pages[page]);
        if (index < copies) return {page, static_cast<uint32_t>(index) + 1, copies};
        index -= copies;
    }
    return sheet;
}

// Page 0, copy 2 of "000042.prn" becomes "000042-001-2.png" in the tray.
fs::path SheetFile(const fs::path& tray, const fs::path& jobFile, const SheetOfJob& sheet) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "-%03zu-%u.png", sheet.page + 1, sheet.copy);
    return tray / (jobFile.stem().string() + suffix);
}

// The PNG is written under ".partial" and then renamed, so the tray never holds half a sheet. The
// partial file is removed on failure.
bool WriteSheet(const jobdecode::Page& page, const fs::path& target, std::string& error) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::path temp = target;
    temp += ".partial";
    if (!jobdecode::WritePagePng(page, temp, &error)) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        error = "cannot put the sheet into the tray: " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// A missing file, or one with no number, gives 0.
size_t ReadProgress(const fs::path& workFolder, const fs::path& jobFile) {
    std::ifstream in(ProgressFile(workFolder, jobFile));
    size_t sheets = 0;
    if (!(in >> sheets)) return 0;
    // A record names the file it counts; one of another file of the same name (an older
    // job of that number) counts nothing for this one. A record without a name is an older
    // printer's, of the file it found there.
    std::string file;
    if (in >> file && file != FileIdentity(jobFile)) return 0;
    return sheets;
}

// Writes the count on one line and the job file's identity on the next; ReadProgress compares that
// identity.
bool WriteProgress(const fs::path& workFolder, const fs::path& jobFile, size_t sheets) {
    std::error_code ec;
    fs::create_directories(workFolder, ec);
    return WriteFileAtomically(ProgressFile(workFolder, jobFile),
                               std::to_string(sheets) + "\n" + FileIdentity(jobFile) + "\n");
}

void ClearProgress(const fs::path& workFolder, const fs::path& jobFile) {
    std::error_code ec;
    fs::remove(ProgressFile(workFolder, jobFile), ec);
}

}  // namespace peer
