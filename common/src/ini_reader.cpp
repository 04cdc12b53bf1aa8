/*
 * Turns initialisation-file bytes into a map of sections, each a map of keys to values, with
 * section and key names case-folded when stored and when looked up. Load reads the file within a
 * size bound and hands it to Parse, which decodes the text, splits it at line feeds and trims each
 * line. Parse replaces everything held before, and the lookups read only that map.
 */
#include "ini_reader.h"

#include "file_io.h"
#include "platform/text.h"

namespace common_io {
namespace {

std::u16string Decode(const std::vector<BYTE>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::u16string text;
        // A trailing odd byte is dropped: FF FE 41 00 42 gives u"A".
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return text;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
        return text;
    }
    size_t start = (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    std::string narrow(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    if (auto text = platform::StrictUtf16(narrow)) return *text;
    std::u16string text;  // not UTF-8: take the bytes as Latin-1
    for (char c : narrow) text.push_back(static_cast<unsigned char>(c));
    return text;
}

// Carriage returns are trimmed too, so lines ending in CR LF and split at the LF come out clean.
std::u16string Trim(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
    return std::u16string(s.substr(b, e - b));
}

}  // namespace

std::u16string IniFile::Fold(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) out.push_back(platform::FoldCase(c));
    return out;
}

bool IniFile::Load(LPCWSTR path, uint64_t atMost) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes, atMost)) return false;
    Parse(bytes);
    return true;
}

void IniFile::Parse(const std::vector<BYTE>& bytes) {
    sections_.clear();
    std::u16string text = Decode(bytes);
    std::map<std::u16string, std::u16string>* current = nullptr;
    size_t pos = 0;
    // The <= allows one more pass for a last line with no line feed; a trailing line feed just
    // yields an empty line that is skipped.
    while (pos <= text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = Trim(std::u16string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            size_t close = line.find(u']');
            if (close == std::u16string::npos) continue;
            // Text after the first ']' is ignored, and a repeated header reopens the same map, so
            // its keys merge with the earlier ones.
            current = &sections_[Fold(Trim(std::u16string_view(line).substr(1, close - 1)))];
            continue;
        }
        size_t eq = line.find(u'=');
        // Pairs before any section header are dropped; the split is at the first '=', so a=b=c
        // gives key a and value b=c.
        if (!current || eq == std::u16string::npos) continue;
        std::u16string key = Fold(Trim(std::u16string_view(line).substr(0, eq)));
        std::u16string value = Trim(std::u16string_view(line).substr(eq + 1));
        // One pair of matching outer quotes is removed, so "x=1" in quotes gives x=1, while a lone
        // quote character stays.
        if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
            value = value.substr(1, value.size() - 2);
        current->emplace(key, value);  // the first of repeated keys counts
    }
}

bool IniFile::HasSection(const std::u16string& section) const { return sections_.count(Fold(section)) != 0; }

std::optional<std::u16string> IniFile::Get(const std::u16string& section, const std::u16string& key) const {
    auto s = sections_.find(Fold(section));
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(Fold(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

LONG IniFile::GetInt(const std::u16string& section, const std::u16string& key, LONG fallback) const {
    auto value = Get(section, key);
    if (!value) return fallback;
    const std::u16string& v = *value;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
    int64_t n = 0;
    // Digits stop at the first other character, so "12px" gives 12 and "" gives 0, not fallback; n
    // is capped at 0xFFFFFFFF, so "99999999999" gives -1, and "-5" wraps through 0xFFFFFFFB back
    // to -5.
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        n = n * 10 + (v[i] - u'0');
        if (n > 0xFFFFFFFFll) n = 0xFFFFFFFFll;
    }
    uint32_t bits = static_cast<uint32_t>(n);
    return static_cast<LONG>(negative ? 0u - bits : bits);
}

}  // namespace common_io
