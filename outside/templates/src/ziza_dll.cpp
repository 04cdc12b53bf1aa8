// The template helper library: five entries by name. Start and finish, the template check,
// the folder choice and the lamination data of a sheet from a template image.
#include <cstring>
#include <vector>

#include "helpers/machine_files.h"
#include "templates/templates.h"
#include "windows.h"

// Non-zero: ready.
WIN_EXPORT INT WINAPI ZizaStartDll(INT) { return 1; }

WIN_EXPORT void WINAPI ZizaFinishDll() {}

// 0 valid, 1 not found, 2 not a PNG picture, 3 not width x height pixels.
WIN_EXPORT INT WINAPI ZizaIsValidFile(LPCWSTR path, INT width, INT height, INT, INT) {
    if (path == nullptr || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return templates::kNotFound;
    std::vector<uint8_t> bytes;
    if (!helpers::ReadWholeFile(path, bytes)) return templates::kNotFound;
    return templates::CheckTemplate(bytes.data(), bytes.size(), width, height);
}

// The platform has no folder dialog yet: the choice is always cancelled (0) and the buffer
// stays as it was.
WIN_EXPORT INT WINAPI ZizaSelectFolder(HWND, LPCWSTR, LPWSTR) { return 0; }

// Lamination data of a sheet: `tile` and `sheet` give the tile and sheet sizes, `cutAct`
// and `cutDiv` the sheet's cut counts. Without a buffer, *needed is set to the size the data
// takes (0 when the template is missing or unusable) and the answer is 1. With a buffer of
// at least *needed bytes the data is written, *dataSize set, and the answer is 1; 0 when no
// data can be made.
WIN_EXPORT INT WINAPI ZizaCreateIMG(LPCWSTR path, const RECT* tile, const RECT* sheet, INT, INT cutAct, INT,
                                    INT cutDiv, INT, BYTE* buffer, DWORD* needed, DWORD* dataSize) {
    if (needed == nullptr || dataSize == nullptr || tile == nullptr || sheet == nullptr) return 0;
    const DWORD given = *needed;
    *dataSize = 0;
    if (buffer == nullptr) *needed = 0;
    std::vector<uint8_t> bytes;
    pictures::Picture picture;
    if (!helpers::ReadWholeFile(path, bytes) || !templates::DecodeTemplate(bytes.data(), bytes.size(), picture)) return 0;
    const int sheetWidth = sheet->right - sheet->left, sheetHeight = sheet->bottom - sheet->top;
    const int tileWidth = tile->right - tile->left, tileHeight = tile->bottom - tile->top;
    const size_t size = templates::LaminationSize(sheetWidth, sheetHeight, tileWidth, tileHeight);
    if (size == 0 || size > 0xFFFFFFFFu) return 0;
    if (buffer == nullptr) {
        *needed = DWORD(size);
        return 1;
    }
    if (given < size) return 0;
    std::vector<uint8_t> data;
    if (!templates::BuildLamination(picture, sheetWidth, sheetHeight, tileWidth, tileHeight, cutAct, cutDiv, data))
        return 0;
    std::memcpy(buffer, data.data(), data.size());
    *dataSize = DWORD(data.size());
    return 1;
}
