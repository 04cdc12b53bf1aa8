// JPEG reading and writing through libjpeg.
//
// libjpeg's own error handler ends the process; ours jumps back to the caller with the
// library's message instead. Warnings that mean missing or damaged image data (a file cut
// short, a bad Huffman code) are errors here: a picture with grey holes must not print.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include "picture_detail.h"

namespace pictures::detail {
namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailJpeg(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

bool DamagingWarning(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void JpegMessage(j_common_ptr info, int level) {
    if (level < 0 && DamagingWarning(info->err->msg_code)) FailJpeg(info);
    // Other warnings and trace messages are not shown.
}

void SilentOutput(j_common_ptr) {}

void InstallErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = FailJpeg;
    errors.manager.emit_message = JpegMessage;
    errors.manager.output_message = SilentOutput;
    errors.message[0] = '\0';
}

// Adobe CMYK and YCCK files store the inks inverted: 255 means no ink.
void CmykRowToBgr(const uint8_t* in, uint8_t* out, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

// `data` followed by the JPEG end marker; false when memory runs out. Kept out of line so
// that no vector code stands in the function that calls setjmp.
[[gnu::noinline]] bool CopyWithEndMarker(const uint8_t* data, size_t size, std::vector<uint8_t>& ended) {
    try {
        ended.reserve(size + 2);
        ended.assign(data, data + size);
        ended.push_back(0xFF);
        ended.push_back(0xD9);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// `strip` sized to `bytes`; false when memory runs out (kept out of line, as above).
[[gnu::noinline]] bool ResizeStrip(std::vector<uint8_t>& strip, size_t bytes) {
    try {
        strip.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Mirrors a B,G,R row left to right.
[[gnu::noinline]] void MirrorRow(uint8_t* row, uint32_t width) {
    for (uint32_t a = 0, b = width - 1; a < b; ++a, --b) {
        uint8_t* p = row + 3 * static_cast<size_t>(a);
        uint8_t* q = row + 3 * static_cast<size_t>(b);
        for (int c = 0; c < 3; ++c) std::swap(p[c], q[c]);
    }
}

// Puts `rows` stored rows from `first` on (B,G,R, `step` bytes apart) into a picture shown
// with the stored rows as its columns: EXIF orientations 5 to 8 of a stored picture of
// `width` x `height`. Each stored column becomes a shown row, so every write below is one
// run of `rows` pixels.
[[gnu::noinline]] void PlaceTurnedRows(const uint8_t* strip, size_t step, uint32_t first, uint32_t rows, uint32_t width,
                                       uint32_t height, int orientation, Picture& shown) {
    const bool columnsDown = orientation == 5 || orientation == 6;    // stored column x is shown row x
    const bool rowsRightward = orientation == 5 || orientation == 8;  // stored row y is shown column y
    const size_t stride = shown.stride();
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = columnsDown ? x : width - 1 - x;
        uint8_t* out = shown.bits.data() + (static_cast<size_t>(width) - 1 - v) * stride;
        const uint8_t* in = strip + 3 * static_cast<size_t>(x);
        if (rowsRightward) {
            uint8_t* at = out + 3 * static_cast<size_t>(first);
            for (uint32_t r = 0; r < rows; ++r, at += 3, in += step) std::memcpy(at, in, 3);
        } else {
            uint8_t* at = out + 3 * (static_cast<size_t>(height) - 1 - first);
            for (uint32_t r = 0; r < rows; ++r, at -= 3, in += step) std::memcpy(at, in, 3);
        }
    }
}

// The orientation tag of the first EXIF marker the decoder kept; 1 when there is none.
int MarkedOrientation(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return ExifOrientation(m->data, m->data_length);
    return 1;
}

// Rows read in one go where they are turned into place.
constexpr uint32_t kStripRows = 16;

// A file read as far as the decoder asks, followed by an end marker when the file lacks one:
// the bytes the decoder gets from the same file held in memory (see Decode).
struct FileSource {
    jpeg_source_mgr manager;
    FILE* stream;
    bool addEnd;  // the end marker still to follow the file's own bytes
    JOCTET buffer[4096];
};

boolean FillFromFile(j_decompress_ptr info) {
    auto* source = reinterpret_cast<FileSource*>(info->src);
    size_t got = std::fread(source->buffer, 1, sizeof source->buffer, source->stream);
    if (got == 0) {
        // Past the end an end marker, as libjpeg's memory source gives one: with a warning
        // once the marker added to the file has been read too.
        if (!source->addEnd) WARNMS(info, JWRN_JPEG_EOF);
        source->addEnd = false;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void SkipInFile(j_decompress_ptr info, long count) {
    jpeg_source_mgr* source = info->src;
    if (count <= 0) return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillFromFile(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void LeaveFile(j_decompress_ptr) {}

}  // namespace

unsigned CoveringScale(uint32_t width, uint32_t height, uint32_t coverWidth, uint32_t coverHeight) {
    if (coverWidth == 0 || coverHeight == 0) return 8;
    for (unsigned m = 1; m < 8; ++m) {
        // The decoder's size at M/8: each side M/8 of the picture's, rounded up.
        const uint64_t w = (uint64_t{width} * m + 7) / 8, h = (uint64_t{height} * m + 7) / 8;
        if (w >= coverWidth && h >= coverHeight) return m;
    }
    return 8;
}

int ExifOrientation(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0xFFFF) return 1;
    ExifData* exif = exif_data_new();
    if (exif == nullptr) return 1;
    // Read as it stands: nothing added, nothing mended.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, data, static_cast<unsigned>(size));
    int orientation = 1;
    if (ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2 &&
        entry->data != nullptr) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8) orientation = value;
    }
    exif_data_unref(exif);
    return orientation;
}

namespace {

// Decodes `data` as DecodeJpeg says; with `file` set, reads the headers from it instead and
// gives only the facts. Everything with a destructor lives outside the stretch between
// setjmp and the decoding calls, so a jump back skips no destructor.
bool Decode(const uint8_t* data, size_t size, FileSource* file, const std::string& name, const ReadOptions& options,
            Picture* picture, PictureFacts& facts, std::string& error) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::vector<uint8_t> strip;  // rows read before they are put in place
    Picture decoded;
    std::string sizeError;
    std::vector<uint8_t> ended;
    std::memset(&info, 0, sizeof info);
    InstallErrors(errors);
    info.err = &errors.manager;

    // A file that lacks only its end marker holds the whole picture; give it the marker.
    // Had it been cut inside the image data, the decoder now meets the marker too early
    // and says so.
    const bool unended = file == nullptr && (size < 2 || data[size - 2] != 0xFF || data[size - 1] != 0xD9);
    if (unended && !CopyWithEndMarker(data, size, ended)) {
        error = name + ": not enough memory to decode the picture";
        return false;
    }
    // Live across setjmp: kept in memory, so a jump back finds them as they were.
    const uint8_t* volatile input = unended ? ended.data() : data;
    volatile size_t inputSize = unended ? ended.size() : size;

    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        error = name + ": corrupt or truncated JPEG data (" + errors.message + ")";
        return false;
    }
    jpeg_create_decompress(&info);
    if (file != nullptr)
        info.src = &file->manager;
    else
        jpeg_mem_src(&info, input, static_cast<unsigned long>(inputSize));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        error = name + ": the JPEG file holds no picture";
        return false;
    }
    const bool inked = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (inked) {
        info.out_color_space = JCS_CMYK;
    } else if (info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_YCbCr ||
               info.jpeg_color_space == JCS_RGB) {
        info.out_color_space = JCS_EXT_BGR;
    } else {
        jpeg_destroy_decompress(&info);
        error = name + ": JPEG colour space " + std::to_string(static_cast<int>(info.jpeg_color_space)) +
                " is not supported";
        return false;
    }
    if (!CheckSize(info.image_width, info.image_height, name, sizeError)) {
        jpeg_destroy_decompress(&info);
        error = sizeError;
        return false;
    }
    facts.orientation = MarkedOrientation(info);
    const int orientation = options.upright ? facts.orientation : 1;
    const bool turned = orientation >= 5;  // stored rows are shown as columns
    facts.width = turned ? info.image_height : info.image_width;
    facts.height = turned ? info.image_width : info.image_height;
    if (file != nullptr) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // A check decodes at the smallest scale; a picture at the smallest that covers what the
    // caller asks, in the stored picture's own directions.
    info.scale_num = picture == nullptr ? 1
                                        : CoveringScale(info.image_width, info.image_height,
                                                        turned ? options.coverHeight : options.coverWidth,
                                                        turned ? options.coverWidth : options.coverHeight);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    const uint32_t width = info.output_width, height = info.output_height;
    const size_t pixelBytes = inked ? 4 : 3;
    const bool stripped = picture == nullptr || turned;
    if (!(stripped ? ResizeStrip(strip, pixelBytes * width * kStripRows)
                   : !inked || ResizeStrip(strip, pixelBytes * width))) {
        jpeg_destroy_decompress(&info);
        error = name + ": not enough memory to decode the picture";
        return false;
    }
    if (picture != nullptr &&
        !AllocatePicture(turned ? height : width, turned ? width : height, name, decoded, sizeError)) {
        jpeg_destroy_decompress(&info);
        error = sizeError;
        return false;
    }
    const size_t stride = decoded.stride();
    while (info.output_scanline < height) {
        const uint32_t first = info.output_scanline;
        if (stripped) {
            // Rows read into the strip, then turned into place (or, for a check, let go).
            const uint32_t rows = std::min(kStripRows, height - first);
            JSAMPROW targets[kStripRows];
            for (uint32_t r = 0; r < rows; ++r) targets[r] = strip.data() + r * pixelBytes * width;
            for (uint32_t got = 0; got < rows;) {
                const JDIMENSION n = jpeg_read_scanlines(&info, targets + got, rows - got);
                if (n == 0) {
                    jpeg_destroy_decompress(&info);
                    error = name + ": truncated JPEG data";
                    return false;
                }
                got += n;
            }
            if (picture == nullptr) continue;
            // CMYK rows become B,G,R in place: each pixel's three bytes go no further than
            // its four came from.
            for (uint32_t r = 0; inked && r < rows; ++r)
                CmykRowToBgr(targets[r], targets[r], width, info.saw_Adobe_marker != 0);
            PlaceTurnedRows(strip.data(), pixelBytes * width, first, rows, width, height, orientation, decoded);
            continue;
        }
        // Read straight into its row: the rows as stored, upside down (4 and 3) and mirrored
        // (2 and 3).
        const uint32_t shownRow = orientation == 3 || orientation == 4 ? height - 1 - first : first;
        uint8_t* row = decoded.bits.data() + (height - 1 - shownRow) * stride;
        JSAMPROW target = inked ? strip.data() : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1) {
            jpeg_destroy_decompress(&info);
            error = name + ": truncated JPEG data";
            return false;
        }
        if (inked) CmykRowToBgr(strip.data(), row, width, info.saw_Adobe_marker != 0);
        if (orientation == 2 || orientation == 3) MirrorRow(row, width);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (picture != nullptr) *picture = std::move(decoded);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, const std::string& name, const ReadOptions& options,
                Picture* picture, PictureFacts& facts, std::string& error) {
    return Decode(data, size, nullptr, name, options, picture, facts, error);
}

bool ReadJpegFacts(FILE* stream, const std::string& name, const ReadOptions& options, PictureFacts& facts,
                   std::string& error) {
    FileSource source{};
    source.manager.init_source = LeaveFile;
    source.manager.fill_input_buffer = FillFromFile;
    source.manager.skip_input_data = SkipInFile;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = LeaveFile;
    source.stream = stream;
    // Whether the file ends with the end marker, from its last two bytes.
    uint8_t tail[2] = {};
    source.addEnd = !(fseeko(stream, -2, SEEK_END) == 0 && std::fread(tail, 1, 2, stream) == 2 && tail[0] == 0xFF &&
                      tail[1] == JPEG_EOI);
    std::rewind(stream);
    return Decode(nullptr, 0, &source, name, options, nullptr, facts, error);
}

}  // namespace pictures::detail

namespace pictures {

bool WriteJpeg(const std::filesystem::path& file, const ImageView& image, int quality, std::string& error) {
    const std::string name = file.string();
    if (!detail::CheckView(image, name, error)) return false;
    if (quality < 1 || quality > 100) {
        error = name + ": JPEG quality " + std::to_string(quality) + " is outside 1..100";
        return false;
    }
    detail::StagedFile staged(file);
    FILE* stream = staged.Open(error);
    if (stream == nullptr) return false;

    jpeg_compress_struct info;
    detail::JpegErrors errors;
    std::memset(&info, 0, sizeof info);
    detail::InstallErrors(errors);
    info.err = &errors.manager;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        error = name + ": cannot be written (" + errors.message + ")";
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, stream);
    info.image_width = image.width;
    info.image_height = image.height;
    switch (image.format) {
    case PixelFormat::Grey8:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case PixelFormat::Rgb24:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        break;
    case PixelFormat::Bgr24:
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        break;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(image.top_row + static_cast<ptrdiff_t>(info.next_scanline) * image.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return staged.Commit(error);
}

}  // namespace pictures
