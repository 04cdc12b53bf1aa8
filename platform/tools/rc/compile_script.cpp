// A script's resources in their binary forms, with the bitmap and icon files read.
#include <fstream>
#include <iterator>

#include "script_parser.h"

namespace rc {
namespace {

// Turns a parsed script into a list of resources. Dialogs, menus and string tables go to the
// writers of the resource model, while the bitmap and icon files the script names are read from
// disk and converted here. Bitmaps lose their file header, and each icon file becomes one RT_ICON
// resource per image plus an RT_GROUP_ICON directory, with image ids numbered across the whole
// script. Unreadable, malformed or oversized files raise ScriptError.
constexpr size_t kMaxFile = 16u << 20;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("cannot read " + path.string());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 16 MiB limit is checked only after the whole file has been read.
    if (bytes.size() > kMaxFile) throw ScriptError(path.string() + " is too large");
    return bytes;
}

// Little-endian reads with no bounds check; callers must first make sure that 2 or 4 bytes exist
// at the given offset.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A BMP file without its 14-byte file header, as bitmap resources are kept.
std::vector<uint8_t> BitmapResource(const std::filesystem::path& path) {
    auto file = ReadFile(path);
    // Requires at least the 14-byte file header plus a 40-byte info header, and the BM signature.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') throw ScriptError(path.string() + " is not a BMP file");
    return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// An ICO file as RT_ICON images and the RT_GROUP_ICON directory naming them.
void IconResources(const FileResource& f, uint16_t& nextIconId, std::vector<Resource>& out) {
    auto file = ReadFile(f.path);
    // An ICO header is the reserved word 0, type 1 for an icon, and then the image count.
    if (file.size() < 6 || U16(file, 0) != 0 || U16(file, 2) != 1) throw ScriptError(f.path.string() + " is not an ICO file");
    size_t count = U16(file, 4);
    // Each directory entry is 16 bytes following the 6-byte header, so three images need at least
    // 54 bytes.
    if (count == 0 || file.size() < 6 + 16 * count) throw ScriptError(f.path.string() + " is cut short");
    std::vector<uint8_t> group;
    Put16(group, 0);
    Put16(group, 1);
    Put16(group, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        size_t e = 6 + 16 * i;
        uint32_t size = U32(file, e + 8), offset = U32(file, e + 12);
        // Written as a subtraction so that offset plus size cannot overflow; requiring a size of
        // at least 40 also keeps the header read below inside the file.
        if (offset > file.size() || file.size() - offset < size || size < 40)
            throw ScriptError(f.path.string() + ": an image lies outside the file");
        // A first word of 40 marks a BITMAPINFOHEADER; images in any other coding, such as PNG,
        // are refused.
        if (U32(file, offset) != 40) throw ScriptError(f.path.string() + ": only BMP-coded icon images are taken");
        // Ids continue across every icon file of the script, so two files with 3 and 2 images get
        // ids 1 to 3 and 4 to 5.
        uint16_t id = nextIconId++;
        out.push_back(Resource{Id::Number(3), Id::Number(id), f.language,
                               std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size)});
        // The group entry keeps the first 8 bytes of the file's entry, then stores the image size
        // and its resource id in place of the file offset, 14 bytes per image.
        group.insert(group.end(), file.begin() + static_cast<ptrdiff_t>(e), file.begin() + static_cast<ptrdiff_t>(e) + 8);
        Put32(group, size);
        Put16(group, id);
    }
    out.push_back(Resource{Id::Number(14), Id::Number(f.id), f.language, group});
}

}  // namespace

std::vector<Resource> CompileScript(const Script& script) {
    std::vector<Resource> out;
    // Resources come out in a fixed order: dialogs, then menus, then string tables, then files in
    // script order.
    for (const auto& [id, dialog] : script.dialogs)
        out.push_back(Resource{Id::Number(5), Id::Number(id), dialog.language, WriteDialog(dialog)});
    for (const auto& [id, menu] : script.menus)
        out.push_back(Resource{Id::Number(4), Id::Number(id), menu.language, WriteMenu(menu)});
    AddStrings(out, script.strings);
    uint16_t nextIconId = 1;
    for (const auto& f : script.files) {
        if (f.icon) IconResources(f, nextIconId, out);
        else out.push_back(Resource{Id::Number(2), Id::Number(f.id), f.language, BitmapResource(f.path)});
    }
    return out;
}

}  // namespace rc
