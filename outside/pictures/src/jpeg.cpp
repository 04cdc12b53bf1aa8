// JPEG reading and writing through libjpeg.
//
// libjpeg's own error handler ends the process; ours jumps back to the caller with the
// library's message instead. Warnings that mean missing or damaged image data (a file cut
// short, a bad Huffman code) are errors here: a picture with grey holes must not print.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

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

}  // namespace

// Everything with a destructor lives outside the stretch between setjmp and the decoding
// calls, so a jump back skips no destructor.
bool DecodeJpeg(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
                std::string& error) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::vector<uint8_t> inks;
    Picture decoded;
    std::string sizeError;
    std::vector<uint8_t> ended;
    std::memset(&info, 0, sizeof info);
    InstallErrors(errors);
    info.err = &errors.manager;

    // A file that lacks only its end marker holds the whole picture; give it the marker.
    // Had it been cut inside the image data, the decoder now meets the marker too early
    // and says so.
    const bool unended = size < 2 || data[size - 2] != 0xFF || data[size - 1] != 0xD9;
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
    jpeg_mem_src(&info, input, static_cast<unsigned long>(inputSize));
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
    jpeg_start_decompress(&info);
    if (!AllocatePicture(info.output_width, info.output_height, name, decoded, sizeError)) {
        jpeg_destroy_decompress(&info);
        error = sizeError;
        return false;
    }
    if (inked) {
        try {
            inks.resize(static_cast<size_t>(info.output_width) * 4);
        } catch (const std::bad_alloc&) {
            jpeg_destroy_decompress(&info);
            error = name + ": not enough memory to decode the picture";
            return false;
        }
    }
    const size_t stride = decoded.stride();
    const uint32_t height = info.output_height;
    while (info.output_scanline < height) {
        uint8_t* row = decoded.bits.data() + (height - 1 - info.output_scanline) * stride;
        JSAMPROW target = inked ? inks.data() : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1) {
            jpeg_destroy_decompress(&info);
            error = name + ": truncated JPEG data";
            return false;
        }
        if (inked) CmykRowToBgr(inks.data(), row, info.output_width, info.saw_Adobe_marker != 0);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    picture = std::move(decoded);
    return true;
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
