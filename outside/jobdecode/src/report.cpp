// The report, the page images and the command line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "jobdecode/jobdecode.h"

namespace jobdecode {

namespace {

// Gives the report's label for a command opcode; any opcode not listed gets the generic label
// "command", so new opcodes still print.
const char* CommandName(uint8_t opcode) {
    switch (opcode) {
    case 0x01: return "job start";
    case 0x10: return "page start";
    case 0x1C: return "adjustment";
    case 0x09: return "copies";
    case 0x11: return "fixed 0x11";
    case 0x1A: return "drawing area";
    case 0x28: return "boxes";
    case 0x13: return "fixed 0x13";
    case 0x04: return "output format";
    case 0x23: return "page geometry";
    case 0x19: return "clipping";
    case 0x81: return "fixed 0x81";
    case 0x8F: return "pad";
    case 0x82: return "image data header";
    default: return "command";
    }
}

// Formats four values as "a,b cxd", so {10, 20, 300, 400} prints as "10,20 300x400".
std::string Rect(const std::array<int32_t, 4>& r) {
    return std::to_string(r[0]) + "," + std::to_string(r[1]) + " " + std::to_string(r[2]) + "x" + std::to_string(r[3]);
}

}  // namespace

// Builds the text report of a decoded job. A job of neither kind listed here still gets its error
// lines.
std::string Describe(const Job& job) {
    std::ostringstream out;
    if (job.kind == Job::Kind::Bitmap) {
        out << "bitmap-mode job: " << job.bitmaps.size() << " page(s)\n";
        // Bitmap pages are numbered from 1 in the report, matching the names PageFileName gives
        // their files.
        for (size_t i = 0; i < job.bitmaps.size(); ++i)
            out << "page " << i + 1 << " at offset " << job.bitmaps[i].offset << ": BMP " << job.bitmaps[i].width << " x "
                << job.bitmaps[i].height << ", " << job.bitmaps[i].file.size() << " bytes\n";
    } else if (job.kind == Job::Kind::PrinterJob) {
        out << "printer job\n";
        out << "  title: \"" << job.title << "\"\n";
        out << "  identifier: " << job.identifier << "\n";
        out << "  language: " << job.language << "\n";
        out << "  page size: " << job.pageSizeText << "  media: " << job.mediaSizeText << "\n";
        out << "  job head: " << job.headSize << " bytes\n";
        // Each page's line is followed by one indented line per command, giving its offset, hex
        // opcode, label and size.
        for (size_t i = 0; i < job.pages.size(); ++i) {
            const Page& p = job.pages[i];
            out << "page " << i + 1 << " at offset " << p.offset << ": " << p.width << " x " << p.height << " x " << p.depth
                << " bits, copies " << p.copies << ", drawing " << Rect(p.drawing) << ", clipping " << Rect(p.clipping)
                << ", " << p.boxes.size() << " box(es), raster " << p.rasterSize << " bytes at offset " << p.rasterOffset
                << "\n";
            for (const Command& c : p.commands)
                out << "    " << c.offset << ": " << Hex(c.opcode) << " " << CommandName(c.opcode) << " (" << c.Size()
                    << " bytes)\n";
        }
        out << (job.tail ? "job tail read\n" : "no job tail\n");
    }
    // Errors come last for every kind of job, after whatever pages were read before them.
    for (const Error& e : job.errors) out << "error at offset " << e.offset << ": " << e.message << "\n";
    return out.str();
}

namespace {

// The name of the page at `index` (from 0): "page-001.png", ..., "page-1000.png".
std::string PageFileName(size_t index, const char* extension) {
    // %03zu pads to at least three digits without truncating: index 0 gives "page-001", and index
    // 999 gives "page-1000".
    char name[40];
    std::snprintf(name, sizeof(name), "page-%03zu.%s", index + 1, extension);
    return name;
}

// Whether a file name is one PageFileName makes: three digits at least, no zero before a
// fourth, page 1 the first.
bool IsPageFileName(const std::string& name) {
    // Accepts exactly the names PageFileName can produce, so unrelated files in the folder are
    // left alone.
    const std::string start = "page-";
    // Twelve characters is the shortest such name, as in "page-001.png".
    if (name.size() < start.size() + 3 + 4 || name.compare(0, start.size(), start) != 0) return false;
    const std::string extension = name.substr(name.size() - 4);
    if (extension != ".png" && extension != ".bmp") return false;
    const std::string digits = name.substr(start.size(), name.size() - start.size() - 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // Longer numbers carry no padding zero, so "page-0001.png" is rejected while "page-1000.png"
    // passes.
    if (digits.size() > 3 && digits[0] == '0') return false;
    // All zeros, as in "page-000.png", is rejected because numbering starts at 1.
    return digits.find_first_not_of('0') != std::string::npos;
}

}  // namespace

// Deletes every regular file in the folder whose name passes IsPageFileName, counting them in
// removed. A missing folder counts as success with none removed.
bool RemoveEarlierPages(const std::filesystem::path& folder, size_t* removed, std::string* error) {
    if (removed) *removed = 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return true;
    std::vector<std::filesystem::path> pages;
    // Names are gathered first and deleted afterwards, so the directory is not changed while it is
    // being iterated.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsPageFileName(it->path().filename().string()) && it->is_regular_file(ec)) pages.push_back(it->path());
    if (ec) {
        if (error) *error = "cannot read the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    for (const auto& page : pages) {
        // remove returning false without an error means the file was already gone; that is not
        // treated as a failure, though it is still counted.
        if (!std::filesystem::remove(page, ec) && ec) {
            if (error) *error = "cannot remove " + page.string() + ", a page of an earlier decode: " + ec.message();
            return false;
        }
        if (removed) ++*removed;
    }
    return true;
}

// Writes the job's PNG pages, then its BMP pages, each series numbered from 1. It stops at the
// first failure; files already written stay and remain listed in written.
bool WritePages(const Job& job, const std::filesystem::path& folder, std::vector<std::filesystem::path>* written,
                std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    for (size_t i = 0; i < job.pages.size(); ++i) {
        const std::string name = PageFileName(i, "png");
        if (!WritePagePng(job.pages[i], folder / name, error)) return false;
        if (written) written->push_back(folder / name);
    }
    for (size_t i = 0; i < job.bitmaps.size(); ++i) {
        const std::string name = PageFileName(i, "bmp");
        // The ofstream replaces any file that already has this name.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(job.bitmaps[i].file.data()),
                  static_cast<std::streamsize>(job.bitmaps[i].file.size()));
        if (!out) {
            if (error) *error = WriteFailure(folder / name, errno);
            return false;
        }
        if (written) written->push_back(folder / name);
    }
    return true;
}

}  // namespace jobdecode

namespace jobdecode {
namespace {

// Reads a whole file; false with a message when it cannot be read.
bool ReadJobFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes, std::string& error) {
    // status follows a symbolic link, so a link to a job file is read like the file itself.
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec) {
        error = ec == std::errc::no_such_file_or_directory ? "no such file" : "cannot read it: " + ec.message();
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = "is a folder, not a job file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char chunk[1 << 16];
    // A short last chunk sets failbit, but gcount is still above zero, so its bytes are kept
    // before the eof check ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (in.eof()) break;
    }
    // Only bad() counts as a read error; reaching the end of the file sets eof and fail, which is
    // expected here.
    if (in.bad()) {
        error = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Decodes one file and reports on it. It returns kUnreadable when reading, clearing or writing
// fails, and otherwise kSound or kFaulty depending on whether the job decoded without errors.
int DecodeFile(const std::filesystem::path& file, const std::filesystem::path& folder, bool images,
               const std::string& program, std::ostream& out, std::ostream& err) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadJobFile(file, bytes, error)) {
        err << program << ": " << file.string() << ": " << error << "\n";
        return kUnreadable;
    }
    Job job = Decode(bytes);
    // A file that holds no job gets its error alone.
    if (job.HasHead()) out << file.string() << ": " << bytes.size() << " bytes\n" << Describe(job);
    for (const Error& e : job.errors)
        err << program << ": " << file.string() << ": error at byte offset " << e.offset << ": " << e.message << "\n";
    // The folder's pages are this job's alone: an earlier decode's go, whatever their count.
    if (images && job.HasHead()) {
        size_t removed = 0;
        if (!RemoveEarlierPages(folder, &removed, &error)) {
            err << program << ": " << error << "\n";
            return kUnreadable;
        }
        if (removed > 0)
            out << "removed " << removed << (removed == 1 ? " page" : " pages") << " of an earlier decode from "
                << folder.string() << "\n";
    }
    // Pages are written even from a faulty job; the "wrote" lines then say so.
    if (images && (!job.pages.empty() || !job.bitmaps.empty())) {
        std::vector<std::filesystem::path> written;
        if (!WritePages(job, folder, &written, &error)) {
            err << program << ": " << error << "\n";
            return kUnreadable;
        }
        for (const auto& path : written)
            out << "wrote " << path.string() << (job.Ok() ? "" : " (a page read whole from a faulty job)") << "\n";
    }
    return job.Ok() ? kSound : kFaulty;
}

}  // namespace

int DecodeFiles(const std::vector<std::filesystem::path>& files, const FileOptions& options, const std::string& program,
                std::ostream& out, std::ostream& err) {
    // The numerically largest code returned for any file becomes the exit code.
    int worst = kSound;
    std::vector<std::string> used;
    for (const auto& file : files) {
        std::filesystem::path folder;
        std::string name = file.filename().string() + "-pages";
        if (options.out.empty()) {
            // Without --out, pages go beside the job, so "dir/a.job" writes into
            // "dir/a.job-pages".
            folder = file.parent_path() / name;
        } else if (files.size() == 1) {
            folder = options.out;
        } else {
            // One subfolder per job, so that no job's pages replace another's.
            std::string unique = name;
            // Job files with the same name from different folders get "a.job-pages", then
            // "a.job-pages-2", "a.job-pages-3", and so on.
            for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n)
                unique = name + "-" + std::to_string(n);
            used.push_back(unique);
            folder = options.out / unique;
        }
        int code = DecodeFile(file, folder, options.images, program, out, err);
        // Flushing after each file keeps the report in order with the error lines on the other
        // stream.
        out.flush();
        worst = std::max(worst, code);
    }
    return worst;
}

}  // namespace jobdecode

int JobDecodeMain(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "jobdecode";
    jobdecode::FileOptions options;
    std::vector<std::filesystem::path> files;
    auto usage = [&] {
        std::cerr << "usage: " << program << " [--out FOLDER] [--no-images] FILE...\n";
        return jobdecode::kUnreadable;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // "--out" as the last argument has no folder to take, so it falls through to the usage
        // message.
        if (arg == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (arg == "--no-images") {
            options.images = false;
        } else if (!arg.empty() && arg[0] != '-') {
            files.push_back(arg);
        } else {
            return usage();
        }
    }
    if (files.empty()) return usage();
    return jobdecode::DecodeFiles(files, options, program, std::cout, std::cerr);
}
