// Bitmaps and icons from resources and BMP files, made into 24-bit bitmaps of the
// platform's GDI. An icon is the colour image of its best-sized entry (its mask is not
// kept); system icons and cursors are shared and never destroyed.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <map>
#include <set>
#include <vector>

#include "user/image_internal.h"
#include "user/user_internal.h"
#include "platform/handles.h"
#include "win/files.h"

namespace platform::user {
namespace {

// Files larger than this are not read.
constexpr size_t kMaxFileBytes = 64u << 20;
// Largest width or height accepted for a decoded bitmap.
constexpr LONG kMaxSide = 16384;
// With no module, icon and cursor numbers from this value upward name system images.
constexpr WORD kFirstSystemImage = 32512;

// Copies two bytes out, so the pointer needs no alignment.
uint16_t U16(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A packed DIB (BITMAPINFOHEADER, colour table, bits) as a 24-bit bitmap; with icon the
// height holds the colour image and the mask, and only the colour image is taken.
// `bitsAt`: where the pixels start, counted from `data`; 0 when they follow the colour table.
HBITMAP DecodeDib(const BYTE* data, size_t size, bool icon, size_t bitsAt = 0) {
    if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof(h));
    // Only uncompressed, single-plane DIBs are accepted, and the header must fit inside the data.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biPlanes != 1 || h.biCompression != 0)
        return nullptr;
    LONG width = h.biWidth;
    LONG height = h.biHeight;
    bool topDown = height < 0;
    if (topDown) height = -height;
    // An icon's height covers colour image and mask, so halving it keeps only the colour image.
    if (icon) height /= 2;
    UINT bpp = h.biBitCount;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
    // Images of 8 bits per pixel or fewer index a colour table of biClrUsed entries, or 2 to the
    // power of the bit count when that is 0.
    size_t colors = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (size_t{1} << bpp)) : 0;
    if (colors > 256) return nullptr;
    size_t tableAt = h.biSize;
    // The pixels never start inside the header or the colour table.
    if (bitsAt == 0) bitsAt = tableAt + colors * 4;
    else if (bitsAt < tableAt + colors * 4) return nullptr;
    // Source rows are padded to 4 bytes; e.g. width 10 at 4 bits is 40 bits, (40 + 31) / 32 = 2
    // words, so 8 bytes per row.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // Dividing the remaining bytes by the stride checks that every row fits without multiplying,
    // which could overflow.
    if (bitsAt > size || (size - bitsAt) / stride < static_cast<size_t>(height)) return nullptr;
    // Output rows are 24-bit and padded to 2 bytes; e.g. width 3 is 72 bits, (72 + 15) / 16 = 5,
    // so 10 bytes per row.
    size_t outStride = ((static_cast<size_t>(width) * 24 + 15) / 16) * 2;
    std::vector<BYTE> out(outStride * static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y) {
        // Output row 0 is always the top row, so a bottom-up source is read from its last row.
        LONG sourceRow = topDown ? y : height - 1 - y;
        const BYTE* row = data + bitsAt + stride * static_cast<size_t>(sourceRow);
        BYTE* dest = out.data() + outStride * static_cast<size_t>(y);
        for (LONG x = 0; x < width; ++x) {
            BYTE b, g, r;
            // For 32 bits per pixel the fourth byte is skipped.
            if (bpp >= 24) {
                const BYTE* p = row + static_cast<size_t>(x) * (bpp / 8);
                b = p[0], g = p[1], r = p[2];
            } else {
                size_t bit = static_cast<size_t>(x) * bpp;
                // Pixels are packed from the high bits of each byte; e.g. 4 bits at x 3 is bit 12,
                // so byte 1 shifted by 8 - 4 - 4 = 0, its low nibble.
                unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past the colour table falls back to entry 0, which the earlier checks
                // place inside the data.
                if (index >= colors) index = 0;
                const BYTE* c = data + tableAt + index * 4;
                b = c[0], g = c[1], r = c[2];
            }
            dest[x * 3] = b, dest[x * 3 + 1] = g, dest[x * 3 + 2] = r;
        }
    }
    return CreateBitmap(width, height, 1, 24, out.data());
}

// A bitmap file: its header's bfOffBits says where the pixels start (a writer may leave a gap
// after the colour table); 0 means right after it.
HBITMAP DecodeBmpFile(const std::vector<BYTE>& file) {
    constexpr size_t kFileHeader = sizeof(BITMAPFILEHEADER);
    if (file.size() < kFileHeader || file[0] != 'B' || file[1] != 'M') return nullptr;
    uint32_t offBits;
    // The file header's pixel offset is at byte 10 and counts from the start of the file.
    std::memcpy(&offBits, file.data() + 10, sizeof offBits);
    if (offBits != 0 && (offBits <= kFileHeader || offBits > file.size())) return nullptr;
    // The offset is rebased to the DIB after the file header; e.g. 54 becomes 40, right after a
    // 40-byte header with no colour table.
    return DecodeDib(file.data() + kFileHeader, file.size() - kFileHeader, false, offBits ? offBits - kFileHeader : 0);
}

bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>& out) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // A size that needs the high word, or passes kMaxFileBytes, fails without reading; the handle
    // is closed in every case.
    bool ok = high == 0 && low <= kMaxFileBytes;
    if (ok) {
        out.resize(low);
        DWORD got = 0;
        // A short read counts as failure.
        ok = ReadFile(file, out.data(), low, &got, nullptr) && got == low;
    }
    CloseHandle(file);
    return ok;
}

// The RT_ICON of a group (RT_GROUP_ICON) that fits cx best.
HBITMAP LoadIconResource(HINSTANCE instance, LPCWSTR name, INT cx) {
    HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
    if (!group) return nullptr;
    auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(instance, group)));
    DWORD size = SizeofResource(instance, group);
    // The group directory has a 6-byte header whose type field must be 1, followed by its entry
    // count.
    if (!dir || size < 6 || U16(dir + 2) != 1) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    size_t count = U16(dir + 4);
    // Each entry takes 14 bytes, and all of them must fit in the resource.
    if (count == 0 || (size - 6) / 14 < count) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    WORD bestId = 0;
    int bestScore = 1 << 30;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* e = dir + 6 + 14 * i;
        // A width byte of 0 means 256.
        int width = e[0] ? e[0] : 256;
        // Width distance dominates and more bits per pixel break ties; e.g. for cx 32, a 32-pixel
        // 32-bit entry scores -32, beating the 8-bit one at -8 and a 48-pixel one at 992; on equal
        // scores the first entry wins.
        int score = std::abs(width - cx) * 64 - U16(e + 6);
        if (score < bestScore) {
            bestScore = score;
            bestId = U16(e + 12);
        }
    }
    HRSRC entry = FindResourceW(instance, MAKEINTRESOURCEW(bestId), RT_ICON);
    if (!entry) return nullptr;
    HBITMAP bitmap = DecodeDib(static_cast<const BYTE*>(LockResource(LoadResource(instance, entry))),
                               SizeofResource(instance, entry), true);
    if (!bitmap) SetLastError(ERROR_INVALID_DATA);
    return bitmap;
}

// Guards both the set of shared handles and the table of system images.
std::mutex g_sharedLock;
std::set<HANDLE>& SharedImages() {
    // Allocated once and never freed, so shared handles stay recorded for the whole run.
    static auto* shared = new std::set<HANDLE>;
    return *shared;
}

// The system's own icon or cursor: a plain square, made once.
HANDLE SystemImage(WORD id, bool cursor) {
    static std::map<std::pair<WORD, bool>, HANDLE> made;
    std::lock_guard guard(g_sharedLock);
    // One bitmap per id and per cursor-or-icon pair; the lookup runs under the lock, so concurrent
    // callers get the same handle.
    auto& handle = made[{id, cursor}];
    if (!handle) {
        // A 32 by 32 square with every byte set to 0xC0.
        std::vector<BYTE> bits(32 * 32 * 3, 0xC0);
        handle = CreateBitmap(32, 32, 1, 24, bits.data());
        SharedImages().insert(handle);
    }
    return handle;
}

bool IsShared(HANDLE image) {
    std::lock_guard guard(g_sharedLock);
    return SharedImages().count(image) != 0;
}

}  // namespace

// Copies the whole bitmap with SRCCOPY; no mask is kept, so nothing is drawn transparent, and the
// type argument is not looked at.
void DrawImage(HDC dc, INT x, INT y, HANDLE image, UINT) {
    BITMAP bm{};
    if (!image || !GetObjectW(image, sizeof(bm), &bm)) return;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, image);
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY);
    // The old object is selected back before the DC is deleted, leaving the image free to select
    // elsewhere.
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, INT cx, INT cy, UINT flags) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type == IMAGE_BITMAP) {
        // A file name must be a string; an integer name sets ERROR_INVALID_PARAMETER, while a
        // failed read leaves the error set by the file calls.
        if (flags & LR_LOADFROMFILE) {
            std::vector<BYTE> file;
            if (IS_INTRESOURCE(name) || !ReadWholeFile(name, file)) {
                if (IS_INTRESOURCE(name)) SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            HBITMAP bitmap = DecodeBmpFile(file);
            if (!bitmap) SetLastError(ERROR_INVALID_DATA);
            return bitmap;
        }
        HRSRC resource = FindResourceW(instance, name, RT_BITMAP);
        if (!resource) return nullptr;
        HBITMAP bitmap = DecodeDib(static_cast<const BYTE*>(LockResource(LoadResource(instance, resource))),
                                   SizeofResource(instance, resource), false);
        if (!bitmap) SetLastError(ERROR_INVALID_DATA);
        return bitmap;
    }
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        // Without a module, the numbers of the predefined icons and cursors name the system's
        // own; other numbers are the program's.
        WORD number = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<uintptr_t>(name)) : 0;
        // A system number with a module, or any other number, is looked up among the program's own
        // resources instead.
        if (!instance && number >= kFirstSystemImage)
            return SystemImage(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)), type == IMAGE_CURSOR);
        // Cursors exist only as system images; none are loaded from resources.
        if (type == IMAGE_CURSOR) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return nullptr;
        }
        // A zero cx falls back to the system icon width; cy is never used.
        return LoadIconResource(instance, name, cx ? cx : GetSystemMetrics(SM_CXICON));
    }
    (void)cy;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_SHARED));
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_SHARED));
}

BOOL WINAPI DestroyIcon(HICON icon) {
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Shared icons are reported as destroyed but kept.
    if (IsShared(icon)) return TRUE;
    return DeleteObject(icon);
}

// Cursors and icons share the same bitmaps and the same shared set.
BOOL WINAPI DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

BOOL WINAPI DrawIcon(HDC hdc, INT x, INT y, HICON icon) {
    if (!hdc || !icon) return FALSE;
    DrawImage(hdc, x, y, icon, IMAGE_ICON);
    return TRUE;
}

}  // extern "C"
