// The status manager's one-per-printer guard.
#include "instance_guard.h"

#include <cstdio>

namespace psm {
namespace {

// Longest guard name used as it is (the system takes names up to MAX_PATH characters).
constexpr size_t kLongestName = 200;

// 64-bit FNV-1a over each UTF-16 unit taken as two bytes, low byte first. Long names that share
// their first 200 characters still get different guard names.
uint64_t Fnv1a(const std::u16string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (char16_t c : text) {
        hash = (hash ^ (c & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (c >> 8)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::u16string InstanceMutexName(const std::u16string& printerName) {
    std::u16string name = printerName;
    bool stoodIn = false;
    // Backslash is the namespace separator in kernel object names, so each one becomes a comma.
    for (auto& c : name)
        if (c == u'\\') c = u',', stoodIn = true;
    // A 300-character name keeps its first 200 characters plus "," and 16 hex digits, 217 in all.
    // The 17 appended characters exclude the terminator.
    if (name.size() > kLongestName) {
        char hash[24];
        std::snprintf(hash, sizeof hash, ",%016llx", static_cast<unsigned long long>(Fnv1a(printerName)));
        name.resize(kLongestName);
        name.append(hash, hash + 17);
    } else if (stoodIn) {
        // The leading comma is added only for names that held a backslash and were not cut.
        name.insert(0, u",");
    }
    return name;
}

HANDLE CreateInstanceGuard(const std::u16string& printerName) {
    std::u16string name = InstanceMutexName(printerName);
    HANDLE guard = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!guard) return nullptr;
    // CreateMutexW returns the existing mutex with ERROR_ALREADY_EXISTS. That handle is closed,
    // and the error is set again so the caller still sees it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(guard);
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    return guard;
}

}  // namespace psm
