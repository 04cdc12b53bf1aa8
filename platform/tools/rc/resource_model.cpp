// The binary forms of dialogs, string tables and the resource block.
#include "resource_model.h"

#include <algorithm>
#include <map>

namespace rc {
namespace {

// Builds the binary forms of dialogs, menus and string tables, and packs resources into the block
// a module exports. Every part is built through Writer, which appends little-endian integers,
// zero-terminated UTF-16 text and zero padding to a byte vector. WriteDialog emits the DLGTEMPLATE
// or DLGTEMPLATEEX layout with system control classes given by atom, WriteMenu and its recursive
// helper emit a menu template, and AddStrings groups strings into 16-entry blocks per language.
// WriteBlock lays out a 12-byte header and a 20-byte entry per resource, followed by names and
// 4-byte-aligned data, with every offset counted from the start of the block.
class Writer {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void Text(const std::u16string& s) {
        for (char16_t c : s) U16(c);
        U16(0);
    }
    void Align4() {
        while (bytes.size() % 4) U8(0);
    }
    std::vector<uint8_t> bytes;
};

// Maps the six predefined control classes, case-insensitively within ASCII, to their atoms; 0
// means the class is written by name.
uint16_t SystemAtom(const std::u16string& name) {
    std::u16string lower;
    for (char16_t c : name) lower.push_back((c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c);
    if (lower == u"button") return 0x80;
    if (lower == u"edit") return 0x81;
    if (lower == u"static") return 0x82;
    if (lower == u"listbox") return 0x83;
    if (lower == u"scrollbar") return 0x84;
    if (lower == u"combobox") return 0x85;
    return 0;
}

}  // namespace

std::vector<uint8_t> WriteDialog(const Dialog& d) {
    constexpr uint32_t kSetFont = 0x40;
    Writer w;
    // kSetFont is DS_SETFONT, set whenever a font follows the caption so that the font fields get
    // read.
    uint32_t style = d.style | (d.hasFont ? kSetFont : 0);
    if (d.extended) {
        // The extended header is version 1, signature 0xFFFF and a help id of 0, with the extended
        // style placed before the style.
        w.U16(1);
        w.U16(0xFFFF);
        w.U32(0);
        w.U32(d.exStyle);
        w.U32(style);
    } else {
        w.U32(style);
        w.U32(d.exStyle);
    }
    w.U16(static_cast<uint16_t>(d.controls.size()));
    w.S16(d.x);
    w.S16(d.y);
    w.S16(d.cx);
    w.S16(d.cy);
    w.U16(0);  // no menu
    // A zero word selects the default dialog class.
    if (d.className.empty()) w.U16(0);
    else w.Text(d.className);
    w.Text(d.caption);
    if (d.hasFont) {
        w.U16(d.pointSize);
        if (d.extended) {
            w.U16(d.weight);
            w.U8(d.italic);
            w.U8(d.charset);
        }
        w.Text(d.face);
    }
    for (const auto& c : d.controls) {
        // Each control starts on a 4-byte boundary counted from the start of the template.
        w.Align4();
        if (d.extended) {
            w.U32(c.helpId);
            w.U32(c.exStyle);
            w.U32(c.style);
        } else {
            w.U32(c.style);
            w.U32(c.exStyle);
        }
        w.S16(c.x);
        w.S16(c.y);
        w.S16(c.cx);
        w.S16(c.cy);
        if (d.extended) w.U32(c.id);
        else w.U16(static_cast<uint16_t>(c.id));
        // 0xFFFF followed by a number stands for an ordinal instead of a string.
        if (uint16_t atom = SystemAtom(c.className)) {
            w.U16(0xFFFF);
            w.U16(atom);
        } else {
            w.Text(c.className);
        }
        if (c.textIsNumber) {
            w.U16(0xFFFF);
            w.U16(c.textNumber);
        } else {
            w.Text(c.text);
        }
        w.U16(0);  // no creation data
    }
    return w.bytes;
}

namespace {

void WriteMenuItems(Writer& w, const std::vector<MenuItem>& items) {
    constexpr uint16_t kPopup = 0x0010, kEnd = 0x0080;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        // Only the last item of each level gets kEnd; a pop-up's children end their own level, so
        // nesting closes one level at a time.
        const uint16_t end = i + 1 == items.size() ? kEnd : 0;
        if (item.popup) {
            // Pop-ups carry no id word, and their children follow right after the text.
            w.U16(static_cast<uint16_t>(item.flags | kPopup | end));
            w.Text(item.text);
            WriteMenuItems(w, item.items);
        } else {
            // A separator is an item without id and text.
            w.U16(static_cast<uint16_t>((item.separator ? 0 : item.flags) | end));
            w.U16(item.separator ? 0 : item.id);
            w.Text(item.separator ? std::u16string() : item.text);
        }
    }
}

}  // namespace

std::vector<uint8_t> WriteMenu(const Menu& menu) {
    Writer w;
    w.U16(0);  // version
    w.U16(0);  // header size
    WriteMenuItems(w, menu.items);
    return w.bytes;
}

void AddStrings(std::vector<Resource>& out, const std::vector<TableString>& strings) {
    // (language, block) -> index in block -> text
    std::map<std::pair<uint16_t, uint16_t>, std::map<uint16_t, std::u16string>> blocks;
    // A string's block number is its id divided by 16, plus one, and its place is the remainder:
    // id 35 goes to block 3 at index 3. A later string with the same language and id replaces an
    // earlier one.
    for (const auto& s : strings) blocks[{s.language, static_cast<uint16_t>(s.id / 16 + 1)}][s.id % 16] = s.text;
    for (const auto& [key, texts] : blocks) {
        Writer w;
        for (uint16_t i = 0; i < 16; ++i) {
            auto it = texts.find(i);
            // Unused places in a block are written as a zero length, so every block holds 16
            // counted strings without terminators.
            std::u16string text = it == texts.end() ? std::u16string() : it->second;
            w.U16(static_cast<uint16_t>(text.size()));
            for (char16_t c : text) w.U16(c);
        }
        // The map orders blocks by language and then by block number, so the output is sorted that
        // way.
        out.push_back(Resource{Id::Number(6), Id::Number(key.second), key.first, w.bytes});
    }
}

std::vector<uint8_t> WriteBlock(const std::vector<Resource>& resources) {
    constexpr uint32_t kStringFlag = 0x80000000u;
    Writer head;
    // The header is the WRES signature, version 1 and the resource count, 12 bytes in all.
    head.U8('W');
    head.U8('R');
    head.U8('E');
    head.U8('S');
    head.U32(1);
    head.U32(static_cast<uint32_t>(resources.size()));
    // Each table entry is 20 bytes: type, name, language, a zero pad, data offset and data size.
    size_t tableEnd = 12 + 20 * resources.size();
    Writer tail;  // names, then data, after the table
    // A number is stored as itself. A name is uppercased within ASCII, written to the tail as a
    // length followed by UTF-16 units, and referred to by its block offset with the top bit set.
    // Each named Id is written again, even when it repeats.
    auto place = [&](const Id& id) -> uint32_t {
        if (id.isNumber) return id.number;
        uint32_t at = static_cast<uint32_t>(tableEnd + tail.bytes.size());
        std::u16string upper;
        for (char16_t c : id.name) upper.push_back((c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c);
        tail.U16(static_cast<uint16_t>(upper.size()));
        for (char16_t c : upper) tail.U16(c);
        return kStringFlag | at;
    };
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    // All names are placed before any data, so the names sit directly after the table.
    for (const auto& r : resources) keys.push_back({place(r.type), place(r.name)});
    std::vector<uint32_t> offsets;
    for (const auto& r : resources) {
        tail.Align4();
        while ((tableEnd + tail.bytes.size()) % 4) tail.U8(0);
        // With two resources tableEnd is 52; a 5-character name fills bytes 52 to 63, and the
        // first data starts at 64.
        offsets.push_back(static_cast<uint32_t>(tableEnd + tail.bytes.size()));
        tail.bytes.insert(tail.bytes.end(), r.data.begin(), r.data.end());
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        head.U32(keys[i].first);
        head.U32(keys[i].second);
        head.U16(resources[i].language);
        head.U16(0);
        head.U32(offsets[i]);
        head.U32(static_cast<uint32_t>(resources[i].data.size()));
    }
    head.bytes.insert(head.bytes.end(), tail.bytes.begin(), tail.bytes.end());
    return head.bytes;
}

}  // namespace rc
