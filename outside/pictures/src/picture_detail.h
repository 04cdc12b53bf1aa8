// Pieces shared by the picture readers and writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pictures/picture_io.h"

namespace pictures::detail {

// Checks a picture size against the limits; on failure `error` says why, prefixed with
// `name`.
bool CheckSize(uint64_t width, uint64_t height, const std::string& name, std::string& error);

// Sizes the picture as a white width x height DIB after checking the limits; on failure
// `error` says why, prefixed with `name`.
bool AllocatePicture(uint32_t width, uint32_t height, const std::string& name, Picture& picture,
                     std::string& error);

bool DecodeBmp(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
               std::string& error);
// A BMP's facts from the first bytes of a file of `fileSize` bytes (all of them, or at least
// kBmpHeadBytes): what DecodeBmp says of the same file, short of reading its pixels.
inline constexpr size_t kBmpHeadBytes = 2048;
bool ReadBmpFacts(const uint8_t* head, size_t headSize, uint64_t fileSize, const std::string& name,
                  PictureFacts& facts, std::string& error);
// With `picture` null the JPEG is only checked: decoded at its smallest scale and let go.
bool DecodeJpeg(const uint8_t* data, size_t size, const std::string& name, const ReadOptions& options,
                Picture* picture, PictureFacts& facts, std::string& error);
// A JPEG's facts from `stream` (at its start), read as far as its headers go: what DecodeJpeg
// says of the same file's headers.
bool ReadJpegFacts(FILE* stream, const std::string& name, const ReadOptions& options, PictureFacts& facts,
                   std::string& error);

// The decoder's scale M/8 (M = 1..8) at which a width x height picture still covers
// coverWidth x coverHeight; 8 when either cover side is 0 or the picture is no larger.
unsigned CoveringScale(uint32_t width, uint32_t height, uint32_t coverWidth, uint32_t coverHeight);

// The EXIF orientation (1..8) in an APP1 marker's contents; 1 when it holds none.
int ExifOrientation(const uint8_t* data, size_t size);
bool DecodePng(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
               std::string& error);
// A PNG's facts from `stream` (at its start), read up to its image data: what DecodePng says
// of the same file's headers.
bool ReadPngFacts(FILE* stream, const std::string& name, PictureFacts& facts, std::string& error);

// Checks a view handed to a writer; on failure `error` names the file.
bool CheckView(const ImageView& image, const std::string& name, std::string& error);

// A file written under a temporary name and put in place only when complete, so that a
// failed write leaves neither a partial file nor a lost earlier one.
class StagedFile {
public:
    explicit StagedFile(const std::filesystem::path& file);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Opens the temporary file for writing; nullptr with `error` set on failure.
    FILE* Open(std::string& error);
    // Closes and renames into place; false with `error` set on failure.
    bool Commit(std::string& error);

private:
    std::filesystem::path file_;
    std::filesystem::path temp_;
    FILE* stream_ = nullptr;
    bool committed_ = false;
};

std::string SystemError(int err);

}  // namespace pictures::detail
