/*
 * Parses and prints the preview answer setting, reads and writes it under the machine key, checks
 * a page spool file's BMP headers and size, and packs a rectangle into 16 answer bytes.
 * ReadAnswerSetting goes through ParseAnswer and WriteAnswerSetting through AnswerText, so the
 * setting is stored in the text form that ParseAnswer reads back.
 */
#include "preview/preview_answer.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"

namespace preview {

namespace {

constexpr size_t kTrailerSize = 1988;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Accepts an optional leading minus and then digits, seven characters in all, so the largest
// magnitude, 9999999, cannot overflow LONG; a lone "-", an empty field or any other character
// fails.
bool ParseNumber(const std::u16string& text, LONG& value) {
    if (text.empty() || text.size() > 7) return false;
    size_t i = 0;
    const bool negative = text[0] == u'-';
    if (negative) i = 1;
    if (i == text.size()) return false;
    LONG v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        v = v * 10 + (text[i] - u'0');
    }
    value = negative ? -v : v;
    return true;
}

std::u16string Number(LONG value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool ParseAnswer(const std::u16string& text, Answer& answer) {
    if (text == u"page") {
        answer = Answer{};
        return true;
    }
    if (text == u"none") {
        answer = Answer{Answer::Kind::None, RECT{}};
        return true;
    }
    LONG values[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(u',', start);
        // The first three fields must end in a comma and the fourth must not: "1,2,3" fails at the
        // third field, and "1,2,3,4,5" fails at the fourth because a comma follows it.
        if ((i < 3) == (comma == std::u16string::npos)) return false;
        const size_t end = i < 3 ? comma : text.size();
        if (!ParseNumber(text.substr(start, end - start), values[i])) return false;
        start = end + 1;
    }
    answer = Answer{Answer::Kind::Rectangle, RECT{values[0], values[1], values[2], values[3]}};
    return true;
}

std::u16string AnswerText(const Answer& answer) {
    switch (answer.kind) {
    case Answer::Kind::WholePage: return u"page";
    case Answer::Kind::None: return u"none";
    default:
        return Number(answer.rect.left) + u"," + Number(answer.rect.top) + u"," + Number(answer.rect.right) + u"," +
               Number(answer.rect.bottom);
    }
}

Answer ReadAnswerSetting() {
    Answer answer;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return answer;
    WCHAR text[64] = {};
    // Lets the query fill at most 63 characters, so the zeroed last element always ends the text,
    // even when the stored value has no terminator of its own.
    DWORD type = 0, size = sizeof text - sizeof(WCHAR);
    if (RegQueryValueExW(key, kSettingValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        Answer read;
        if (ParseAnswer(std::u16string(platform::WideView(text)), read)) answer = read;
    }
    RegCloseKey(key);
    return answer;
}

bool WriteAnswerSetting(const Answer& answer) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::u16string text = AnswerText(answer);
    const bool ok = RegSetValueExW(key, kSettingValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   DWORD((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CheckPageSpool(const uint8_t* data, size_t size, LONG& width, LONG& height) {
    if (data == nullptr || size < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const int32_t w = int32_t(U32(data + 18)), h = int32_t(U32(data + 22));
    // Offsets are those of the BMP file header and the 40-byte info header: info header size, 24
    // bits per pixel and compression 0, which means none.
    if (U32(data + 14) != 40 || U16(data + 28) != 24 || U32(data + 30) != 0 || w <= 0 || h <= 0) return false;
    // Each row of 24-bit pixels is padded to a multiple of four bytes: width 10 gives 30 bytes,
    // padded to 32, so height 5 needs 160 bytes; this must equal the header's image size, and the
    // file must hold at least 54 + 160 + 1988 = 2202 bytes.
    const uint64_t rows = (uint64_t(w) * 3 + 3) / 4 * 4 * uint64_t(h);
    if (U32(data + 34) != rows || 54 + rows + kTrailerSize > size) return false;
    width = w;
    height = h;
    return true;
}

std::string AnswerBytes(const RECT& rect) {
    std::string bytes(16, '\0');
    const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    // Lowest byte first: -1 becomes FF FF FF FF and 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) bytes[size_t(4 * i + b)] = char(uint32_t(values[i]) >> (8 * b));
    return bytes;
}

}  // namespace preview
