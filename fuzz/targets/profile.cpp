// Profile (INI) files read through the platform's GetPrivateProfile* functions: every
// section and key name the file holds, each value as text and as an integer, and lists cut
// to small buffers.
#include <vector>

#include "fuzz_support.h"
#include "win/profile.h"

namespace {

constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\fuzz.ini";

// The names of a double-NUL list.
std::vector<std::u16string> Names(const std::vector<WCHAR>& list, DWORD length) {
    // Collects each NUL-terminated name from list, stopping at the reported length or at an empty
    // name; e.g. "a\0bc\0\0" with length 5 gives "a" (next at 2) and "bc" (next at 5, where the
    // loop ends).
    std::vector<std::u16string> names;
    for (DWORD at = 0; at < length && list[at];) {
        // The copy runs to the next NUL, which the zero-filled vectors supply past the written
        // text.
        std::u16string name(&list[at]);
        at += DWORD(name.size()) + 1;
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    std::vector<WCHAR> list(4096);
    // A null section and key request every section name as a double-NUL list; the returned count
    // leaves out the final NUL and bounds Names.
    const DWORD sectionsLength = GetPrivateProfileStringW(nullptr, nullptr, u"", list.data(), DWORD(list.size()), kPath);
    int sectionsSeen = 0;
    for (const std::u16string& section : Names(list, sectionsLength)) {
        // Only the first eight sections are read, and below, only the first eight keys of each.
        if (++sectionsSeen > 8) break;
        std::vector<WCHAR> keys(4096);
        const DWORD keysLength =
            GetPrivateProfileStringW(section.c_str(), nullptr, u"", keys.data(), DWORD(keys.size()), kPath);
        int keysSeen = 0;
        for (const std::u16string& key : Names(keys, keysLength)) {
            if (++keysSeen > 8) break;
            WCHAR value[64];
            GetPrivateProfileStringW(section.c_str(), key.c_str(), u"default", value, 64, kPath);
            // A two-character buffer with a null default forces each value down to one character.
            GetPrivateProfileStringW(section.c_str(), key.c_str(), nullptr, value, 2, kPath);
            GetPrivateProfileIntW(section.c_str(), key.c_str(), -5, kPath);
        }
        WCHAR small[8];
        GetPrivateProfileStringW(section.c_str(), nullptr, u"", small, 8, kPath);
        GetPrivateProfileSectionW(section.c_str(), small, 8, kPath);
        // Reusing list does not disturb the loop, which iterates over copies that Names made
        // before it began.
        GetPrivateProfileSectionW(section.c_str(), list.data(), DWORD(list.size()), kPath);
    }
    WCHAR tiny[3];
    GetPrivateProfileStringW(nullptr, nullptr, u"", tiny, 3, kPath);
    GetPrivateProfileStringW(u"SETTING", u"main_size", u"", tiny, 3, kPath);
    GetPrivateProfileIntW(u"VERSION", u"version", 0, kPath);
    return 0;
}
