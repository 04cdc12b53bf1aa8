// An independent reader of the RT-310 printer job byte stream: it checks a job as the
// printer would take it (framing, every JOBSIZE count, command syntax, block alignment,
// raster size, page end, tail), reports the job's title, identifier and pages, and can
// write each page's grey raster as a PNG. Streams made in the bitmap mode (one BMP image per
// page) are split into their pages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace jobdecode {

// One page-description command as it stands in the stream.
struct Command {
    uint64_t offset = 0;  // of its first byte
    uint8_t opcode = 0;
    enum class Form { Short, Long16, Long32 } form = Form::Short;
    std::vector<uint8_t> params;  // empty for the image data header, whose data is the raster
    uint64_t length = 0;          // parameter bytes as the header counts them
    uint64_t Size() const;  // bytes of the command in the stream (for the image data header: its 7)
};

struct Page {
    uint64_t offset = 0;          // of the page's 256-byte line
    uint64_t declaredCount = 0;   // the count in that line
    std::vector<Command> commands;  // the page head, from its first command to the image header
    bool jobStart = false;        // the page carries the job start command
    uint32_t width = 0, height = 0, depth = 0;  // page geometry
    uint32_t copies = 0;
    std::array<int32_t, 4> drawing{};   // x, y, w, h
    std::array<int32_t, 4> clipping{};  // x, y, w, h
    std::vector<std::array<int32_t, 4>> boxes;
    std::array<int32_t, 7> adjust{};  // adjustr, g, b, dark, light, sharp, gamma
    uint32_t gammaCurve = 0;
    uint32_t padLength = 0;       // bytes of the pad command before the image header
    uint64_t rasterOffset = 0;
    uint64_t rasterSize = 0;      // bytes announced by the image header
    std::vector<uint8_t> raster;  // width * height grey bytes, first printed row first
};

struct BitmapPage {
    uint64_t offset = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> file;  // the whole BMP file image
};

struct Error {
    uint64_t offset = 0;  // where in the stream the fault lies
    std::string message;
};

struct Job {
    enum class Kind { Unknown, PrinterJob, Bitmap } kind = Kind::Unknown;
    // Printer job: the head's fields.
    uint64_t headSize = 0;
    std::string pageSizeText, mediaSizeText;
    std::string title, identifier, language;
    std::vector<Page> pages;
    bool tail = false;  // the job tail was read
    // Bitmap mode.
    std::vector<BitmapPage> bitmaps;
    // The first fault ends the decoding; an empty list means the stream is sound.
    std::vector<Error> errors;
    bool Ok() const { return errors.empty(); }
    // Something of a job was read: a whole job head, or a bitmap page.
    bool HasHead() const { return (kind == Kind::PrinterJob && headSize > 0) || !bitmaps.empty(); }
};

// Decodes a whole stream.
Job Decode(const uint8_t* data, size_t size);
inline Job Decode(const std::vector<uint8_t>& bytes) { return Decode(bytes.data(), bytes.size()); }

// A byte or an opcode as the reports write it ("0x1C").
std::string Hex(unsigned value);

// A readable report of the job: head, pages with their commands, tail, errors.
std::string Describe(const Job& job);

// Writes a page's raster as an 8-bit grey PNG, deflated in `strips` parts on as many threads
// (0: as PngStripCount says). False with a message on failure.
// Why `file` could not be written, from the errno of the failed write: "cannot write FILE: no
// space left on the device that holds FOLDER" for a full disk (ENOSPC, EDQUOT, or EFBIG from a
// file-size limit), else with the system's words.
std::string WriteFailure(const std::filesystem::path& file, int error);

bool WritePagePng(const Page& page, const std::filesystem::path& file, std::string* error, unsigned strips = 0);
// The PNG file of a page, as WritePagePng writes it, into `png`.
bool PagePng(const Page& page, std::vector<uint8_t>& png, std::string* error, unsigned strips = 0);
// The parts a page of `height` rows is deflated in by default: one a processor, at most four,
// each of at least 64 rows.
unsigned PngStripCount(uint32_t height);

// The file in a folder of pages that records the pages WritePages wrote there.
inline constexpr const char* kPageRecordName = ".jobdecode-pages";
struct PagesWritten {
    std::vector<std::filesystem::path> written;
    size_t earlierGone = 0;  // pages of an earlier decode replaced or removed
};
// Writes every page of the job into `folder` (page-001.png ..., or page-001.bmp ... for the
// bitmap mode), each as a new file of its own made beside its name and then put there; never
// through a link, never in place of a file it did not write. A name already taken by anything
// but a page an earlier WritePages wrote there and that is unchanged since (a user's file, a
// link, a folder, the job file `input` itself) is refused, naming it, before anything is
// written. The earlier pages the job does not replace are removed, except those changed since;
// the folder's record (kPageRecordName) then names this job's pages. False with a message.
bool WritePages(const Job& job, const std::filesystem::path& folder, const std::filesystem::path& input,
                PagesWritten* result, std::string* error);

// Decoding job files, as the command line does.
struct FileOptions {
    std::filesystem::path out;  // empty: each file's pages beside it, in "<file name>-pages"
    bool images = true;         // write the page images
};
// Exit codes of the decoder.
inline constexpr int kSound = 0;       // every job is sound
inline constexpr int kFaulty = 1;     // a job is faulty (its pages read whole are still written)
inline constexpr int kNotWritten = 1;  // a job's pages cannot be written, or a name they take is in the way
inline constexpr int kUnreadable = 2;  // a usage error, or a file that cannot be read

// Decodes each file on its own: the report goes to `out`, each fault (named by `program` and
// the file) to `err`; a folder, an unreadable file or a faulty job gets its message and the
// next file is still decoded. With images, the pages go into the file's folder as WritePages
// puts them, and the count of an earlier decode's pages replaced or removed there is said.
// With `options.out` and several files, each file's pages go to
// a subfolder of their own, "<file name>-pages"; with one file, into `options.out` itself.
// Answers the worst exit code of the files.
int DecodeFiles(const std::vector<std::filesystem::path>& files, const FileOptions& options, const std::string& program,
                std::ostream& out, std::ostream& err);

}  // namespace jobdecode

// The command line: argv[0] names the program (or the subcommand), then
//   [--out FOLDER] [--no-images] FILE...
// Prints the report to standard output and each fault, with its byte offset, to standard
// error (DecodeFiles). Page images go to FOLDER (default: FILE's name followed by "-pages",
// beside it). Returns 0 when every job is sound, 1 when one is faulty or its pages cannot be
// written (a name they take is in the way), 2 for a usage error or a file that cannot be read.
int JobDecodeMain(int argc, char** argv);
