// The template helper library's work: checking a watermark template image and making the
// lamination data of a sheet from it. docs/template-library.md describes the data format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/picture_io.h"

namespace templates {

// Answers of the template check.
enum Check : int { kValid = 0, kNotFound = 1, kFormatError = 2, kSizeError = 3 };

// Checks a template file's bytes: a PNG picture (kFormatError otherwise) whose header
// declares exactly width x height pixels (kSizeError otherwise) and that decodes
// (kFormatError otherwise).
int CheckTemplate(const uint8_t* data, size_t size, int width, int height);
// Decodes a PNG template; false for anything that is not a PNG picture.
bool DecodeTemplate(const uint8_t* data, size_t size, pictures::Picture& picture);

// The lamination data's header, little-endian, followed by `height` rows of `rowBytes`.
#pragma pack(push, 1)
struct LaminationHeader {
    char magic[4];        // "LAMI"
    uint16_t version;     // 1
    uint16_t headerSize;  // 32
    uint32_t width;       // sheet width in pixels
    uint32_t height;      // sheet height in pixels
    uint32_t tileWidth;
    uint32_t tileHeight;
    uint16_t cutAct;      // cut counts of the sheet
    uint16_t cutDiv;
    uint32_t rowBytes;    // (width + 7) / 8
};
#pragma pack(pop)
static_assert(sizeof(LaminationHeader) == 32);

// Bytes of the lamination data of a sheet; 0 for a sheet or tile without area or too large.
size_t LaminationSize(int sheetWidth, int sheetHeight, int tileWidth, int tileHeight);
// Makes the lamination data: the template scaled (nearest pixel) onto every tile cell, the
// cells repeated from the sheet's top-left corner; a set bit (most significant bit first) is
// a pixel whose template grey is below 128. False when the sizes are unusable.
bool BuildLamination(const pictures::Picture& templ, int sheetWidth, int sheetHeight, int tileWidth,
                     int tileHeight, int cutAct, int cutDiv, std::vector<uint8_t>& out);

// The template image the build installs for a paper: white with a dark frame and a diagonal
// lattice, as 8-bit grey rows top-down.
std::vector<uint8_t> MakeTemplatePattern(int width, int height);

}  // namespace templates
