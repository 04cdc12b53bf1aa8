/*
 * Turns the value arguments of a command line into a registry value type and its bytes, and turns
 * a type and its bytes back into one line of text. ParseValue picks the form from the first
 * argument (--binary, --string, --byte, --word, or a bare number taken as a DWORD) and lays
 * numbers out lowest byte first through LittleEndian. FormatValue reads DWORDs and strings back in
 * that same layout and shows anything else as hex bytes.
 */
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "printhost.h"
#include "win/registry.h"

namespace printhost {
namespace {

// An unsigned number (decimal or 0x hex) no greater than `max`.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    // Signs and a leading space are refused here because strtoull would accept them: it skips
    // leading whitespace and negates after a '-', so "-1" would come back as the largest unsigned
    // number.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    int base = 10;
    std::string digits = text;
    // "0x" switches to base 16 only with at least one digit after it; "0x" alone stays in base 10
    // and then fails at the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    // Twenty digits is the length of the largest 64-bit decimal number, so longer text is refused
    // before parsing; an overflow within twenty digits is caught through errno.
    if (digits.empty() || digits.size() > 20) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(digits.c_str(), &end, base);
    // All of the text must be digits, and the number must not exceed max: "256" fails against
    // 0xFF, while "0xff" passes as 255.
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    value = parsed;
    return true;
}

// Lowest byte first, with bits above `size` bytes dropped: 0x1234 with size 2 gives {0x34, 0x12}.
std::vector<uint8_t> LittleEndian(uint64_t value, size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The first argument chooses the form, each option takes exactly one argument after it, and a bare
// number must stand alone. On false, `value` may already hold REG_BINARY and part of the bytes
// from a --binary that failed partway.
bool ParseValue(const std::vector<std::string>& args, ParsedValue& value, std::string& error) {
    if (args.empty()) {
        error = "missing VALUE";
        return false;
    }
    const std::string& first = args[0];
    auto needOne = [&](const char* what) {
        if (args.size() != 2) {
            error = std::string(first) + " takes one " + what;
            return false;
        }
        return true;
    };
    if (first == "--binary") {
        if (!needOne("HEX argument")) return false;
        std::string hex;
        // Spaces and colons are taken out first, so "de ad:be ef" and "deadbeef" give the same
        // four bytes, and evenness is counted without them.
        for (char c : args[1])
            if (c != ' ' && c != ':') hex += c;
        if (hex.empty() || hex.size() % 2 != 0) {
            error = "malformed hex bytes \"" + args[1] + "\": give an even number of hex digits";
            return false;
        }
        value.type = REG_BINARY;
        value.bytes.clear();
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "malformed hex bytes \"" + args[1] + "\"";
                return false;
            }
            value.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    if (first == "--string") {
        if (!needOne("TEXT argument")) return false;
        std::u16string wide = platform::ToUtf16(args[1]);
        value.type = REG_SZ;
        // Two bytes for each UTF-16 unit, plus a two-byte zero terminator that resize fills in:
        // "ab" gives 6 bytes.
        value.bytes.resize((wide.size() + 1) * 2, 0);
        std::memcpy(value.bytes.data(), wide.data(), wide.size() * 2);
        return true;
    }
    if (first == "--byte" || first == "--word") {
        if (!needOne("number")) return false;
        bool isByte = first == "--byte";
        uint64_t number = 0;
        // --byte and --word are stored as REG_BINARY of 1 or 2 bytes, not as a number type:
        // "--word 0x102" gives the bytes 02 01.
        if (!ParseNumber(args[1], isByte ? 0xFF : 0xFFFF, number)) {
            error = "malformed " + std::string(isByte ? "byte" : "word") + " \"" + args[1] + "\": give 0.." +
                    (isByte ? "255" : "65535");
            return false;
        }
        value.type = REG_BINARY;
        value.bytes = LittleEndian(number, isByte ? 1 : 2);
        return true;
    }
    // Any other "--" text is reported as an unknown option, before it can be taken for a number.
    if (first.rfind("--", 0) == 0) {
        error = "unknown value option " + first;
        return false;
    }
    if (args.size() != 1) {
        error = "too many arguments after VALUE";
        return false;
    }
    uint64_t number = 0;
    if (!ParseNumber(first, 0xFFFFFFFFu, number)) {
        error = "malformed DWORD \"" + first + "\": give 0..4294967295 or 0x hex";
        return false;
    }
    value.type = REG_DWORD;
    value.bytes = LittleEndian(number, 4);
    return true;
}

// A DWORD is shown in decimal and hex only when it has exactly four bytes: 2a 00 00 00 gives
// "REG_DWORD 42 (0x0000002a)". Other sizes fall through to the hex dump.
std::string FormatValue(uint32_t type, const std::vector<uint8_t>& bytes) {
    char buf[64];
    if (type == REG_DWORD && bytes.size() == 4) {
        // The top byte is widened first because an int shifted left by 24 overflows when the byte
        // is 0x80 or more.
        uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        std::snprintf(buf, sizeof buf, "REG_DWORD %u (0x%08x)", v, v);
        return buf;
    }
    // A string with an odd byte count is dumped as hex. Trailing zero units are dropped so that
    // the terminator is not shown.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && bytes.size() % 2 == 0) {
        std::u16string wide(bytes.size() / 2, u'\0');
        if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), bytes.size());
        while (!wide.empty() && wide.back() == 0) wide.pop_back();
        return std::string(type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ") + " \"" + platform::ToUtf8(wide) + "\"";
    }
    std::string out = type == REG_BINARY ? "REG_BINARY" : type == REG_DWORD ? "REG_DWORD" : "type " + std::to_string(type);
    if (bytes.empty()) return out + " (empty)";
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, " %02x", b);
        out += buf;
    }
    // 8-bit text closed by a zero (such as a device id) is shown as text too.
    bool text = bytes.size() >= 2 && bytes.back() == 0;
    // Every byte but the final zero must be printable ASCII: 41 42 00 also shows ("AB").
    for (size_t i = 0; text && i + 1 < bytes.size(); ++i) text = bytes[i] >= 0x20 && bytes[i] < 0x7F;
    if (text) out += " (\"" + std::string(bytes.begin(), bytes.end() - 1) + "\")";
    return out;
}

}  // namespace printhost
