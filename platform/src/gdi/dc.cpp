// Device contexts: the context table, the display and memory contexts, the drawing state
// an application sets on a context (modes, colours, alignment), device capabilities and
// pixel access. Printer contexts are opened and driven in printer_dc.cpp.
#include <atomic>
#include <cwctype>

#include "dc_internal.h"
#include "platform/gdi_hooks.h"

namespace platform::gdi::api {

namespace {

// Never destroyed: contexts an application leaves open are not torn down at exit.
std::mutex& g_dcMutex = *new std::mutex;
// Owns every open context, keyed by the context's own address, which is also its handle. Only
// touch it with g_dcMutex held.
std::map<const void*, std::unique_ptr<Dc>>& g_dcs = *new std::map<const void*, std::unique_ptr<Dc>>;

// When false, CreateDCW and CreateICW refuse display contexts with ERROR_INVALID_PARAMETER.
// Printer contexts are not affected.
std::atomic<bool> g_displayAvailable{true};

// Compares case-insensitively against "DISPLAY". The device name counts only when driver is null:
// a null driver with device "display" matches, but driver "winspool" with device "DISPLAY" does
// not.
bool IsDisplay(LPCWSTR driver, LPCWSTR device) {
    auto equals = [](LPCWSTR a, const char* b) {
        if (!a) return false;
        for (; *a && *b; ++a, ++b)
            if (std::towupper(*a) != static_cast<wint_t>(std::toupper(*b))) return false;
        // Both strings must end together, so "DISPLAY2" or "DISP" does not match.
        return *a == 0 && *b == 0;
    };
    return equals(driver, "DISPLAY") || (!driver && equals(device, "DISPLAY"));
}

}  // namespace

}  // namespace platform::gdi::api

void platform::gdi::SetDisplayAvailable(bool available) { api::g_displayAvailable = available; }

namespace platform::gdi::api {

// The returned pointer stays valid until DeleteDC removes the entry; it is used after the lock is
// released.
Dc* DcFromHandle(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    auto it = g_dcs.find(hdc);
    // ~Dc zeroes magic, so an entry whose Dc is being torn down is rejected like an unknown
    // handle.
    if (it == g_dcs.end() || it->second->magic != kDcMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

// The stock pen, brush and font are selected before the context is published, so any lookup sees a
// complete context.
HDC RegisterDc(std::unique_ptr<Dc> dc) {
    Stock& stock = Stocks();
    dc->pen = LookupAs<PenObj>(stock.objects[BLACK_PEN], ObjType::Pen);
    dc->brush = LookupAs<BrushObjG>(stock.objects[WHITE_BRUSH], ObjType::Brush);
    dc->font = LookupAs<FontObj>(stock.objects[SYSTEM_FONT], ObjType::Font);
    // The stock bitmap's selections count is raised by CreateCompatibleDC, not here.
    if (dc->kind == DcKind::Memory) dc->bitmap = LookupAs<BitmapObj>(stock.monoBitmap, ObjType::Bitmap);
    std::lock_guard lock(g_dcMutex);
    // The handle is taken before the move, because dc is empty afterwards.
    HDC handle = reinterpret_cast<HDC>(dc.get());
    g_dcs[handle] = std::move(dc);
    // Matched by CountDown in DestroyDc.
    CountUp(Counter::Dc);
    return handle;
}

// Null when no bitmap is selected, when the bitmap has no surface, or when its surface handle no
// longer resolves.
SURFOBJ* MemorySurface(Dc& dc) { return dc.bitmap && dc.bitmap->surface ? dc.bitmap->surface->Obj() : nullptr; }

// The order is a printer device's space, then the selected memory bitmap's surface space, then
// BGR. The static fallback keeps the returned reference valid.
const ColorSpace& TargetSpace(Dc& dc) {
    static const ColorSpace bgr = ColorSpace::Bgr();
    if (dc.device) return dc.device->space;
    if (SURFOBJ* so = MemorySurface(dc)) {
        if (Surface* s = SurfaceFromObj(so)) return s->space;
    }
    return bgr;
}

// Runs a drawing now (memory contexts) or records it for the page (printer contexts).
BOOL Submit(Dc& dc, Command command) {
    switch (dc.kind) {
        case DcKind::Memory: {
            Target t;
            t.so = MemorySurface(dc);
            // A memory context without a usable surface fails without setting a last error.
            if (!t.so) return FALSE;
            return command(t);
        }
        case DcKind::Printer:
            // Drawing on a printer context is only accepted between the start and end of a page.
            if (!dc.inPage) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            // The command is kept in the page list instead of being run, so whatever it captures
            // must still be valid when the page is played.
            dc.page.push_back(std::move(command));
            return TRUE;
        case DcKind::Display:
            return TRUE;  // the display has no pixels of its own here
        // Information contexts land here, because they cannot be drawn on.
        default:
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
    }
}

// The order matters. The document is aborted while the device is still enabled, the recorded page
// is dropped before the device goes, and the printer handle is closed last.
void DestroyDc(std::unique_ptr<Dc> dc) {
    if (dc->kind == DcKind::Printer && dc->inDoc) EndDocument(*dc, true);
    dc->ClearPage();
    if (dc->device) {
        DisableDevice(*dc->device);
        dc->device.reset();
    }
    if (dc->printer) ClosePrinter(dc->printer);
    // Releases this context's selection of its bitmap, which is the counterpart of the increment
    // in CreateCompatibleDC or a later selection.
    if (dc->bitmap) dc->bitmap->selections--;
    dc.reset();
    CountDown(Counter::Dc);
}

}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

// Anything that is not the display, including a null driver with a non-display device, is opened
// as a full printer context.
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode) {
    if (IsDisplay(driver, device)) {
        if (!g_displayAvailable) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto dc = std::make_unique<Dc>();
        dc->kind = DcKind::Display;
        return RegisterDc(std::move(dc));
    }
    return OpenPrinterDc(device, port, devmode, false);
}

HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode) {
    // A display request gives the same full display context as CreateDCW; only printers get a
    // separate information context.
    if (IsDisplay(driver, device)) return CreateDCW(driver, device, port, devmode);
    return OpenPrinterDc(device, port, devmode, true);
}

// hdc is only validated, and null is allowed. The new context is always a memory context holding
// the stock 1 x 1 bitmap, whatever kind hdc is.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (hdc && !DcFromHandle(hdc)) return nullptr;
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Memory;
    HDC handle = RegisterDc(std::move(dc));
    // Looks the context up again because the unique_ptr was moved into the table. It then records
    // the stock bitmap's selection.
    if (Dc* created = DcFromHandle(handle)) created->bitmap->selections++;
    return handle;
}

BOOL WINAPI DeleteDC(HDC hdc) {
    // The configuration library is told while the handle is still registered and valid.
    if (Dc* live = DcFromHandle(hdc)) BeforeDeleteDc(*live, hdc);
    std::unique_ptr<Dc> dc;
    {
        std::lock_guard lock(g_dcMutex);
        auto it = g_dcs.find(hdc);
        // A second DeleteDC of the same handle fails here.
        if (it == g_dcs.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        dc = std::move(it->second);
        g_dcs.erase(it);
    }
    // Destruction runs outside g_dcMutex, so the driver and spooler calls in DestroyDc do not hold
    // the table lock.
    DestroyDc(std::move(dc));
    return TRUE;
}

INT WINAPI GetDeviceCaps(HDC hdc, INT index) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    // Display and memory contexts have no device and report fixed screen-like values. BITSPIXEL
    // follows the selected bitmap's format, or 32 when there is no surface.
    if (!dc->device) {
        SURFOBJ* so = MemorySurface(*dc);
        switch (index) {
            case TECHNOLOGY: return DT_RASDISPLAY;
            case HORZRES: return 1024;
            case VERTRES: return 768;
            case BITSPIXEL: return so ? BitsPerPixel(so->iBitmapFormat) : 32;
            case PLANES: return 1;
            case LOGPIXELSX: case LOGPIXELSY: return 96;
            // -1 is the conventional answer for a device with more than 256 colours.
            case NUMCOLORS: return -1;
            case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
            case TEXTCAPS: return TC_RA_ABLE;
            case ASPECTX: case ASPECTY: return 36;
            case ASPECTXY: return 51;
            default: return 0;
        }
    }
    // Device contexts answer from the GDIINFO that DrvEnablePDEV filled in. The unsigned fields
    // are cast to INT as they are.
    const GDIINFO& g = dc->device->gdi;
    switch (index) {
        case DRIVERVERSION: return static_cast<INT>(g.ulVersion);
        case TECHNOLOGY: return static_cast<INT>(g.ulTechnology);
        case HORZSIZE: return static_cast<INT>(g.ulHorzSize);
        case VERTSIZE: return static_cast<INT>(g.ulVertSize);
        case HORZRES: return static_cast<INT>(g.ulHorzRes);
        case VERTRES: return static_cast<INT>(g.ulVertRes);
        case BITSPIXEL: return static_cast<INT>(g.cBitsPixel);
        case PLANES: return static_cast<INT>(g.cPlanes);
        case NUMCOLORS: return static_cast<INT>(g.ulNumColors);
        case LOGPIXELSX: return static_cast<INT>(g.ulLogPixelsX);
        case LOGPIXELSY: return static_cast<INT>(g.ulLogPixelsY);
        case ASPECTX: return static_cast<INT>(g.ulAspectX);
        case ASPECTY: return static_cast<INT>(g.ulAspectY);
        case ASPECTXY: return static_cast<INT>(g.ulAspectXY);
        case TEXTCAPS: return static_cast<INT>(g.flTextCaps);
        case SIZEPALETTE: return static_cast<INT>(g.ulNumPalReg);
        case PHYSICALWIDTH: return g.szlPhysSize.cx;
        case PHYSICALHEIGHT: return g.szlPhysSize.cy;
        case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
        case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
        // RC_BANDING is added only when the device's surface is a banding surface.
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
                   (dc->device->Banding() ? RC_BANDING : 0);
        default: return 0;
    }
}

INT WINAPI SetStretchBltMode(HDC hdc, INT mode) {
    Dc* dc = DcFromHandle(hdc);
    // Every valid mode is nonzero, so a return of 0 always means failure. The same holds for the
    // fill, background and ROP2 setters below.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    INT previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

INT WINAPI GetStretchBltMode(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    return dc ? dc->stretchMode : 0;
}

INT WINAPI SetPolyFillMode(HDC hdc, INT mode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    INT previous = dc->fillMode;
    dc->fillMode = mode;
    return previous;
}

INT WINAPI SetBkMode(HDC hdc, INT mode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    INT previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    // Only the low 24 bits are kept, so 0x01FF0000 is stored as 0x00FF0000. The previous value is
    // returned as stored.
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return previous;
}

// The alignment flags are stored without validation. 0xFFFFFFFF (GDI_ERROR) is returned only for a
// bad handle.
UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0xFFFFFFFFu;
    UINT previous = dc->textAlign;
    dc->textAlign = align;
    return previous;
}

INT WINAPI SetROP2(HDC hdc, INT rop2) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    INT previous = dc->rop2;
    dc->rop2 = rop2;
    return previous;
}

// Only memory contexts with a surface have pixels. Coordinates outside the bitmap and all other
// contexts give CLR_INVALID.
COLORREF WINAPI GetPixel(HDC hdc, INT x, INT y) {
    Dc* dc = DcFromHandle(hdc);
    SURFOBJ* so = dc ? MemorySurface(*dc) : nullptr;
    if (!so || x < 0 || y < 0 || x >= so->sizlBitmap.cx || y >= so->sizlBitmap.cy) return CLR_INVALID;
    return RgbToColorref(TargetSpace(*dc).ToRgb(ReadPixel(so, x, y)));
}

COLORREF WINAPI SetPixel(HDC hdc, INT x, INT y, COLORREF color) {
    Dc* dc = DcFromHandle(hdc);
    SURFOBJ* so = dc ? MemorySurface(*dc) : nullptr;
    if (!so || x < 0 || y < 0 || x >= so->sizlBitmap.cx || y >= so->sizlBitmap.cy) return CLR_INVALID;
    // The colour is mapped into the surface's pixel format first. The return value is that stored
    // pixel mapped back, so on a surface with fewer colours it can differ from color.
    ULONG value = TargetSpace(*dc).FromRgb(ColorrefToRgb(color));
    WritePixel(so, x, y, value);
    return RgbToColorref(TargetSpace(*dc).ToRgb(value));
}

}  // extern "C"
