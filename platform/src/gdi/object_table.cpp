// Application objects: the handle table, the stock objects, selecting objects into contexts,
// deleting them and reading them back.
#include <cstring>

#include "dc_internal.h"

namespace platform::gdi::api {

namespace {

// Never destroyed: the stock objects and their bitmap live as long as the process.
std::mutex& g_mutex = *new std::mutex;
// Maps each handle to its object; the handle is the object's own address, so it is unique while
// the object stays registered.
std::map<const void*, std::shared_ptr<GdiObject>>& g_objects = *new std::map<const void*, std::shared_ptr<GdiObject>>;

LOGFONTW DefaultFont(LONG height, BYTE pitch) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = pitch;
    return lf;
}

}  // namespace

HGDIOBJ Register(std::shared_ptr<GdiObject> object) {
    std::lock_guard lock(g_mutex);
    HGDIOBJ handle = object.get();
    g_objects[handle] = std::move(object);
    return handle;
}

// Returns a shared reference, so the object stays alive for the caller even if DeleteObject
// removes it from the table meanwhile.
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
    std::lock_guard lock(g_mutex);
    auto it = g_objects.find(handle);
    return it == g_objects.end() ? nullptr : it->second;
}

Stock& Stocks() {
    // Built once on first use; static initialisation makes concurrent first callers wait for that
    // one construction.
    static Stock* stock = [] {
        auto* s = new Stock;
        auto brush = [&](int index, UINT style, COLORREF color) {
            // The true argument marks a stock object, which DeleteObject leaves registered and
            // which SelectObject lets several memory contexts share.
            auto b = MakeObject<BrushObjG>(true);
            b->style = style;
            b->color = color;
            s->objects[index] = Register(b);
        };
        brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
        brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
        brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
        brush(NULL_BRUSH, BS_NULL, 0);
        auto pen = [&](int index, int style, COLORREF color) {
            auto p = MakeObject<PenObj>(true);
            p->style = style;
            p->color = color;
            s->objects[index] = Register(p);
        };
        pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
        pen(BLACK_PEN, PS_SOLID, 0);
        pen(NULL_PEN, PS_NULL, 0);
        auto font = [&](int index, LOGFONTW lf) {
            auto f = MakeObject<FontObj>(true);
            f->lf = lf;
            s->objects[index] = Register(f);
        };
        font(OEM_FIXED_FONT, DefaultFont(16, FIXED_PITCH | FF_MODERN));
        font(ANSI_FIXED_FONT, DefaultFont(16, FIXED_PITCH | FF_MODERN));
        font(ANSI_VAR_FONT, DefaultFont(16, VARIABLE_PITCH | FF_SWISS));
        font(SYSTEM_FONT, DefaultFont(16, VARIABLE_PITCH | FF_SWISS));
        font(DEVICE_DEFAULT_FONT, DefaultFont(16, VARIABLE_PITCH | FF_SWISS));
        // A negative height asks for the em size rather than the cell height, as OpenFont reads
        // it.
        font(DEFAULT_GUI_FONT, DefaultFont(-11, VARIABLE_PITCH | FF_SWISS));
        auto mono = MakeObject<BitmapObj>(true);
        // The stock bitmap's surface is a 1x1 top-down one-bit bitmap.
        mono->surface = std::make_shared<SurfaceRef>(
            reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{1, 1}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr)));
        // The stock bitmap lives for the process; it is not an application's object.
        CountDown(Counter::Surface);
        s->monoBitmap = Register(mono);
        return s;
    }();
    return *stock;
}

}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

// Puts the object into the context's slot for its kind and returns the handle it replaced; the
// context's shared references keep objects alive apart from the table.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return nullptr;
    // An unknown handle fails with ERROR_INVALID_HANDLE.
    auto found = Lookup(object);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (found->type) {
        case ObjType::Pen: {
            HGDIOBJ previous = dc->pen.get();
            dc->pen = std::static_pointer_cast<PenObj>(found);
            return previous;
        }
        case ObjType::Brush: {
            HGDIOBJ previous = dc->brush.get();
            dc->brush = std::static_pointer_cast<BrushObjG>(found);
            return previous;
        }
        case ObjType::Font: {
            HGDIOBJ previous = dc->font.get();
            dc->font = std::static_pointer_cast<FontObj>(found);
            return previous;
        }
        case ObjType::Bitmap: {
            auto bitmap = std::static_pointer_cast<BitmapObj>(found);
            // A bitmap goes into one memory context at a time.
            if (dc->kind != DcKind::Memory || (bitmap->selections > 0 && bitmap != dc->bitmap && !bitmap->stock)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            HGDIOBJ previous = dc->bitmap.get();
            // The selection count moves from the old bitmap to the new one, and DeleteObject
            // refuses a bitmap whose count is above zero; reselecting the same bitmap leaves its
            // count as it was.
            dc->bitmap->selections--;
            dc->bitmap = bitmap;
            dc->bitmap->selections++;
            return previous;
        }
    }
    return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    // Holds the removed object so that, if this is its last reference, it is released only after
    // the table lock is let go.
    std::shared_ptr<GdiObject> found;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_objects.find(object);
        if (it == g_objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Deleting a stock object reports success but keeps it registered.
        if (it->second->stock) return TRUE;  // stock objects stay
        if (it->second->type == ObjType::Bitmap && std::static_pointer_cast<BitmapObj>(it->second)->selections > 0) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        found = std::move(it->second);
        g_objects.erase(it);
    }
    return TRUE;  // contexts that still hold the object keep it alive until they let go
}

HGDIOBJ WINAPI GetStockObject(INT index) {
    // Stock indices run from 0 to DEFAULT_GUI_FONT; anything outside gives a null handle.
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return Stocks().objects[index];
}

// Fills a BITMAP or LOGFONTW for bitmaps and fonts only, other kinds give 0; a null out asks for
// the size, and a smaller cb gives 0 with nothing written.
INT WINAPI GetObjectW(HGDIOBJ object, INT cb, LPVOID out) {
    auto found = Lookup(object);
    if (!found) return 0;
    if (found->type == ObjType::Bitmap) {
        SURFOBJ* so = std::static_pointer_cast<BitmapObj>(found)->surface->Obj();
        if (!so) return 0;
        if (!out) return sizeof(BITMAP);
        if (cb < static_cast<INT>(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmWidth = so->sizlBitmap.cx;
        bm.bmHeight = so->sizlBitmap.cy;
        bm.bmBitsPixel = static_cast<WORD>(BitsPerPixel(so->iBitmapFormat));
        // Rows are reported padded to 16 bits: a 10-pixel row at 24 bits is (240 + 15) / 16 * 2 =
        // 30 bytes.
        bm.bmWidthBytes = static_cast<LONG>(((so->sizlBitmap.cx * bm.bmBitsPixel + 15) / 16) * 2);
        bm.bmPlanes = 1;
        std::memcpy(out, &bm, sizeof(bm));
        return sizeof(BITMAP);
    }
    if (found->type == ObjType::Font) {
        if (!out) return sizeof(LOGFONTW);
        if (cb < static_cast<INT>(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &std::static_pointer_cast<FontObj>(found)->lf, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    return 0;
}

}  // extern "C"
