// Picture allocation, format detection and the helpers the writers share.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "picture_detail.h"

namespace pictures {
namespace detail {

// Turns an errno value into the platform's text for it, for the file messages below.
std::string SystemError(int err) {
    return std::generic_category().message(err);
}

// On either failing test `error` gets the size and false is returned; 0 x 480, for instance, is
// "no pixels". The product is computed only once both sides have passed the side limit, so it
// multiplies bounded values.
bool CheckSize(uint64_t width, uint64_t height, const std::string& name, std::string& error) {
    if (width == 0 || height == 0) {
        error = name + ": the picture has no pixels (" + std::to_string(width) + " x " +
                std::to_string(height) + ")";
        return false;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
        error = name + ": the picture is too large (" + std::to_string(width) + " x " +
                std::to_string(height) + " pixels; at most " + std::to_string(kMaxPictureSide) +
                " a side and " + std::to_string(kMaxPicturePixels) + " in all)";
        return false;
    }
    return true;
}

bool AllocatePicture(uint32_t width, uint32_t height, const std::string& name, Picture& picture,
                     std::string& error) {
    if (!CheckSize(width, height, name, error)) return false;
    // Bytes for every row at the padded stride given by Picture::RowStride.
    const size_t bytes = Picture::RowStride(width) * height;
    try {
        // Every byte set to 0xFF makes the picture white. A failed allocation leaves `bits` empty
        // rather than partly sized.
        picture.bits.assign(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        picture.bits.clear();
        error = name + ": not enough memory for a " + std::to_string(width) + " x " +
                std::to_string(height) + " picture";
        return false;
    }
    // A fresh header drops fields left from an earlier picture before width, height and image size
    // are set. The positive height marks rows stored bottom-up, the way ViewOf and the PNG reader
    // address them.
    picture.header = DibHeader{};
    picture.header.biWidth = static_cast<int32_t>(width);
    picture.header.biHeight = static_cast<int32_t>(height);
    picture.header.biSizeImage = static_cast<uint32_t>(bytes);
    return true;
}

bool CheckView(const ImageView& image, const std::string& name, std::string& error) {
    // Only Grey8 counts one byte per pixel; every other format counts three.
    const size_t bytesPerPixel = image.format == PixelFormat::Grey8 ? 1 : 3;
    const uint64_t row = static_cast<uint64_t>(image.width) * bytesPerPixel;
    // The stride may be negative for bottom-up views, so its size is compared with the row's
    // bytes. A 10-pixel Bgr24 row needs 30, so a stride of 28 or -28 is refused.
    const uint64_t step = static_cast<uint64_t>(image.stride < 0 ? -image.stride : image.stride);
    if (image.top_row == nullptr || image.width == 0 || image.height == 0 ||
        image.width > kMaxPictureSide || image.height > kMaxPictureSide || step < row) {
        error = name + ": nothing to write (the picture is empty or its rows overlap)";
        return false;
    }
    return true;
}

StagedFile::StagedFile(const std::filesystem::path& file)
    : file_(file), temp_(file.string() + ".partial-" + std::to_string(getpid())) {}

StagedFile::~StagedFile() {
    // Commit clears stream_, so this closes only a stream left open by a write that never
    // committed.
    if (stream_ != nullptr) std::fclose(stream_);
    // Without a commit the temporary file is removed. The error-code form of remove keeps the
    // destructor from throwing when the file is already gone.
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
    }
}

FILE* StagedFile::Open(std::string& error) {
    stream_ = std::fopen(temp_.c_str(), "wb");
    if (stream_ == nullptr) error = file_.string() + ": cannot be created (" + detail::SystemError(errno) + ")";
    return stream_;
}

bool StagedFile::Commit(std::string& error) {
    // stream_ is cleared first so the destructor cannot close this stream again, whatever happens
    // below.
    FILE* stream = stream_;
    stream_ = nullptr;
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    // errno is saved after the flush because fclose may overwrite it. The message then gives the
    // flush's failure, or the close's when the flush went well.
    const int flushError = errno;
    if (std::fclose(stream) != 0 || !flushed) {
        error = file_.string() + ": cannot be written (" + SystemError(flushed ? errno : flushError) + ")";
        return false;
    }
    std::error_code failure;
    // Any earlier file of this name is replaced only now, once every byte has been flushed and the
    // stream closed.
    std::filesystem::rename(temp_, file_, failure);
    if (failure) {
        error = file_.string() + ": cannot be put in place (" + failure.message() + ")";
        return false;
    }
    // The temporary name now belongs to the finished file, so the destructor must not remove it.
    committed_ = true;
    return true;
}

}  // namespace detail

bool MakePicture(uint32_t width, uint32_t height, Picture& picture, std::string& error) {
    return detail::AllocatePicture(width, height, "picture", picture, error);
}

namespace {

enum class Format { Jpeg, Png, Bmp, None };

// The picture format told by the first bytes; None with `error` set for anything else.
Format FormatOf(const uint8_t* data, size_t size, const std::string& name, std::string& error) {
    // JPEG starts with FF D8 FF, PNG with its eight-byte signature and BMP with "BM". Each test
    // first makes sure enough bytes are present, so a one-byte file falls through to the "not a
    // JPEG, PNG or BMP" message and an empty one to "the file is empty".
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
    error = size == 0 ? name + ": the file is empty" : name + ": not a JPEG, PNG or BMP picture";
    return Format::None;
}

// Decodes into `picture` (or, for a JPEG with `picture` null, only checks).
bool Decode(const uint8_t* data, size_t size, const std::string& name, const ReadOptions& options, Picture* picture,
            PictureFacts& facts, std::string& error) {
    const Format format = FormatOf(data, size, name, error);
    if (format == Format::None) return false;
    // Only the JPEG decoder takes a null `picture`. PNG and BMP are always decoded in full, and
    // the result is dropped below when only checking.
    if (format == Format::Jpeg) return detail::DecodeJpeg(data, size, name, options, picture, facts, error);
    Picture decoded;
    const bool ok = format == Format::Png ? detail::DecodePng(data, size, name, decoded, error)
                                          : detail::DecodeBmp(data, size, name, decoded, error);
    if (!ok) return false;
    // The facts come from the decoded picture's own size.
    facts = PictureFacts{decoded.width(), decoded.height(), 1};
    if (picture != nullptr) *picture = std::move(decoded);
    return true;
}

// Compressed data of the largest accepted picture stays far below this.
constexpr uint64_t kMaxFileBytes = 1ULL << 30;

// Deleter for File, so each return path in the readers closes its stream.
struct FileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The picture file opened for reading; null with `error` set when it cannot be.
File OpenPicture(const std::filesystem::path& file, std::string& error) {
    std::error_code failure;
    // A folder is refused before fopen, with a clearer message than a later failed read. If the
    // check itself fails, the path counts as no folder and fopen reports the problem.
    if (std::filesystem::is_directory(file, failure)) {
        error = file.string() + ": is a folder, not a picture";
        return nullptr;
    }
    File stream(std::fopen(file.c_str(), "rb"));
    if (!stream) error = file.string() + ": cannot be opened (" + detail::SystemError(errno) + ")";
    return stream;
}

std::string TooLarge(const std::string& name) {
    return name + ": the file is too large to be a picture this program reads";
}

std::string Unreadable(const std::string& name, int err) { return name + ": cannot be read (" + detail::SystemError(err) + ")"; }

// The whole file's bytes.
bool ReadBytes(const std::filesystem::path& file, std::vector<uint8_t>& data, std::string& error) {
    const std::string name = file.string();
    File opened = OpenPicture(file, error);
    if (!opened) return false;
    FILE* stream = opened.get();
    // Reads go through a 64 KiB buffer on the stack.
    uint8_t chunk[65536];
    bool readFailed = false;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, stream);
        if (got > 0) {
            // The limit is tested before the bytes are added, so `data` never grows past
            // kMaxFileBytes. A file one byte over the limit fails at its last chunk.
            if (data.size() + got > kMaxFileBytes) {
                error = TooLarge(name);
                return false;
            }
            data.insert(data.end(), chunk, chunk + got);
        }
        // A short read ends the loop, at end of file or on an error, and ferror tells the two
        // apart. A file of exactly 65536 bytes takes one full read and then one that returns 0.
        if (got < sizeof chunk) {
            readFailed = std::ferror(stream) != 0;
            break;
        }
    }
    if (readFailed) {
        error = Unreadable(name, errno);
        return false;
    }
    return true;
}

}  // namespace

bool DecodePicture(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
                   std::string& error, const ReadOptions& options, PictureFacts* facts) {
    Picture decoded;
    PictureFacts found;
    // Decoding goes into locals, so `picture` and `facts` keep their contents when any step fails.
    if (!Decode(data, size, name, options, &decoded, found, error)) return false;
    picture = std::move(decoded);
    if (facts != nullptr) *facts = found;
    return true;
}

bool ReadPicture(const std::filesystem::path& file, Picture& picture, std::string& error, const ReadOptions& options,
                 PictureFacts* facts) {
    std::vector<uint8_t> data;
    // The bytes are decoded only when the whole file was read; `facts` may be null.
    return ReadBytes(file, data, error) &&
           DecodePicture(data.data(), data.size(), file.string(), picture, error, options, facts);
}

bool CheckPicture(const std::filesystem::path& file, PictureFacts& facts, std::string& error, bool upright) {
    std::vector<uint8_t> data;
    if (!ReadBytes(file, data, error)) return false;
    ReadOptions options;
    options.upright = upright;
    // With a null picture DecodeJpeg only checks a JPEG, while PNG and BMP are decoded and
    // discarded inside Decode.
    return Decode(data.data(), data.size(), file.string(), options, nullptr, facts, error);
}

bool ReadPictureFacts(const std::filesystem::path& file, PictureFacts& facts, std::string& error, bool upright) {
    const std::string name = file.string();
    File opened = OpenPicture(file, error);
    if (!opened) return false;
    FILE* stream = opened.get();
    struct stat status {};
    // The size check runs before any read, so a huge file is refused unread. If fstat fails,
    // `status` stays zeroed and the check passes.
    if (::fstat(::fileno(stream), &status) == 0 && static_cast<uint64_t>(status.st_size) > kMaxFileBytes) {
        error = TooLarge(name);
        return false;
    }
    // The first bytes tell the format; a BMP's headers and colour table lie within them.
    uint8_t head[detail::kBmpHeadBytes];
    const size_t got = std::fread(head, 1, sizeof head, stream);
    if (std::ferror(stream)) {
        error = Unreadable(name, errno);
        return false;
    }
    // Takes the larger of the bytes read and the reported size, so a failed fstat, which reports
    // size 0, still gives the BMP reader at least the bytes in hand.
    const uint64_t size = std::max<uint64_t>(got, static_cast<uint64_t>(status.st_size));
    ReadOptions options;
    options.upright = upright;
    switch (FormatOf(head, got, name, error)) {
    case Format::Jpeg:
        // The JPEG and PNG readers expect the stream at its start; the BMP reader works from
        // `head` alone.
        std::rewind(stream);
        return detail::ReadJpegFacts(stream, name, options, facts, error);
    case Format::Png:
        std::rewind(stream);
        return detail::ReadPngFacts(stream, name, facts, error);
    case Format::Bmp:
        return detail::ReadBmpFacts(head, got, size, name, facts, error);
    // FormatOf has already set `error`.
    case Format::None:
        break;
    }
    return false;
}

// Points the view at the picture's own rows, top first, without copying them.
ImageView ViewOf(const Picture& picture) {
    ImageView view;
    view.width = picture.width();
    view.height = picture.height();
    view.format = PixelFormat::Bgr24;
    if (!picture.bits.empty()) {
        // Rows are stored bottom-up, so the top row is the last one in `bits`, and a negative
        // stride steps back through memory. For height 3 the view starts at stored row 2 and moves
        // to rows 1 and 0.
        view.stride = -static_cast<ptrdiff_t>(picture.stride());
        view.top_row = picture.bits.data() + (picture.height() - 1) * picture.stride();
    }
    return view;
}

}  // namespace pictures
