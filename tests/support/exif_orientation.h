// A JPEG file given the EXIF orientation tag, as cameras and phones store a picture taken
// turned: an EXIF segment right after the start marker whose first directory holds the
// orientation tag only, in Intel ("II") or Motorola ("MM") byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

inline std::string WithExifOrientation(const std::string& jpeg, uint16_t orientation, bool intel = true) {
    auto put16 = [intel](std::string& s, uint16_t v) {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
        s += intel ? std::string{lo, hi} : std::string{hi, lo};
    };
    auto put32 = [&](std::string& s, uint32_t v) {
        if (intel) put16(s, static_cast<uint16_t>(v)), put16(s, static_cast<uint16_t>(v >> 16));
        else put16(s, static_cast<uint16_t>(v >> 16)), put16(s, static_cast<uint16_t>(v));
    };
    std::string tiff = intel ? "II" : "MM";
    put16(tiff, 42);
    put32(tiff, 8);       // the first directory
    put16(tiff, 1);       // one entry
    put16(tiff, 0x0112);  // orientation
    put16(tiff, 3);       // SHORT
    put32(tiff, 1);       // one value
    put16(tiff, orientation);
    put16(tiff, 0);
    put32(tiff, 0);  // no next directory
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t length = body.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

}  // namespace testing_support
