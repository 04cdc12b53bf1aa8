// The template helper library: five entries by name. Start and finish, the template check,
// the folder choice in the shell's folder dialog and the lamination data of a sheet from a
// template image.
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

namespace {

bool IsFolder(LPCWSTR path) {
    if (path == nullptr || *path == 0) return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens the dialog on the folder handed over in `data` (none: the dialog's own start).
INT CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

// Lets the user choose a file-system folder in the shell's folder dialog, owned by `owner`.
// The dialog opens on the folder `folder` names (a buffer of MAX_PATH characters), else on
// `initialFolder` when that is a folder. A choice writes its path into `folder` and answers
// 1; a cancelled dialog answers 0 and leaves the buffer as it was.
WIN_EXPORT INT WINAPI ZizaSelectFolder(HWND owner, LPCWSTR initialFolder, LPWSTR folder) {
    if (folder == nullptr) return 0;
    WCHAR current[MAX_PATH] = {};
    size_t length = 0;
    while (length + 1 < MAX_PATH && folder[length] != 0) ++length;
    std::memcpy(current, folder, length * sizeof(WCHAR));
    const WCHAR* start = IsFolder(current) ? current : IsFolder(initialFolder) ? initialFolder : nullptr;
    WCHAR display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = u"Choose the folder of the template images";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(start);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr) return 0;
    WCHAR path[MAX_PATH] = {};
    const BOOL named = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    if (!named) return 0;
    size_t used = 0;
    while (used + 1 < MAX_PATH && path[used] != 0) ++used;
    std::memcpy(folder, path, used * sizeof(WCHAR));
    folder[used] = 0;
    return 1;
}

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
