// A reader of initialisation files that accepts 8-bit (UTF-8 or Latin-1) and UTF-16
// (with byte-order mark) text. Section and key names compare without regard to case.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace common_io {

class IniFile {
public:
    // FALSE when the file cannot be read or holds more than `atMost` bytes.
    bool Load(LPCWSTR path, uint64_t atMost = kDefaultMaxSize);
    static constexpr uint64_t kDefaultMaxSize = 1u << 20;
    void Parse(const std::vector<BYTE>& bytes);

    bool HasSection(const std::u16string& section) const;
    std::optional<std::u16string> Get(const std::u16string& section, const std::u16string& key) const;
    // The value as an integer the way profile integers are read: optional sign, decimal
    // digits up to the first other character; `fallback` when the key is missing.
    LONG GetInt(const std::u16string& section, const std::u16string& key, LONG fallback) const;

private:
    static std::u16string Fold(const std::u16string& text);
    std::map<std::u16string, std::map<std::u16string, std::u16string>> sections_;
};

}  // namespace common_io
