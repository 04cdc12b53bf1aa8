// Pages as 8-bit grey PNG files, written fast: a print waits while the printer writes its
// sheet. Every row is predicted from the row above (photos change little from row to row, and
// trying every filter on every row costs more than the deflating) and the rows are deflated as
// runs at the fastest level, in strips on several threads. Each strip is a deflate stream of
// its own that ends on a byte boundary without closing the stream, so the strips joined in
// order are one zlib stream; its checksum is put together from the strips' checksums.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "jobdecode/jobdecode.h"

namespace jobdecode {
namespace {

constexpr uint8_t kFilterUp = 2;
constexpr uint32_t kRowsPerStripAtLeast = 64;  // fewer rows are not worth a thread
constexpr unsigned kStripsAtMost = 4;

struct Strip {
    uint32_t first = 0, end = 0;  // rows
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    uLong filteredBytes = 0;
    bool ok = false;
};

// Deflates what `z` holds with `flush`, appending the output to `to`: the result of the last
// call (the usual loop: again while the output space filled up).
int Pump(z_stream& z, int flush, std::vector<uint8_t>& to) {
    uint8_t chunk[1 << 16];
    int result;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return result;
        to.insert(to.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
    return result;
}

// Filters and deflates the strip's rows one at a time (no copy of the strip is made); the
// last strip closes the stream.
void DeflateStrip(const Page& page, bool last, Strip& strip) {
    z_stream z{};
    // Raw deflate: the zlib header and checksum are written once, around all strips.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
    std::vector<uint8_t> filtered(size_t(page.width) + 1);
    filtered[0] = kFilterUp;
    bool ok = true;
    for (uint32_t y = strip.first; y < strip.end && ok; ++y) {
        const uint8_t* row = page.raster.data() + uint64_t(y) * page.width;
        if (y == 0) {
            std::memcpy(&filtered[1], row, page.width);
        } else {
            const uint8_t* above = row - page.width;
            for (uint32_t x = 0; x < page.width; ++x) filtered[1 + x] = static_cast<uint8_t>(row[x] - above[x]);
        }
        strip.adler = adler32(strip.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        strip.filteredBytes += static_cast<uLong>(filtered.size());
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        ok = Pump(z, Z_NO_FLUSH, strip.deflated) != Z_STREAM_ERROR;
    }
    if (ok) {
        // The last strip ends the stream; the others end on a byte boundary, the stream open.
        const int result = Pump(z, last ? Z_FINISH : Z_SYNC_FLUSH, strip.deflated);
        strip.ok = last ? result == Z_STREAM_END : result != Z_STREAM_ERROR;
    }
    deflateEnd(&z);
}

void PutU32(std::vector<uint8_t>& to, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    to.insert(to.end(), bytes, bytes + 4);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& to, const char* type, const std::vector<uint8_t>& data) {
    PutU32(to, static_cast<uint32_t>(data.size()));
    const size_t typeAt = to.size();
    to.insert(to.end(), type, type + 4);
    to.insert(to.end(), data.begin(), data.end());
    const uLong crc = crc32(0, to.data() + typeAt, static_cast<uInt>(to.size() - typeAt));
    PutU32(to, static_cast<uint32_t>(crc));
}

}  // namespace

unsigned PngStripCount(uint32_t height) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t byRows = std::max<uint32_t>(1, height / kRowsPerStripAtLeast);
    return static_cast<unsigned>(std::min<uint64_t>({cores, kStripsAtMost, byRows}));
}

bool PagePng(const Page& page, std::vector<uint8_t>& png, std::string* error, unsigned strips) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (page.depth != 8) return fail("only 8-bit pages can be written as PNG");
    if (page.width == 0 || page.height == 0) return fail("the page has no pixels");
    if (page.raster.size() < uint64_t(page.width) * page.height) return fail("the page's raster is incomplete");
    // One zlib call takes at most 4 GiB; a strip of a page this large would not fit.
    if ((uint64_t(page.width) + 1) * page.height > 0xFFFFFFFFull) return fail("the page is too large for a PNG file");

    strips = std::clamp<unsigned>(strips == 0 ? PngStripCount(page.height) : strips, 1, page.height);
    std::vector<Strip> parts(strips);
    for (unsigned i = 0; i < strips; ++i) {
        parts[i].first = static_cast<uint32_t>(uint64_t(page.height) * i / strips);
        parts[i].end = static_cast<uint32_t>(uint64_t(page.height) * (i + 1) / strips);
    }
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < strips; ++i) {
        try {
            helpers.emplace_back(DeflateStrip, std::cref(page), i + 1 == strips, std::ref(parts[i]));
        } catch (const std::system_error&) {
            DeflateStrip(page, i + 1 == strips, parts[i]);  // no thread to be had: here, then
        }
    }
    DeflateStrip(page, strips == 1, parts[0]);
    for (auto& helper : helpers) helper.join();

    std::vector<uint8_t> stream{0x78, 0x01};  // deflate, 32 KiB window, fastest level
    uLong adler = 1;
    for (const Strip& part : parts) {
        if (!part.ok) return fail("cannot compress the page");
        stream.insert(stream.end(), part.deflated.begin(), part.deflated.end());
        adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.filteredBytes));
    }
    PutU32(stream, static_cast<uint32_t>(adler));

    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutU32(header, page.width);
    PutU32(header, page.height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, adaptive filters, not interlaced
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", stream);
    PutChunk(png, "IEND", {});
    return true;
}

bool WritePagePng(const Page& page, const std::filesystem::path& file, std::string* error, unsigned strips) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    std::vector<uint8_t> png;
    if (!PagePng(page, png, error, strips)) return false;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return fail("cannot create " + file.string() + ": " + std::strerror(errno));
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    int why = written ? 0 : errno;
    if (std::fclose(out) != 0 && why == 0) why = errno;
    if (!written || why != 0) return fail(WriteFailure(file, why));
    return true;
}

std::string WriteFailure(const std::filesystem::path& file, int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return "cannot write " + file.string() + ": no space left on the device that holds " +
               std::filesystem::absolute(file).parent_path().string();
    return "cannot write " + file.string() + (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
}

}  // namespace jobdecode
