// Item id lists of file-system paths, and the task allocator they live in.
//
// A list made here holds one item, "PHFS" followed by the path's UTF-16 characters, then
// the closing zero count; the desktop is the empty list. Lists are read with memcpy, as an
// item's bytes need not be aligned.
#include <cstring>

#include "comdlg/dialog_frame.h"
#include "platform/machine.h"
#include "shell/shell_internal.h"
#include "win/files.h"
#include "win/memory.h"

namespace platform::shell {
namespace {

constexpr BYTE kSignature[4] = {'P', 'H', 'F', 'S'};
constexpr size_t kHeader = sizeof(USHORT) + sizeof(kSignature);

USHORT CountAt(const BYTE* at) {
    USHORT cb = 0;
    std::memcpy(&cb, at, sizeof(cb));
    return cb;
}

}  // namespace

LPITEMIDLIST MakeItemIdList(std::u16string_view path) {
    size_t pathBytes = path.size() * sizeof(char16_t);
    size_t itemBytes = path.empty() ? 0 : kHeader + pathBytes;
    if (itemBytes > 0xFFFF) return nullptr;
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(itemBytes + sizeof(USHORT)));
    if (!bytes) return nullptr;
    if (itemBytes) {
        USHORT cb = static_cast<USHORT>(itemBytes);
        std::memcpy(bytes, &cb, sizeof(cb));
        std::memcpy(bytes + sizeof(USHORT), kSignature, sizeof(kSignature));
        std::memcpy(bytes + kHeader, path.data(), pathBytes);
    }
    USHORT end = 0;
    std::memcpy(bytes + itemBytes, &end, sizeof(end));
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

bool PathOfItemIdList(LPCITEMIDLIST pidl, std::u16string& path) {
    if (!pidl) return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
    USHORT cb = CountAt(bytes);
    path.clear();
    if (cb == 0) return true;  // the desktop
    if (cb < kHeader || (cb - kHeader) % sizeof(char16_t) != 0 ||
        std::memcmp(bytes + sizeof(USHORT), kSignature, sizeof(kSignature)) != 0 || CountAt(bytes + cb) != 0)
        return false;
    path.resize((cb - kHeader) / sizeof(char16_t));
    std::memcpy(path.data(), bytes + kHeader, cb - kHeader);
    return !path.empty();
}

}  // namespace platform::shell

using namespace platform::shell;

extern "C" {

LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1); }

void WINAPI CoTaskMemFree(LPVOID block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

void WINAPI ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }

BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR out) {
    std::u16string path;
    if (!out || !PathOfItemIdList(pidl, path)) return FALSE;
    if (path.empty() && !SpecialFolderPath(CSIDL_DESKTOPDIRECTORY, path)) return FALSE;
    if (path.size() >= MAX_PATH) {
        out[0] = 0;
        return FALSE;
    }
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = 0;
    return TRUE;
}

PIDLIST_ABSOLUTE WINAPI ILCreateFromPathW(LPCWSTR path) {
    if (!path) return nullptr;
    platform::comdlg::KeepLastError keep;
    std::u16string full = platform::comdlg::ResolvePath(platform::CurrentDirectory(), path);
    if (full.empty() || GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    return MakeItemIdList(full);
}

}  // extern "C"
