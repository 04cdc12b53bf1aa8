// Reading dialog templates in the DLGTEMPLATE and DLGTEMPLATEEX layouts.
//
// Every field is read through a bounded reader: a count or string that runs past the end of
// the template refuses the whole template.
#include "user/dialog_template.h"

#include <cstring>

namespace platform::user {
namespace {

class Reader {
public:
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool Word(WORD& out) { return Read(&out, sizeof(out)); }
    bool Dword(DWORD& out) { return Read(&out, sizeof(out)); }
    bool Short(SHORT& out) { return Read(&out, sizeof(out)); }
    bool Byte(BYTE& out) { return Read(&out, sizeof(out)); }

    // A NUL-terminated UTF-16 string.
    bool String(std::u16string& out) {
        out.clear();
        for (;;) {
            WORD c;
            if (!Word(c)) return false;
            if (c == 0) return true;
            out.push_back(static_cast<char16_t>(c));
        }
    }

    // sz_Or_Ord: 0x0000 (none), 0xFFFF followed by an ordinal, or a string.
    bool StringOrOrdinal(TemplateName& out) {
        out = TemplateName{};
        WORD first;
        if (!Word(first)) return false;
        if (first == 0) return true;
        if (first == 0xFFFF) {
            out.isOrdinal = true;
            return Word(out.ordinal);
        }
        at_ -= sizeof(WORD);
        return String(out.text);
    }

    bool AlignDword() {
        size_t aligned = (at_ + 3) & ~size_t{3};
        if (aligned > size_) {
            // The last item may end without padding.
            at_ = size_;
            return true;
        }
        at_ = aligned;
        return true;
    }

    bool Skip(size_t n) {
        if (n > size_ - at_) return false;
        at_ += n;
        return true;
    }

    const BYTE* Here() const { return data_ + at_; }

private:
    bool Read(void* out, size_t n) {
        if (n > size_ - at_) return false;
        std::memcpy(out, data_ + at_, n);
        at_ += n;
        return true;
    }

    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
};

bool ReadItem(Reader& r, bool extended, DialogItem& item) {
    if (!r.AlignDword()) return false;
    if (extended) {
        if (!r.Dword(item.helpId) || !r.Dword(item.exStyle) || !r.Dword(item.style)) return false;
    } else {
        if (!r.Dword(item.style) || !r.Dword(item.exStyle)) return false;
    }
    if (!r.Short(item.x) || !r.Short(item.y) || !r.Short(item.cx) || !r.Short(item.cy)) return false;
    if (extended) {
        if (!r.Dword(item.id)) return false;
    } else {
        WORD id;
        if (!r.Word(id)) return false;
        item.id = id;
    }
    if (!r.StringOrOrdinal(item.className) || !r.StringOrOrdinal(item.title)) return false;
    WORD extra;
    if (!r.Word(extra)) return false;
    const BYTE* start = r.Here();
    if (!r.Skip(extra)) return false;
    item.creationData.assign(start, start + extra);
    return true;
}

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out) {
    out = DialogTemplate{};
    if (!data) return false;
    Reader r(static_cast<const BYTE*>(data), size);
    WORD version = 0, signature = 0;
    {
        Reader peek(static_cast<const BYTE*>(data), size);
        if (!peek.Word(version) || !peek.Word(signature)) return false;
    }
    out.extended = version == 1 && signature == 0xFFFF;
    WORD count;
    if (out.extended) {
        if (!r.Word(version) || !r.Word(signature) || !r.Dword(out.helpId) || !r.Dword(out.exStyle) ||
            !r.Dword(out.style))
            return false;
    } else {
        if (!r.Dword(out.style) || !r.Dword(out.exStyle)) return false;
    }
    if (!r.Word(count) || !r.Short(out.x) || !r.Short(out.y) || !r.Short(out.cx) || !r.Short(out.cy)) return false;
    if (!r.StringOrOrdinal(out.menu) || !r.StringOrOrdinal(out.className)) return false;
    TemplateName title;
    if (!r.StringOrOrdinal(title)) return false;
    out.title = title.text;
    if (out.style & DS_SETFONT) {
        out.hasFont = true;
        if (!r.Word(out.pointSize)) return false;
        if (out.extended && (!r.Word(out.weight) || !r.Byte(out.italic) || !r.Byte(out.charset))) return false;
        if (!r.String(out.face)) return false;
    }
    // Each item needs at least its fixed part: a count beyond what the bytes can hold is
    // refused before anything is allocated for it.
    size_t minItem = out.extended ? 24 + 6 : 18 + 6;
    if (static_cast<size_t>(count) * minItem > size) return false;
    out.items.resize(count);
    for (auto& item : out.items)
        if (!ReadItem(r, out.extended, item)) return false;
    return true;
}

}  // namespace platform::user
