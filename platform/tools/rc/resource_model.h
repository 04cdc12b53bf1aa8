// The resources a script describes, and their binary forms: dialog templates
// (DLGTEMPLATE and DLGTEMPLATEEX layouts), menu templates, string table blocks and the resource block a
// module exports (see platform/src/kernel/resources.cpp for its layout).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

// A number (ordinal) or a name.
struct Id {
    bool isNumber = true;
    uint16_t number = 0;
    std::u16string name;
    static Id Number(uint16_t n) { return Id{true, n, {}}; }
    static Id Name(std::u16string text) { return Id{false, 0, std::move(text)}; }
};

struct Control {
    std::u16string text;
    bool textIsNumber = false;  // an image by number (icons in statics)
    uint16_t textNumber = 0;
    uint32_t id = 0;
    std::u16string className;  // a system class is written by its atom
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t helpId = 0;
};

struct Dialog {
    uint16_t language = 0;  // LANGID; 0 is neutral
    bool extended = true;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption;
    std::u16string className;
    bool hasFont = false;
    uint16_t pointSize = 8;
    uint16_t weight = 400;
    uint8_t italic = 0;
    uint8_t charset = 1;
    std::u16string face;
    std::vector<Control> controls;
};

// One string of a string table.
struct TableString {
    uint16_t id = 0;
    std::u16string text;
    uint16_t language = 0;
};

// A menu: pop-ups holding items, items with a command id, and separators.
struct MenuItem {
    bool popup = false;
    bool separator = false;
    uint16_t flags = 0;  // MF_GRAYED, MF_CHECKED, ... as the script gives them
    uint16_t id = 0;
    std::u16string text;
    std::vector<MenuItem> items;  // of a pop-up
};

struct Menu {
    uint16_t language = 0;
    std::vector<MenuItem> items;
};

struct Resource {
    Id type;
    Id name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> WriteDialog(const Dialog& dialog);

// A menu template (MENUITEMTEMPLATEHEADER version 0): each item's flags, its id (not for a
// pop-up) and text; the last item of each level carries MF_END.
std::vector<uint8_t> WriteMenu(const Menu& menu);

// String tables: one RT_STRING block per 16 ids that are used, per language.
void AddStrings(std::vector<Resource>& out, const std::vector<TableString>& strings);

// The block a module exports.
std::vector<uint8_t> WriteBlock(const std::vector<Resource>& resources);

}  // namespace rc
