// Resources of modules.
//
// A module exports its resource block (made by the resource compiler) through
// win_resource_block. The block:
//
//   "WRES", u32 version (1), u32 entry count,
//   entries of 20 bytes: u32 type, u32 name, u16 language, u16 0, u32 offset, u32 size,
//   then the strings and data the entries point to.
//
// A type or name below 0x10000 is a number; otherwise 0x80000000 | the offset of a string
// (u16 length, then UTF-16 characters, kept in upper case). Every offset and length is
// checked against the block: a malformed block gives no resources.
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/module.h"
#include "win/resources.h"

namespace platform::kernel {
namespace {

constexpr uint32_t kStringFlag = 0x80000000u;
constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 20;

struct Key {
    bool isNumber = true;
    WORD number = 0;
    std::u16string text;
};

struct Entry {
    Key type;
    Key name;
    WORD language = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
};

struct Block {
    bool valid = false;
    std::vector<std::unique_ptr<Entry>> entries;
};

uint32_t U32(const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t U16(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool ReadKey(const BYTE* base, size_t size, uint32_t raw, Key& key) {
    if (!(raw & kStringFlag)) {
        if (raw > 0xFFFF) return false;
        key.isNumber = true;
        key.number = static_cast<WORD>(raw);
        return true;
    }
    size_t at = raw & ~kStringFlag;
    if (at > size || size - at < 2) return false;
    size_t length = U16(base + at);
    if ((size - at - 2) / 2 < length) return false;
    key.isNumber = false;
    key.text.resize(length);
    for (size_t i = 0; i < length; ++i) key.text[i] = static_cast<char16_t>(U16(base + at + 2 + 2 * i));
    return true;
}

void ParseBlock(const BYTE* base, size_t size, Block& block) {
    if (size < kHeaderSize || std::memcmp(base, "WRES", 4) != 0 || U32(base + 4) != 1) return;
    uint32_t count = U32(base + 8);
    if (count > (size - kHeaderSize) / kEntrySize) return;
    for (uint32_t i = 0; i < count; ++i) {
        const BYTE* e = base + kHeaderSize + static_cast<size_t>(i) * kEntrySize;
        auto entry = std::make_unique<Entry>();
        uint32_t offset = U32(e + 12), length = U32(e + 16);
        if (!ReadKey(base, size, U32(e), entry->type) || !ReadKey(base, size, U32(e + 4), entry->name) ||
            offset > size || size - offset < length) {
            block.entries.clear();
            return;
        }
        entry->language = U16(e + 8);
        entry->data = base + offset;
        entry->size = length;
        block.entries.push_back(std::move(entry));
    }
    block.valid = true;
}

std::mutex g_lock;
std::map<std::pair<const void*, size_t>, Block>& Blocks() {
    static auto* blocks = new std::map<std::pair<const void*, size_t>, Block>;
    return *blocks;
}

// The module's resource block, parsed once; null when it has none.
const Block* BlockOf(HMODULE module) {
    using BlockFunction = const unsigned char* (*)(uint32_t*);
    void* symbol = platform::ModuleSymbol(module, WIN_RESOURCE_BLOCK_SYMBOL);
    if (!symbol) return nullptr;
    // The program answers for symbols of the libraries it links; take only its own.
    if (!module) {
        Dl_info info{};
        if (!dladdr(symbol, &info) || info.dli_fbase != static_cast<void*>(GetModuleHandleW(nullptr))) return nullptr;
    }
    uint32_t size = 0;
    const BYTE* data = reinterpret_cast<BlockFunction>(symbol)(&size);
    if (!data) return nullptr;
    std::lock_guard guard(g_lock);
    auto& block = Blocks()[{data, size}];
    if (!block.valid && block.entries.empty()) ParseBlock(data, size, block);
    return block.valid ? &block : nullptr;
}

bool Matches(const Key& key, LPCWSTR wanted) {
    if (IS_INTRESOURCE(wanted)) return key.isNumber && key.number == static_cast<WORD>(reinterpret_cast<uintptr_t>(wanted));
    if (key.isNumber) {
        // "#123" names the number 123.
        if (wanted[0] != u'#') return false;
        uint32_t n = 0;
        size_t i = 1;
        for (; wanted[i] >= u'0' && wanted[i] <= u'9' && n <= 0xFFFF; ++i) n = n * 10 + (wanted[i] - u'0');
        return i > 1 && wanted[i] == 0 && n == key.number;
    }
    size_t i = 0;
    for (; wanted[i]; ++i) {
        char16_t c = wanted[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (i >= key.text.size() || key.text[i] != c) return false;
    }
    return i == key.text.size();
}

constexpr LANGID kDefaultUiLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
thread_local LANGID t_uiLanguage = kDefaultUiLanguage;

// How well an entry's language serves the wanted one: lower is better, in the look-up's
// order (the language itself, its primary language, neutral, English, any).
int LanguageRank(LANGID entry, LANGID wanted) {
    if (entry == wanted) return 0;
    if (PRIMARYLANGID(entry) == PRIMARYLANGID(wanted)) return 1;
    if (PRIMARYLANGID(entry) == LANG_NEUTRAL) return 2;
    if (entry == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) return 3;
    if (PRIMARYLANGID(entry) == LANG_ENGLISH) return 4;
    return 5;
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

extern "C" {

HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const Block* block = BlockOf(module);
    if (!block) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const LANGID wanted = language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) ? t_uiLanguage : language;
    bool typeFound = false;
    const Entry* best = nullptr;
    int bestRank = 0;
    for (const auto& entry : block->entries) {
        if (!Matches(entry->type, type)) continue;
        typeFound = true;
        if (!Matches(entry->name, name)) continue;
        const int rank = LanguageRank(entry->language, wanted);
        if (!best || rank < bestRank) {
            best = entry.get();
            bestRank = rank;
        }
    }
    if (!best) {
        SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<Entry*>(best));
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<BYTE*>(reinterpret_cast<const Entry*>(resource)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const Entry*>(resource)->size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

LANGID WINAPI GetThreadUILanguage() { return t_uiLanguage; }

LANGID WINAPI SetThreadUILanguage(LANGID language) {
    t_uiLanguage = language ? language : kDefaultUiLanguage;
    return t_uiLanguage;
}

}  // extern "C"
