// Reads a job stream front to back, keeping the printer's own count of the 320-byte
// alignment blocks.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "jobdecode/jobdecode.h"

namespace jobdecode {

// Prints at least two upper-case hex digits: Hex(0x1C) is "0x1C" and Hex(5) is "0x05", while a
// wider value such as 0x123 takes as many digits as it needs, inside the 16-byte buffer.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%02X", value);
    return text;
}

// The header is 3, 5 or 7 bytes for the short, 16-bit and 32-bit forms, plus the parameters held;
// the image data header holds none, so its Size is its 7 header bytes and its raster is counted
// apart.
uint64_t Command::Size() const {
    switch (form) {
    case Form::Short: return 3 + params.size();
    case Form::Long16: return 5 + params.size();
    case Form::Long32: return 7 + params.size();
    }
    return 0;
}

namespace {

// Every JOBSIZE line is exactly kLine bytes, and kBlock is the block the raster's start is aligned
// to.
constexpr uint64_t kLine = 256;
constexpr uint64_t kBlock = 320;
constexpr uint64_t kPageEndSize = 7;
// The fixed bytes that must follow each page's raster; their count is part of each page's JOBSIZE
// count and starts the next block count.
const uint8_t kPageEnd[kPageEndSize] = {0x00, 0x00, 0x14, 0x01, 0x00, 0x12, 0x00};
const std::string_view kUel = "\x1B%-12345X\r\n";
const std::string_view kLanguage = "@PJL ENTER LANGUAGE=QELO-PDL-KV7\r\n";
const std::string_view kEoj = "@PJL EOJ\r\n";

// The opcodes of a page head, in the order the printer takes them; the job start (0x01)
// comes first on the job's first page only.
const uint8_t kPageHeadOrder[] = {0x10, 0x1C, 0x09, 0x11, 0x1A, 0x28, 0x13, 0x04, 0x23, 0x19, 0x81, 0x8F, 0x82};

// Expected pad before a header of `extra` bytes when `count` bytes precede it in the block.
uint64_t ExpectedPad(uint64_t count, uint64_t extra) {
    // With 310 counted bytes and a 7-byte header, (310 + 7) % 320 = 317 gives a pad of 3, too
    // small, so it becomes 323, and 310 + 323 + 7 = 640 ends on a block boundary; with 300 bytes
    // the pad is simply 13.
    uint64_t pad = kBlock - (count + extra) % kBlock;
    if (pad < 5) pad += kBlock;  // the pad command's own header must fit
    return pad;
}

// A JOBSIZE line's text up to its zero byte, with the stream offset of its first byte so that
// faults in it can be placed.
struct Line {
    std::string text;
    uint64_t offset = 0;
};

// Walks the stream once with an explicit read position. Each reader stops at the first fault it
// records, and callers check Failed, or a returned offset of 0, before going on.
class Decoder {
public:
    // Keeps a pointer to the caller's bytes and a reference to the job, so both must outlive Run.
    Decoder(const uint8_t* data, size_t size, Job& job) : d_(data), size_(size), job_(job) {}

    void Run() {
        if (size_ == 0) return Fail(0, "empty stream");
        // A stream whose first two bytes are "BM" is read as back-to-back BMP pages; anything else
        // must be a printer job.
        if (size_ >= 2 && d_[0] == 'B' && d_[1] == 'M') {
            job_.kind = Job::Kind::Bitmap;
            return Bitmaps();
        }
        job_.kind = Job::Kind::PrinterJob;
        PrinterJob();
    }

private:
    bool Failed() const { return !job_.errors.empty(); }
    // Only the first fault is kept, so checks that still run after a failure cannot replace the
    // message that explains it.
    void Fail(uint64_t offset, std::string message) {
        if (!Failed()) job_.errors.push_back(Error{offset, std::move(message)});
    }
    bool Need(uint64_t at, uint64_t bytes, const std::string& what) {
        // The fault is placed at the stream end, and the message counts the bytes left from at, or
        // 0 when at is already past the end.
        if (at + bytes <= size_) return true;
        Fail(size_, "truncated: " + what + " at offset " + std::to_string(at) + " needs " + std::to_string(bytes) +
                        " bytes, the stream ends after " + std::to_string(size_ - (at < size_ ? at : size_)));
        return false;
    }
    // Command counts and parameters are big-endian; the little-endian readers serve only the BMP
    // headers.
    uint32_t BE16(uint64_t at) const { return (uint32_t(d_[at]) << 8) | d_[at + 1]; }
    uint32_t BE32(uint64_t at) const {
        return (uint32_t(d_[at]) << 24) | (uint32_t(d_[at + 1]) << 16) | (uint32_t(d_[at + 2]) << 8) | d_[at + 3];
    }
    uint32_t LE16(uint64_t at) const { return uint32_t(d_[at]) | (uint32_t(d_[at + 1]) << 8); }
    uint32_t LE32(uint64_t at) const { return LE16(at) | (LE16(at + 2) << 16); }
    // Checks first that the whole expected text is present, then places a mismatch at the first
    // differing byte.
    bool Expect(uint64_t at, std::string_view bytes, const std::string& what) {
        if (!Need(at, bytes.size(), what)) return false;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (d_[at + i] != static_cast<uint8_t>(bytes[i])) {
                Fail(at + i, what + ": unexpected byte " + Hex(d_[at + i]) + " (expected " +
                                 Hex(static_cast<uint8_t>(bytes[i])) + ")");
                return false;
            }
        return true;
    }

    // The 256-byte "JOBSIZE=" line: text, a zero, spaces, LF at byte 255.
    std::optional<Line> ReadLine(uint64_t at) {
        if (!Need(at, kLine, "the 256-byte JOBSIZE line")) return std::nullopt;
        if (d_[at + 255] != '\n') {
            Fail(at + 255, "JOBSIZE line does not end with LF");
            return std::nullopt;
        }
        // The text runs to the first zero among bytes 0 to 254: "JOBSIZE=PDL,1234" puts its zero
        // at byte 16 and needs spaces at bytes 17 to 254.
        uint64_t end = at;
        while (end < at + 255 && d_[end] != 0) ++end;
        if (end == at + 255) {
            Fail(at, "JOBSIZE line has no terminating zero byte");
            return std::nullopt;
        }
        // Every byte between the zero and the LF must be a space.
        for (uint64_t i = end + 1; i < at + 255; ++i)
            if (d_[i] != ' ') {
                Fail(i, "JOBSIZE line: byte " + Hex(d_[i]) + " where a space belongs");
                return std::nullopt;
            }
        Line line{std::string(reinterpret_cast<const char*>(d_ + at), end - at), at};
        if (line.text.rfind("JOBSIZE=", 0) != 0) {
            Fail(at, "block does not begin with \"JOBSIZE=\"");
            return std::nullopt;
        }
        return line;
    }

    // A decimal count at `pos` of the line's text; its offset in the stream for errors.
    std::optional<uint64_t> Count(const Line& line, size_t pos, size_t* end) {
        size_t i = pos;
        uint64_t n = 0;
        // At most 12 digits are read, so the value cannot overflow 64 bits; a 13th digit is then
        // not a comma and fails the check below.
        while (i < line.text.size() && line.text[i] >= '0' && line.text[i] <= '9' && i - pos < 12)
            n = n * 10 + static_cast<uint64_t>(line.text[i++] - '0');
        // A count needs at least one digit and must end either at the end of the text or at a
        // comma.
        if (i == pos || (i < line.text.size() && line.text[i] != ',')) {
            Fail(line.offset + pos, "JOBSIZE line: malformed count in \"" + line.text + "\"");
            return std::nullopt;
        }
        *end = i;
        return n;
    }

    void PrinterJob() {
        auto line = ReadLine(0);
        if (!line) return;
        const std::string prefix = "JOBSIZE=PJL-H,";
        // The stream's first line must start "JOBSIZE=PJL-H," followed by the count; anything else
        // ends decoding.
        if (line->text.rfind(prefix, 0) != 0) return Fail(0, "stream does not open with a job head (\"" + line->text + "\")");
        size_t end = 0;
        auto n = Count(*line, prefix.size(), &end);
        if (!n) return;
        uint64_t countAt = prefix.size();
        std::string rest = end < line->text.size() ? line->text.substr(end + 1) : "";
        // The text after the count's comma is split at its next comma into page size and media
        // size; with no second comma the media size is empty, and any further commas stay in it.
        size_t comma = rest.find(',');
        job_.pageSizeText = rest.substr(0, comma);
        job_.mediaSizeText = comma == std::string::npos ? "" : rest.substr(comma + 1);

        uint64_t pos = kLine;
        if (!Expect(pos, kUel, "job head: universal exit")) return;
        pos += kUel.size();
        if (!Expect(pos, "@PJL JOB NAME=\"", "job head: job line")) return;
        pos += 15;
        uint64_t titleStart = pos;
        while (pos < size_ && d_[pos] != '"' && d_[pos] >= 0x20) ++pos;
        // The title ends at the first quote or at any byte below 0x20; bytes from 0x80 up are
        // taken into it.
        if (!Need(pos, 1, "job head: job line")) return;
        if (d_[pos] != '"') return Fail(pos, "job head: control byte " + Hex(d_[pos]) + " in the title");
        job_.title.assign(reinterpret_cast<const char*>(d_ + titleStart), pos - titleStart);
        if (!Expect(pos, "\" ID=\"", "job head: job line")) return;
        pos += 6;
        uint64_t idStart = pos;
        while (pos < size_ && d_[pos] != '"' && d_[pos] >= 0x20) ++pos;
        if (!Need(pos, 1, "job head: identifier")) return;
        job_.identifier.assign(reinterpret_cast<const char*>(d_ + idStart), pos - idStart);
        // The identifier must be 12 to 16 bytes whose first 12 are decimal digits; its closing
        // quote is checked by the Expect that follows.
        if (job_.identifier.size() < 12 || job_.identifier.size() > 16)
            return Fail(idStart, "job head: identifier \"" + job_.identifier + "\" is not 12 digits and up to 4 characters");
        for (size_t i = 0; i < 12; ++i)
            if (job_.identifier[i] < '0' || job_.identifier[i] > '9')
                return Fail(idStart + i, "job head: identifier time stamp holds a non-digit");
        if (!Expect(pos, "\"\r\n", "job head: job line end")) return;
        pos += 3;
        if (!Expect(pos, kLanguage, "job head: language line")) return;
        job_.language = "QELO-PDL-KV7";
        pos += kLanguage.size();
        // The head's count covers the bytes after its 256-byte line, from the universal exit
        // through the language line.
        if (pos - kLine != *n)
            return Fail(countAt, "job head: JOBSIZE count " + std::to_string(*n) + " but the head holds " +
                                     std::to_string(pos - kLine) + " bytes");
        job_.headSize = pos;

        uint64_t align = pos;  // the first page counts from the whole job head
        // pageEnd stays 0 until a page is read, so a tail with no page before it counts its pad
        // from zero. After a page, later pages and the tail start their block count at the 7
        // page-end bytes, and neither their JOBSIZE lines nor the previous raster are added.
        uint64_t pageEnd = 0;
        while (!Failed()) {
            if (pos >= size_) return Fail(size_, "truncated: the stream ends without the job tail");
            auto block = ReadLine(pos);
            if (!block) return;
            if (block->text.rfind("JOBSIZE=PDL,", 0) == 0) {
                // Only the first page counts from the whole head, its JOBSIZE line included;
                // PageBlock returns 0 on a fault, and the loop then ends on Failed.
                pos = PageBlock(*block, job_.pages.empty() ? align : pageEnd);
                pageEnd = kPageEndSize;
            } else if (block->text.rfind("JOBSIZE=PJL-T,", 0) == 0) {
                pos = Tail(*block, pageEnd);
                if (Failed()) return;
                // The tail must be the last thing in the stream.
                if (pos != size_) return Fail(pos, "bytes after the job tail");
                job_.tail = true;
                return;
            } else {
                return Fail(pos, "unknown block \"" + block->text + "\"");
            }
        }
    }

    // One command at `at`; false on a malformed header.
    bool ReadCommand(uint64_t at, Command& command) {
        if (!Need(at, 3, "command header")) return false;
        uint8_t first = d_[at];
        if (d_[at + 1] != 0x00) {
            Fail(at + 1, "command: second header byte " + Hex(d_[at + 1]) + " is not 0x00");
            return false;
        }
        command.offset = at;
        command.opcode = d_[at + 2];
        uint64_t n = 0, header = 3;
        // Every header is a form byte, a 0x00 and the opcode. 0x80 and 0xC0 mark the 16- and
        // 32-bit big-endian counts that follow, so a short form can never carry 128 or 192
        // parameter bytes.
        if (first == 0x80) {
            if (!Need(at, 5, "command header")) return false;
            command.form = Command::Form::Long16;
            n = BE16(at + 3);
            header = 5;
        } else if (first == 0xC0) {
            if (!Need(at, 7, "command header")) return false;
            command.form = Command::Form::Long32;
            n = BE32(at + 3);
            header = 7;
        } else {
            // Any other first byte is the short form's parameter count (the box command's
            // count reaches 249).
            command.form = Command::Form::Short;
            n = first;
        }
        // For the image data header, length is the raster size and params stays empty, so no bytes
        // past the header are required here; PageBlock checks and copies the raster.
        command.length = n;
        // The image data header counts the raster that follows it as its parameters.
        if (command.opcode == 0x82) return true;
        if (!Need(at + header, n, "parameters of command " + Hex(command.opcode))) return false;
        command.params.assign(d_ + at + header, d_ + at + header + n);
        return true;
    }

    // A fixed-length command must hold exactly its expected count of parameter bytes.
    bool CheckLength(const Command& c, size_t expected) {
        if (c.params.size() == expected) return true;
        Fail(c.offset, "command " + Hex(c.opcode) + " carries " + std::to_string(c.params.size()) +
                           " parameter bytes, expected " + std::to_string(expected));
        return false;
    }
    // A big-endian signed 16-bit value at p[i], so the bytes 0xFF 0xFE read as -2.
    static int32_t S16(const std::vector<uint8_t>& p, size_t i) {
        return static_cast<int16_t>((uint16_t(p[i]) << 8) | p[i + 1]);
    }

    // A page: its line, the page head, the raster and the page end. Returns the offset after it.
    uint64_t PageBlock(const Line& line, uint64_t align) {
        Page page;
        page.offset = line.offset;
        size_t end = 0;
        // The count starts after "JOBSIZE=PDL,", 12 bytes, and must run to the end of the text.
        auto n = Count(line, 12, &end);
        if (!n) return 0;
        if (end != line.text.size()) {
            Fail(line.offset + end, "page JOBSIZE line: unexpected text after the count");
            return 0;
        }
        page.declaredCount = *n;
        uint64_t pos = line.offset + kLine;
        uint64_t commandsStart = pos;
        size_t expect = 0;
        // Only the job's first page opens with the job start command, which takes no parameters;
        // its size joins the block count, but it has no place in kPageHeadOrder.
        bool first = job_.pages.empty();
        while (true) {
            Command c;
            if (!ReadCommand(pos, c)) return 0;
            if (first && page.commands.empty()) {
                if (c.opcode != 0x01) {
                    Fail(pos, "first page: expected the job start command 0x01, found " + Hex(c.opcode));
                    return 0;
                }
                if (!CheckLength(c, 0)) return 0;
                page.jobStart = true;
                page.commands.push_back(c);
                align += c.Size();
                pos += c.Size();
                continue;
            }
            // Each further command must be the next opcode of kPageHeadOrder, so none may be
            // missing, repeated or moved; the loop ends after 0x82, the last opcode of the order.
            if (expect >= sizeof(kPageHeadOrder) || c.opcode != kPageHeadOrder[expect]) {
                Fail(pos, "page head: unexpected command " + Hex(c.opcode) +
                              (expect < sizeof(kPageHeadOrder) ? " (expected " + Hex(kPageHeadOrder[expect]) + ")" : ""));
                return 0;
            }
            ++expect;
            const auto& p = c.params;
            switch (c.opcode) {
            case 0x10: case 0x13: case 0x81:
                if (!CheckLength(c, 0)) return 0;
                break;
            case 0x1C:
                if (!CheckLength(c, 15)) return 0;
                // Seven big-endian signed values in the adjust order, then one byte for the gamma
                // curve: 7 × 2 + 1 = 15.
                for (size_t i = 0; i < 7; ++i) page.adjust[i] = S16(p, 2 * i);
                page.gammaCurve = p[14];
                break;
            case 0x09:
                if (!CheckLength(c, 2)) return 0;
                page.copies = (uint32_t(p[0]) << 8) | p[1];
                break;
            case 0x11:
                if (!CheckLength(c, 1)) return 0;
                break;
            case 0x1A: case 0x19: {
                if (!CheckLength(c, 8)) return 0;
                auto& r = c.opcode == 0x1A ? page.drawing : page.clipping;
                for (size_t i = 0; i < 4; ++i) r[i] = S16(p, 2 * i);
                break;
            }
            case 0x28: {
                // The first byte is the box count and each box is four signed 16-bit values, so 2
                // boxes need 1 + 16 = 17 bytes and a count of zero needs just 1.
                if (p.empty() || p.size() != 1 + 8 * size_t(p[0])) {
                    Fail(c.offset, "box command: its length does not match its box count");
                    return 0;
                }
                for (size_t b = 0; b < p[0]; ++b)
                    page.boxes.push_back({S16(p, 1 + 8 * b), S16(p, 3 + 8 * b), S16(p, 5 + 8 * b), S16(p, 7 + 8 * b)});
                break;
            }
            case 0x04:
                if (!CheckLength(c, 1)) return 0;
                break;
            case 0x23:
                if (!CheckLength(c, 12)) return 0;
                // Bytes 0, 1 and 11 must hold fixed values; width and height are big-endian at
                // bytes 2 and 4, and the bit depth is byte 10.
                if (p[0] != 0x01 || p[1] != 0x09 || p[11] != 0xFF) {
                    Fail(c.offset, "page geometry command: malformed parameters");
                    return 0;
                }
                page.width = (uint32_t(p[2]) << 8) | p[3];
                page.height = (uint32_t(p[4]) << 8) | p[5];
                page.depth = p[10];
                break;
            case 0x8F: {
                // The pad is held to the bytes counted so far plus the 7-byte image header after
                // it, so the raster starts on a block boundary of that count: 613 counted bytes
                // need a pad of 20, since 613 + 20 + 7 = 640.
                uint64_t wanted = ExpectedPad(align, 7);
                if (c.Size() != wanted) {
                    Fail(c.offset, "pad of " + std::to_string(c.Size()) + " bytes leaves the raster off the " +
                                       "320-byte alignment (expected " + std::to_string(wanted) + ")");
                    return 0;
                }
                page.padLength = static_cast<uint32_t>(c.Size());
                break;
            }
            case 0x82: {
                if (c.form != Command::Form::Long32) {
                    Fail(c.offset, "image data header: not in the 32-bit long form");
                    return 0;
                }
                page.rasterSize = c.length;
                // Depth is in bits and is divided down to whole bytes per pixel, so a 1200 × 1800
                // page of depth 8 needs 2,160,000 bytes, and any depth under 8 expects 0.
                uint64_t expected = uint64_t(page.width) * page.height * (page.depth / 8);
                if (page.rasterSize != expected) {
                    Fail(c.offset, "image header announces " + std::to_string(page.rasterSize) + " raster bytes, the page geometry " +
                                       std::to_string(page.width) + " x " + std::to_string(page.height) + " x " +
                                       std::to_string(page.depth) + " bits needs " + std::to_string(expected));
                    return 0;
                }
                break;
            }
            }
            page.commands.push_back(std::move(c));
            // The block count and the read position both advance by the command's full size; for
            // 0x82 that is its 7 header bytes, which leaves pos at the raster.
            align += page.commands.back().Size();
            pos += page.commands.back().Size();
            if (page.commands.back().opcode == 0x82) break;
        }
        uint64_t commandBytes = pos - commandsStart;
        page.rasterOffset = pos;
        if (!Need(pos, page.rasterSize, "raster of page " + std::to_string(job_.pages.size() + 1))) return 0;
        page.raster.assign(d_ + pos, d_ + pos + page.rasterSize);
        pos += page.rasterSize;
        if (!Expect(pos, std::string_view(reinterpret_cast<const char*>(kPageEnd), kPageEndSize), "page end")) return 0;
        pos += kPageEndSize;
        // The page's count covers its commands from after the line, its raster and the page end,
        // but not its 256-byte line.
        uint64_t actual = commandBytes + page.rasterSize + kPageEndSize;
        if (actual != page.declaredCount) {
            Fail(line.offset + 12, "page JOBSIZE count " + std::to_string(page.declaredCount) + " but the page holds " +
                                       std::to_string(actual) + " bytes");
            return 0;
        }
        job_.pages.push_back(std::move(page));
        return pos;
    }

    // Reads the tail: after its "JOBSIZE=PJL-T," line come a pad command, a three-zero-byte end
    // command, the end-of-job line and the universal exit, in that order.
    uint64_t Tail(const Line& line, uint64_t align) {
        size_t end = 0;
        auto n = Count(line, 14, &end);
        if (!n) return 0;
        uint64_t pos = line.offset + kLine;
        Command pad;
        if (!ReadCommand(pos, pad)) return 0;
        // The pad is checked with align, which is the 7 page-end bytes after a page or 0 with
        // none, and with 35 further bytes counted past it.
        uint64_t wanted = ExpectedPad(align, 35);
        if (pad.opcode != 0x8F) {
            Fail(pos, "job tail: expected the pad command 0x8F, found " + Hex(pad.opcode));
            return 0;
        }
        if (pad.Size() != wanted) {
            Fail(pos, "job tail: pad of " + std::to_string(pad.Size()) + " bytes, expected " + std::to_string(wanted));
            return 0;
        }
        pos += pad.Size();
        if (!Expect(pos, std::string_view("\0\0\0", 3), "job tail: end command")) return 0;
        pos += 3;
        if (!Expect(pos, kEoj, "job tail: end of job")) return 0;
        pos += kEoj.size();
        if (!Expect(pos, kUel, "job tail: universal exit")) return 0;
        pos += kUel.size();
        // The tail's count covers everything after its 256-byte line up to the end of the
        // universal exit.
        uint64_t actual = pos - line.offset - kLine;
        if (actual != *n) {
            Fail(line.offset + 14, "job tail: JOBSIZE count " + std::to_string(*n) + " but the tail holds " +
                                       std::to_string(actual) + " bytes");
            return 0;
        }
        return pos;
    }

    void Bitmaps() {
        uint64_t pos = 0;
        while (pos < size_ && !Failed()) {
            // Each page must hold the 14-byte file header and the 40-byte information header
            // before any field is read.
            if (!Need(pos, 54, "BMP headers of page " + std::to_string(job_.bitmaps.size() + 1))) return;
            if (d_[pos] != 'B' || d_[pos + 1] != 'M') return Fail(pos, "bitmap page does not begin with \"BM\"");
            uint32_t fileSize = LE32(pos + 2);
            int32_t width = static_cast<int32_t>(LE32(pos + 18));
            int32_t height = static_cast<int32_t>(LE32(pos + 22));
            if (LE32(pos + 10) != 54) return Fail(pos + 10, "BMP pixel offset is not 54");
            if (LE32(pos + 14) != 40) return Fail(pos + 14, "BMP information header size is not 40");
            if (width < 0 || height < 0) return Fail(pos + 18, "BMP size is negative");
            if (LE16(pos + 26) != 1 || LE16(pos + 28) != 24) return Fail(pos + 26, "BMP is not one plane of 24 bits");
            if (LE32(pos + 30) != 0) return Fail(pos + 30, "BMP is compressed");
            // Rows are padded to a multiple of 4 bytes: a width of 1001 gives (24024 + 31) / 8 =
            // 3006, rounded down to 3004, one byte past the 3003 pixel bytes.
            uint64_t rowBytes = ((uint64_t(width) * 24 + 31) / 8) & ~uint64_t{3};
            uint64_t expected = rowBytes * uint64_t(height) + 54;
            // The declared file size must equal the row bytes times the height plus the 54 header
            // bytes exactly, and the next page begins right after it.
            if (fileSize != expected)
                return Fail(pos + 2, "BMP file size " + std::to_string(fileSize) + " does not match " + std::to_string(width) +
                                         " x " + std::to_string(height) + " (" + std::to_string(expected) + ")");
            if (!Need(pos, fileSize, "bitmap page " + std::to_string(job_.bitmaps.size() + 1))) return;
            BitmapPage page;
            page.offset = pos;
            page.width = width;
            page.height = height;
            page.file.assign(d_ + pos, d_ + pos + fileSize);
            job_.bitmaps.push_back(std::move(page));
            pos += fileSize;
        }
    }

    const uint8_t* d_;
    uint64_t size_;
    Job& job_;
};

}  // namespace

// Builds the Job through a Decoder that writes into it; on a fault the Job keeps what was read
// before it, with its single error.
Job Decode(const uint8_t* data, size_t size) {
    Job job;
    Decoder(data, size, job).Run();
    return job;
}

}  // namespace jobdecode
