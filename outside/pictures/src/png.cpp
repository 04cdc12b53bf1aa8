// PNG reading and writing through libpng.
//
// libpng reports errors by jumping to the point set with setjmp; our handlers keep its
// message and the readers say what went wrong with which file. Every colour type and depth
// becomes 8-bit B,G,R; transparent pixels are laid on white paper.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "picture_detail.h"

namespace pictures::detail {
namespace {

// State shared with the libpng callbacks: a buffer for the error message, and a read source that
// is either memory (data, size, at) or a stream.
struct PngContext {
    char message[256] = "";
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    FILE* stream = nullptr;  // read from instead of `data` when set
};

// Copies libpng's message into the context, then jumps back to the setjmp in Decode or WritePng,
// where it goes into `error`. snprintf cuts long messages to fit the 256-byte buffer. The function
// must not return, as libpng requires of an error handler.
[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors reach the caller.
void PngWarn(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->stream != nullptr) {
        // A short read from the stream ends the decode through PngFail, as in the memory case.
        if (std::fread(out, 1, length, context->stream) != length) png_error(png, "the file ends too early");
        return;
    }
    // Comparing what is left with `length`, instead of adding `at + length`, cannot overflow.
    if (context->size - context->at < length) png_error(png, "the file ends too early");
    std::memcpy(out, context->data + context->at, length);
    context->at += length;
}

// Lays a B,G,R,A row on white.
void OntoWhite(const uint8_t* in, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        const uint32_t a = in[3];
        // Each channel is mixed with white by alpha and rounded to nearest. a=255 keeps the colour
        // and a=0 gives 255; colour 0 at a=128 gives (0 + 32385 + 127) / 255 = 127.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
}

// Decodes into `picture`, or with `picture` null reads only as far as the image data and
// gives the picture's facts. Everything with a destructor is made before setjmp, so a jump
// back skips none.
bool Decode(PngContext& context, const std::string& name, Picture* picture, PictureFacts& facts,
            std::string& error) {
    Picture decoded;
    std::vector<uint8_t> scratch;
    std::vector<png_bytep> rows;
    std::string sizeError;

    // If creating the read struct fails, png is null and so is info, so one test covers both
    // allocations.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngFail, PngWarn);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = name + ": not enough memory to decode the picture";
        return false;
    }
    // Every libpng error after this point lands here, including those raised by PngRead. This path
    // frees libpng's structures; the locals made above are destroyed normally on return.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = name + ": corrupt or truncated PNG data (" + context.message + ")";
        return false;
    }
    png_set_read_fn(png, &context, PngRead);
    // Sizes are checked against our own limits below, with a message that says so.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (!CheckSize(width, height, name, sizeError)) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = sizeError;
        return false;
    }
    // These requests turn every colour type into 8-bit channels in B,G,R order, adding alpha
    // wherever a tRNS chunk or an alpha channel exists. png_read_update_info then reports the
    // resulting layout.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // More than one pass means an interlaced picture, which decides below how rows are read.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // Any layout the transformations did not bring to 8 bits with 3 or 4 channels is refused.
    if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4)) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = name + ": PNG pixel layout not supported";
        return false;
    }
    // The facts path stops here, after the headers and before any pixel data is read.
    if (picture == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        facts = PictureFacts{width, height, 1};
        return true;
    }
    // Allocation errors go into sizeError so the libpng structures can be freed before returning.
    bool ready = AllocatePicture(width, height, name, decoded, sizeError);
    if (ready) {
        try {
            rows.resize(height);
            // With transparency the rows go through a scratch buffer; an interlaced
            // picture needs all of them at once, a plain one one row at a time.
            if (channels == 4) scratch.resize(static_cast<size_t>(width) * 4 * (passes > 1 ? height : 1));
        } catch (const std::bad_alloc&) {
            sizeError = name + ": not enough memory to decode the picture";
            ready = false;
        }
    }
    if (!ready) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = sizeError;
        return false;
    }
    const size_t stride = decoded.stride();
    uint8_t* const bits = decoded.bits.data();
    // PNG rows run top down while the picture stores them bottom-up, so row y goes to stored row
    // height-1-y. In a 4-row picture, row 0 lands 3 strides in.
    auto stored = [&](png_uint_32 y) { return bits + (height - 1 - y) * stride; };
    if (channels == 3) {
        // Without alpha, libpng writes straight into the picture's rows.
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = stored(y);
        png_read_image(png, rows.data());
    } else if (passes > 1) {
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = scratch.data() + static_cast<size_t>(y) * width * 4;
        png_read_image(png, rows.data());
        // With the whole interlaced image in scratch, each row is laid on white into its place.
        for (png_uint_32 y = 0; y < height; ++y) OntoWhite(rows[y], stored(y), width);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, scratch.data(), nullptr);
            OntoWhite(scratch.data(), stored(y), width);
        }
    }
    // Reads the chunks after the image data, so damage there still fails the decode through the
    // setjmp handler.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *picture = std::move(decoded);
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
               std::string& error) {
    PngContext context;
    context.data = data;
    context.size = size;
    PictureFacts facts;
    // The facts filled here are not passed on; the whole picture is decoded from memory.
    return Decode(context, name, &picture, facts, error);
}

bool ReadPngFacts(FILE* stream, const std::string& name, PictureFacts& facts, std::string& error) {
    PngContext context;
    context.stream = stream;
    // A null picture makes Decode read only the headers from the stream.
    return Decode(context, name, nullptr, facts, error);
}

}  // namespace pictures::detail

namespace pictures {

bool WritePng(const std::filesystem::path& file, const ImageView& image, std::string& error) {
    const std::string name = file.string();
    // The view is checked before the temporary file is created, so a bad view leaves no file
    // behind.
    if (!detail::CheckView(image, name, error)) return false;
    detail::StagedFile staged(file);
    FILE* stream = staged.Open(error);
    if (stream == nullptr) return false;

    detail::PngContext context;
    // After Open, each failing return lets StagedFile's destructor close and remove the temporary
    // file, so an earlier file of this name survives.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, detail::PngFail, detail::PngWarn);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = name + ": not enough memory to write the picture";
        return false;
    }
    // libpng errors while writing, such as a failed write to the stream, arrive here with the
    // message that PngFail saved.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        error = name + ": cannot be written (" + context.message + ")";
        return false;
    }
    png_init_io(png, stream);
    const bool grey = image.format == PixelFormat::Grey8;
    // Writes 8 bits per channel, not interlaced: grey for Grey8 and RGB otherwise.
    png_set_IHDR(png, info, image.width, image.height, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng then swaps blue and red in each Bgr24 row as it writes, so the caller's buffer is
    // read as it is.
    if (image.format == PixelFormat::Bgr24) png_set_bgr(png);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Rows go out top first; a negative stride, as ViewOf gives, walks up through memory.
        png_write_row(png, image.top_row + static_cast<ptrdiff_t>(y) * image.stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The temporary file is closed and renamed over `file` only after png_write_end has finished.
    return staged.Commit(error);
}

}  // namespace pictures
