// A dialog template read from its binary layout (DLGTEMPLATE or DLGTEMPLATEEX).
#pragma once

#include <string>
#include <vector>

#include "win/user.h"

namespace platform::user {

struct TemplateName {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string text;
    bool Empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItem {
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    TemplateName className;
    TemplateName title;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName className;
    std::u16string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::u16string face;
    std::vector<DialogItem> items;
};

// False when the template is malformed or runs past `size` bytes.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out);

}  // namespace platform::user
