// Pictures through the picture library: JPEG, PNG and BMP decoding from memory, whole and
// (JPEG) at the smallest scale, turned as the EXIF orientation tag says or as stored; a
// decoded picture holds exactly its rows, its size agrees with what the file says it holds,
// and every refusal says why.
#include <string>

#include "fuzz_support.h"
#include "pictures/picture_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCopy input(data, size);
    pictures::Picture picture;
    pictures::PictureFacts facts;
    std::string error;
    if (!pictures::DecodePicture(input.data(), input.size(), "fuzz", picture, error, {}, &facts)) {
        if (error.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    if (picture.bits.size() != picture.stride() * picture.height()) __builtin_trap();
    if (picture.width() != facts.width || picture.height() != facts.height) __builtin_trap();
    // The same file at the smallest scale, rows as stored: no larger than the whole picture.
    pictures::ReadOptions small;
    small.upright = false;
    small.coverWidth = small.coverHeight = 1;
    pictures::Picture scaled;
    if (!pictures::DecodePicture(input.data(), input.size(), "fuzz", scaled, error, small)) return 0;
    if (scaled.bits.size() != scaled.stride() * scaled.height()) __builtin_trap();
    if (uint64_t{scaled.width()} * scaled.height() > uint64_t{facts.width} * facts.height) __builtin_trap();
    return 0;
}
