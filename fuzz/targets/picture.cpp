// Pictures through the picture library: JPEG, PNG and BMP decoding from memory; a decoded
// picture holds exactly its rows, and every refusal says why.
#include <string>

#include "fuzz_support.h"
#include "pictures/picture_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCopy input(data, size);
    pictures::Picture picture;
    std::string error;
    if (!pictures::DecodePicture(input.data(), input.size(), "fuzz", picture, error)) {
        if (error.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    if (picture.bits.size() != picture.stride() * picture.height()) __builtin_trap();
    return 0;
}
