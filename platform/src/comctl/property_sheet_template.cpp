// Writing a dialog template in the DLGTEMPLATEEX layout: the sheet's own frame, and each
// page's template again with the styles of a child inside the sheet.
#include "comctl/property_sheet_internal.h"

namespace platform::comctl {
namespace {

// Appends each value to a byte vector in its in-memory form; Take moves the finished bytes out.
class Writer {
public:
    void Word(WORD v) { Raw(&v, sizeof(v)); }
    void Dword(DWORD v) { Raw(&v, sizeof(v)); }
    void Short(SHORT v) { Raw(&v, sizeof(v)); }
    void Byte(BYTE v) { bytes_.push_back(v); }
    void String(const std::u16string& s) {
        for (char16_t c : s) Word(static_cast<WORD>(c));
        Word(0);
    }
    // A numbered name is written as 0xFFFF followed by the number; a text name as its characters
    // and a terminating zero.
    void Name(const platform::user::TemplateName& name) {
        if (name.isOrdinal) {
            Word(0xFFFF);
            Word(name.ordinal);
        } else {
            String(name.text);
        }
    }
    // Pads with zero bytes to a multiple of four from the template's start, where each item must
    // begin.
    void AlignDword() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    void Raw(const void* data, size_t n) {
        auto* p = static_cast<const BYTE*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    std::vector<BYTE> Take() { return std::move(bytes_); }

private:
    std::vector<BYTE> bytes_;
};

}  // namespace

std::vector<BYTE> WriteDialogTemplate(const platform::user::DialogTemplate& t) {
    Writer w;
    // Version 1 followed by the 0xFFFF signature marks the DLGTEMPLATEEX layout.
    w.Word(1);
    w.Word(0xFFFF);
    w.Dword(t.helpId);
    w.Dword(t.exStyle);
    // DS_SETFONT is set exactly when the font fields below are written, since a reader takes the
    // style bit to decide whether they follow the title.
    DWORD style = t.hasFont ? (t.style | DS_SETFONT) : (t.style & ~DS_SETFONT);
    w.Dword(style);
    w.Word(static_cast<WORD>(t.items.size()));
    w.Short(t.x);
    w.Short(t.y);
    w.Short(t.cx);
    w.Short(t.cy);
    w.Name(t.menu);
    w.Name(t.className);
    w.String(t.title);
    if (t.hasFont) {
        w.Word(t.pointSize);
        w.Word(t.weight);
        w.Byte(t.italic);
        w.Byte(t.charset);
        w.String(t.face);
    }
    for (const auto& item : t.items) {
        w.AlignDword();
        w.Dword(item.helpId);
        w.Dword(item.exStyle);
        w.Dword(item.style);
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        w.Dword(item.id);
        w.Name(item.className);
        w.Name(item.title);
        // Each item ends with its creation data's length as a WORD, then those bytes.
        w.Word(static_cast<WORD>(item.creationData.size()));
        w.Raw(item.creationData.data(), item.creationData.size());
    }
    return w.Take();
}

}  // namespace platform::comctl
