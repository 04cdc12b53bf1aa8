// Loading graphics libraries, enabling and disabling their devices, surface association and
// the drawing dispatch to hooked driver functions or the engine's fallbacks.
#include "device.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>

#include "win/module.h"

namespace platform::gdi {

namespace {

// Process-wide and never destroyed, as devices may outlive static destruction.
std::mutex& g_driversMutex = *new std::mutex;
// A weak cache keyed by library path: the library is unloaded once the last device holding it lets
// go. An expired entry is replaced on the next load.
std::map<std::u16string, std::weak_ptr<DriverLib>>& g_drivers = *new std::map<std::u16string, std::weak_ptr<DriverLib>>;

std::mutex& g_devicesMutex = *new std::mutex;
// The devices currently enabled. An HDEV a driver passes back is accepted only if it is in this
// set.
std::unordered_set<const PrinterDevice*>& g_devices = *new std::unordered_set<const PrinterDevice*>;

// An HDEV is the PrinterDevice's address. It is returned only while registered, so a disabled
// device gives null.
PrinterDevice* DeviceFromHdev(HDEV hdev) {
    std::lock_guard lock(g_devicesMutex);
    auto* device = reinterpret_cast<PrinterDevice*>(hdev);
    return g_devices.count(device) ? device : nullptr;
}

}  // namespace

DriverLib::~DriverLib() {
    // DrvDisableDriver lives in the module, so it must run before FreeLibrary.
    if (auto disable = Cast<PFN_DrvDisableDriver>(Fn(INDEX_DrvDisableDriver))) disable();
    if (module) FreeLibrary(module);
    CountDown(Counter::Driver);
}

std::shared_ptr<DriverLib> LoadDriver(const std::u16string& path) {
    std::lock_guard lock(g_driversMutex);
    if (auto it = g_drivers.find(path); it != g_drivers.end()) {
        // An expired entry falls through, and the library is loaded again and re-enabled.
        if (auto existing = it->second.lock()) return existing;
    }
    // A configured failure point makes the load fail as if the library were missing.
    if (ShouldFail(FailPoint::LoadDriver)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return nullptr;
    auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(reinterpret_cast<void*>(GetProcAddress(module, "DrvQueryDriverInfo")));
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<void*>(GetProcAddress(module, "DrvEnableDriver")));
    // DRVQUERY_USERMODE must report exactly 1. Any other answer, a failed query, or a missing
    // export unloads the library.
    DWORD mode = 0, needed = 0;
    // Only user-mode graphics libraries can run in the printing process.
    if (!enable || !query || !query(DRVQUERY_USERMODE, &mode, sizeof(mode), &needed) || mode != 1) {
        FreeLibrary(module);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    DRVENABLEDATA ded{};
    // A nonzero function count with no table is rejected along with a failed enable.
    if (!enable(DDI_DRIVER_VERSION_NT5_01, sizeof(ded), &ded) || (ded.c && !ded.pdrvfn)) {
        FreeLibrary(module);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto lib = std::make_shared<DriverLib>();
    CountUp(Counter::Driver);
    lib->module = module;
    lib->path = path;
    // Indices beyond INDEX_LAST are dropped to stay within the functions array. A repeated index
    // keeps the last pointer.
    for (ULONG i = 0; i < ded.c; ++i) {
        if (ded.pdrvfn[i].iFunc <= INDEX_LAST) lib->functions[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
    }
    // DrvDisableDriver is an export of the library, not a table entry.
    if (!lib->functions[INDEX_DrvDisableDriver])
        lib->functions[INDEX_DrvDisableDriver] = reinterpret_cast<PFN>(reinterpret_cast<void*>(GetProcAddress(module, "DrvDisableDriver")));
    // Only a weak reference is cached, so the cache never keeps a library loaded.
    g_drivers[path] = lib;
    return lib;
}

// Zero when there is no locked surface, for example on an information context, so Hooked then
// always falls back to the engine.
FLONG PrinterDevice::Hooks() const {
    Surface* s = SurfaceFromObj(so);
    return s ? s->hooks : 0;
}

bool PrinterDevice::Banding() const {
    Surface* s = SurfaceFromObj(so);
    return s && s->banding;
}

// The call order is DrvEnablePDEV, then DrvResetPDEV when a previous device is given, then
// DrvCompletePDEV, then optionally DrvEnableSurface and EngLockSurface. Every failure undoes what
// was done before it, and returns null.
std::unique_ptr<PrinterDevice> EnableDevice(std::shared_ptr<DriverLib> lib, HANDLE printer, const DEVMODEW* devmode,
                                            const std::u16string& name, const std::u16string& port,
                                            bool withSurface, PrinterDevice* previous) {
    auto device = std::make_unique<PrinterDevice>();
    device->lib = std::move(lib);
    device->printer = printer;
    device->name = name;
    device->port = port;
    auto enablePdev = device->Fn<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    auto completePdev = device->Fn<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    auto disablePdev = device->Fn<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV);
    // These three entries are required. Without them the device is never registered.
    if (!enablePdev || !completePdev || !disablePdev) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    {
        std::lock_guard lock(g_devicesMutex);
        // The device is registered before the driver is called, so the Hdev() the driver receives
        // already resolves in DeviceFromHdev, for example in EngAssociateSurface.
        g_devices.insert(device.get());
    }
    auto forget = [&] {
        std::lock_guard lock(g_devicesMutex);
        g_devices.erase(device.get());
    };
    // The driver receives non-const pointers, so it is given copies rather than the caller's
    // strings.
    std::u16string nameCopy = name, portCopy = port;
    std::vector<uint8_t> dm;
    if (devmode) {
        // The public part and the driver-private extra bytes are copied together, so driver writes
        // never reach the caller's DEVMODEW.
        dm.assign(reinterpret_cast<const uint8_t*>(devmode),
                  reinterpret_cast<const uint8_t*>(devmode) + devmode->dmSize + devmode->dmDriverExtra);
    }
    std::memset(&device->gdi, 0, sizeof(device->gdi));
    std::memset(&device->devinfo, 0, sizeof(device->devinfo));
    device->dhpdev = enablePdev(dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data()), portCopy.data(),
                                HS_DDI_MAX, device->patterns, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&device->gdi),
                                sizeof(DEVINFO), &device->devinfo, device->Hdev(), nameCopy.data(), printer);
    if (!device->dhpdev) {
        forget();
        // A last error the driver set is kept; otherwise a generic one is supplied.
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    device->stub.dhpdev = device->dhpdev;
    device->stub.hdev = device->Hdev();
    device->stub.iType = STYPE_DEVICE;
    // The stub surface has the device's resolution in pixels.
    device->stub.sizlBitmap = SIZEL{static_cast<LONG>(device->gdi.ulHorzRes), static_cast<LONG>(device->gdi.ulVertRes)};
    // The default palette's colours are used when the driver gives a valid palette. Otherwise a 1
    // bpp device gets the default 1 bpp space and anything else gets BGR.
    if (Palette* palette = PaletteFromHandle(device->devinfo.hpalDefault)) device->space = palette->space;
    else device->space = device->gdi.cBitsPixel == 1 ? DefaultSpaceFor(BMF_1BPP) : ColorSpace::Bgr();

    if (previous) {
        auto reset = device->Fn<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
        // A missing DrvResetPDEV is not an error. A failing one disables the new PDEV and abandons
        // it.
        if (reset && !reset(previous->dhpdev, device->dhpdev)) {
            disablePdev(device->dhpdev);
            forget();
            return nullptr;
        }
    }
    // Completion comes after the reset and before the surface is enabled.
    completePdev(device->dhpdev, device->Hdev());
    if (withSurface) {
        auto enableSurface = device->Fn<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
        device->surface = enableSurface ? enableSurface(device->dhpdev) : nullptr;
        device->so = device->surface ? EngLockSurface(device->surface) : nullptr;
        // Without a locked surface, the surface (if any) and then the PDEV are disabled, in the
        // reverse order of enabling.
        if (!device->so) {
            if (device->surface) {
                if (auto disableSurface = device->Fn<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface))
                    disableSurface(device->dhpdev);
            }
            disablePdev(device->dhpdev);
            forget();
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The locked surface is tied to this device so the engine and hooks see the right PDEV.
        device->so->dhpdev = device->dhpdev;
        device->so->hdev = device->Hdev();
    }
    return device;
}

// Tears down in the reverse of EnableDevice. Each field is cleared after its step, so calling this
// again repeats nothing but the set removal. The library reference stays with the device.
void DisableDevice(PrinterDevice& device) {
    if (device.so) {
        EngUnlockSurface(device.so);
        device.so = nullptr;
    }
    if (device.surface) {
        if (auto disableSurface = device.Fn<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface))
            disableSurface(device.dhpdev);
        device.surface = nullptr;
    }
    if (device.dhpdev) {
        if (auto disablePdev = device.Fn<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) disablePdev(device.dhpdev);
        device.dhpdev = nullptr;
    }
    std::lock_guard lock(g_devicesMutex);
    g_devices.erase(&device);
}

SURFOBJ* SurfaceRef::Obj() const {
    Surface* s = SurfaceFromHandle(handle);
    return s ? &s->so : nullptr;
}

// ---- Dispatch --------------------------------------------------------------------------------

namespace {

// Moves a rectangle into band coordinates. With origin (0, 1000), top 1200 becomes 200.
RECTL Offset(RECTL r, const POINTL& by) {
    r.left -= by.x;
    r.right -= by.x;
    r.top -= by.y;
    r.bottom -= by.y;
    return r;
}

// The clip GDI hands over: the surface, trivial when the drawing lies within it.
struct ClipFor {
    // A null clip means NewClip failed, and every drawing then returns FALSE.
    std::unique_ptr<Clip, void (*)(Clip*)> clip = NewClip();
    bool visible = false;
    // For a 100 x 50 surface, bounds (90, 0, 120, 10) are visible but cross the edge, so the clip
    // is DC_RECT with the surface as its bounds. Bounds (10, 0, 20, 10) give DC_TRIVIAL.
    ClipFor(SURFOBJ* so, const RECTL& bounds) {
        RECTL surface{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
        RECTL inside;
        visible = Intersect(inside, bounds, surface);
        if (!clip) return;
        clip->co.rclBounds = surface;
        bool within = bounds.left >= 0 && bounds.top >= 0 && bounds.right <= surface.right &&
                      bounds.bottom <= surface.bottom;
        clip->co.iDComplexity = within ? DC_TRIVIAL : DC_RECT;
        clip->co.iFComplexity = FC_RECT;
    }
    CLIPOBJ* Obj() { return clip ? &clip->co : nullptr; }
};

// Points the brush at the target surface. A realize function already set is kept, and targets
// without a device leave it unset.
void PrepareBrush(Target& t, BRUSHOBJ* bo) {
    Brush* brush = BrushFromObj(bo);
    if (!brush) return;
    brush->target = t.so;
    if (t.device && !brush->realize) brush->realize = t.device->Fn<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
}

// Returns the driver function only when the target has a device and its surface hooked this call.
// Otherwise the caller uses the engine's routine.
template <class F>
F Hooked(Target& t, FLONG hook, ULONG index) {
    if (!t.device || !(t.hooks & hook)) return nullptr;
    return t.device->Fn<F>(index);
}

XFORMOBJ g_identity{0};

// Maps in the rows of a pixel file's surface that a transfer onto the band rows [0, bandRows)
// reads: the source rows the visible destination rows sample, with a margin for the filters
// of a stretch. `dst` is in band coordinates; either rectangle may be inverted.
void PrefetchSourceRows(const PixelFile& file, const SURFOBJ* so, RECTL dst, RECTL sourceRect, LONG bandRows) {
    // For dst rows 0..200, source rows 0..100 and a 50-row band: y1 = 50, a = 0, b = (5000 + 199)
    // / 200 = 25, margin = 2. The prefetch therefore covers source rows 0 through 26.
    const RECTL d = Ordered(dst), s = Ordered(sourceRect);
    const int64_t dh = int64_t(d.bottom) - d.top, sh = int64_t(s.bottom) - s.top;
    const int64_t y0 = std::max<int64_t>(d.top, 0), y1 = std::min<int64_t>(d.bottom, bandRows);
    if (dh <= 0 || sh <= 0 || y0 >= y1 || !so->pvScan0 || so->sizlBitmap.cy <= 0) return;
    int64_t a = (y0 - d.top) * sh / dh, b = ((y1 - d.top) * sh + dh - 1) / dh;
    // When exactly one rectangle is inverted, the band's rows sample the source from the other
    // end, so the span is mirrored within the source height.
    if ((dst.top > dst.bottom) != (sourceRect.top > sourceRect.bottom)) {
        const int64_t mirroredA = sh - b;
        b = sh - a;
        a = mirroredA;
    }
    const int64_t margin = 2 + sh / dh;
    const int64_t first = std::max<int64_t>(s.top + a - margin, 0);
    const int64_t last = std::min<int64_t>(s.top + b + margin, so->sizlBitmap.cy) - 1;
    if (first > last) return;
    const auto* scan0 = static_cast<const uint8_t*>(so->pvScan0);
    const int64_t delta = so->lDelta;
    // With a negative stride, the last row has the lowest address. The range runs from the lower
    // row's start to one stride past the higher row.
    const uint8_t* lo = scan0 + (delta >= 0 ? first : last) * delta;
    const uint8_t* hi = scan0 + (delta >= 0 ? last : first) * delta + (delta >= 0 ? delta : -delta);
    file.Prefetch(lo, hi);
}

}  // namespace

// Every path offers the driver hook first and falls back to the engine. With no source it does a
// pattern BitBlt. A same-size, unmirrored source uses CopyBits for SRCCOPY (0xCC) and BitBlt
// otherwise. Anything else goes through StretchBlt or StretchBltROP.
BOOL DrawBlt(Target& t, const Source* src, RECTL destination, RECTL sourceRect, BRUSHOBJ* brush, POINTL brushOrg,
             ULONG rop3, ULONG stretchMode) {
    RECTL dst = Offset(destination, t.origin);
    ClipFor clip(t.so, Ordered(dst));
    if (!clip.clip) return FALSE;
    // A drawing entirely outside the band succeeds without touching the surface.
    if (!clip.visible) return TRUE;
    POINTL org{brushOrg.x - t.origin.x, brushOrg.y - t.origin.y};
    PrepareBrush(t, brush);
    // Putting the ROP3 in both bytes makes foreground and background the same with no mask, so
    // 0xCC becomes 0xCCCC.
    ULONG rop4 = (rop3 & 0xFF) | ((rop3 & 0xFF) << 8);
    if (!src) {
        RECTL target = Ordered(dst);
        if (auto fn = Hooked<PFN_DrvBitBlt>(t, HOOK_BITBLT, INDEX_DrvBitBlt))
            return fn(t.so, nullptr, nullptr, clip.Obj(), nullptr, &target, nullptr, nullptr, brush, &org, rop4);
        return EngBitBlt(t.so, nullptr, nullptr, clip.Obj(), nullptr, &target, nullptr, nullptr, brush, &org, rop4);
    }
    SURFOBJ* so = src->surface->Obj();
    // The source rows are brought in before the driver or engine reads them.
    if (src->file && so) PrefetchSourceRows(*src->file, so, dst, sourceRect, t.so->sizlBitmap.cy);
    XLATEOBJ* xlo = src->xlate ? &src->xlate->xo : nullptr;
    // Mirroring is forced onto the stretch routines, which get the unordered rectangles so the
    // inversion survives.
    bool mirrored = (dst.left > dst.right) != (sourceRect.left > sourceRect.right) ||
                    (dst.top > dst.bottom) != (sourceRect.top > sourceRect.bottom);
    RECTL d = Ordered(dst), s = Ordered(sourceRect);
    bool sameSize = !mirrored && d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top;
    if (sameSize) {
        POINTL at{s.left, s.top};
        if (rop3 == 0xCC) {
            if (auto fn = Hooked<PFN_DrvCopyBits>(t, HOOK_COPYBITS, INDEX_DrvCopyBits))
                return fn(t.so, so, clip.Obj(), xlo, &d, &at);
            return EngCopyBits(t.so, so, clip.Obj(), xlo, &d, &at);
        }
        if (auto fn = Hooked<PFN_DrvBitBlt>(t, HOOK_BITBLT, INDEX_DrvBitBlt))
            return fn(t.so, so, nullptr, clip.Obj(), xlo, &d, &at, nullptr, brush, &org, rop4);
        return EngBitBlt(t.so, so, nullptr, clip.Obj(), xlo, &d, &at, nullptr, brush, &org, rop4);
    }
    if (rop3 == 0xCC) {
        if (auto fn = Hooked<PFN_DrvStretchBlt>(t, HOOK_STRETCHBLT, INDEX_DrvStretchBlt))
            return fn(t.so, so, nullptr, clip.Obj(), xlo, nullptr, &org, &dst, &sourceRect, nullptr, stretchMode);
        return EngStretchBlt(t.so, so, nullptr, clip.Obj(), xlo, nullptr, &org, &dst, &sourceRect, nullptr,
                             stretchMode);
    }
    if (auto fn = Hooked<PFN_DrvStretchBltROP>(t, HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP))
        return fn(t.so, so, nullptr, clip.Obj(), xlo, nullptr, &org, &dst, &sourceRect, nullptr, stretchMode, brush,
                  rop4);
    return EngStretchBltROP(t.so, so, nullptr, clip.Obj(), xlo, nullptr, &org, &dst, &sourceRect, nullptr,
                            stretchMode, brush, rop4);
}

// Works on a copy in band coordinates. Points are 28.4 fixed point, so the origin is scaled by 16.
BOOL DrawPath(Target& t, const Path& path, BRUSHOBJ* fill, BRUSHOBJ* stroke, const LINEATTRS* line, ULONG rop2,
              bool winding) {
    Path local;
    local.subpaths = path.subpaths;
    RECTFX bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (SubPath& sub : local.subpaths) {
        for (POINTFIX& pt : sub.points) {
            pt.x -= t.origin.x * 16;
            pt.y -= t.origin.y * 16;
            bounds.xLeft = std::min(bounds.xLeft, pt.x);
            bounds.yTop = std::min(bounds.yTop, pt.y);
            bounds.xRight = std::max(bounds.xRight, pt.x);
            bounds.yBottom = std::max(bounds.yBottom, pt.y);
        }
    }
    // Finishing happens after the points are moved, so it works on band coordinates.
    FinishPath(local);
    // A path with no points leaves the bounds inverted and draws nothing, successfully.
    if (bounds.xLeft > bounds.xRight) return TRUE;
    LONG pad = 2;
    // A geometric pen grows the box by half its width plus one. A width of 6.0 gives a pad of 2 +
    // 3 + 1 = 6 pixels.
    if (line && (line->fl & LA_GEOMETRIC)) pad += static_cast<LONG>(line->elWidth.e / 2) + 1;
    RECTL box{FXTOLFLOOR(bounds.xLeft) - pad, FXTOLFLOOR(bounds.yTop) - pad, FXTOLCEILING(bounds.xRight) + pad,
              FXTOLCEILING(bounds.yBottom) + pad};
    ClipFor clip(t.so, box);
    if (!clip.clip) return FALSE;
    if (!clip.visible) return TRUE;
    POINTL org{-t.origin.x, -t.origin.y};
    PrepareBrush(t, fill);
    PrepareBrush(t, stroke);
    MIX mix = rop2 | (rop2 << 8);
    FLONG options = winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    LINEATTRS attrs = line ? *line : LINEATTRS{};
    // Stroke and fill go in one call only when the driver hooks it. Otherwise the fill runs, then
    // the stroke.
    if (fill && stroke) {
        if (auto fn = Hooked<PFN_DrvStrokeAndFillPath>(t, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath))
            return fn(t.so, &local.po, clip.Obj(), &g_identity, stroke, &attrs, fill, &org, mix, options);
    }
    BOOL ok = TRUE;
    if (fill) {
        // Each pass restarts the enumeration, because the previous pass leaves it at the end.
        PATHOBJ_vEnumStart(&local.po);
        if (auto fn = Hooked<PFN_DrvFillPath>(t, HOOK_FILLPATH, INDEX_DrvFillPath))
            ok = fn(t.so, &local.po, clip.Obj(), fill, &org, mix, options);
        else
            ok = EngFillPath(t.so, &local.po, clip.Obj(), fill, &org, mix, options);
    }
    // The stroke is skipped once the fill has failed.
    if (ok && stroke) {
        PATHOBJ_vEnumStart(&local.po);
        if (auto fn = Hooked<PFN_DrvStrokePath>(t, HOOK_STROKEPATH, INDEX_DrvStrokePath))
            ok = fn(t.so, &local.po, clip.Obj(), &g_identity, stroke, &org, &attrs, mix);
        else
            ok = EngStrokePath(t.so, &local.po, clip.Obj(), &g_identity, stroke, &org, &attrs, mix);
    }
    return ok;
}

// The clip box covers the background rectangle and every glyph bitmap, each placed at text origin
// + run offset − band origin + the glyph's own ptlOrigin.
BOOL DrawText(Target& t, const TextDraw& text, BRUSHOBJ* fore, BRUSHOBJ* back, ULONG rop2) {
    if (!text.run) return FALSE;
    RECTL background = Offset(text.background, t.origin);
    RECTL box = background;
    for (size_t i = 0; i < text.run->glyphs.size(); ++i) {
        const auto* gb = reinterpret_cast<const GLYPHBITS*>(text.run->glyphs[i].bits.data());
        LONG x = text.origin.x + text.run->offsets[i].x - t.origin.x + gb->ptlOrigin.x;
        LONG y = text.origin.y + text.run->offsets[i].y - t.origin.y + gb->ptlOrigin.y;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + gb->sizlBitmap.cx);
        box.bottom = std::max(box.bottom, y + gb->sizlBitmap.cy);
    }
    ClipFor clip(t.so, box);
    if (!clip.clip) return FALSE;
    if (!clip.visible) return TRUE;
    Str str;
    str.text = text.text;
    const size_t count = text.run->glyphs.size();
    str.defs.resize(count);
    str.positions.resize(count);
    for (size_t i = 0; i < count; ++i) {
        str.defs[i].pgb = reinterpret_cast<GLYPHBITS*>(const_cast<uint8_t*>(text.run->glyphs[i].bits.data()));
        // The glyph handle is simply its index, and each glyph's bits are handed over directly.
        str.positions[i].hg = static_cast<HGLYPH>(i);
        str.positions[i].pgdf = &str.defs[i];
        str.positions[i].ptl = POINTL{text.origin.x + text.run->offsets[i].x - t.origin.x,
                                      text.origin.y + text.run->offsets[i].y - t.origin.y};
    }
    str.so.cGlyphs = static_cast<ULONG>(count);
    str.so.flAccel = SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT;
    str.so.rclBkGround = background;
    str.so.pgp = str.positions.data();
    str.so.pwszOrg = str.text.data();
    FONTOBJ font{};
    font.flFontType = FO_TYPE_TRUETYPE;
    // Resolution comes from the device, or 96 dpi for memory surfaces.
    font.sizLogResPpi = SIZE{static_cast<LONG>(t.device ? t.device->gdi.ulLogPixelsX : 96),
                             static_cast<LONG>(t.device ? t.device->gdi.ulLogPixelsY : 96)};
    PrepareBrush(t, fore);
    PrepareBrush(t, back);
    // The background rectangle is painted only for opaque text.
    RECTL* opaque = text.opaque ? &background : nullptr;
    POINTL org{0, 0};
    MIX mix = rop2 | (rop2 << 8);
    if (auto fn = Hooked<PFN_DrvTextOut>(t, HOOK_TEXTOUT, INDEX_DrvTextOut))
        return fn(t.so, &str.so, &font, clip.Obj(), nullptr, opaque, fore, back, &org, mix);
    return EngTextOut(t.so, &str.so, &font, clip.Obj(), nullptr, opaque, fore, back, &org, mix);
}

}  // namespace platform::gdi

using namespace platform::gdi;

// Drivers call this with the HDEV they were given. It fails unless both the surface and the device
// resolve. The hooks are masked to HOOK_FLAGS, and the surface takes on the device's colour space.
extern "C" BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Surface* surface = SurfaceFromHandle(hsurf);
    PrinterDevice* device = DeviceFromHdev(hdev);
    if (!surface || !device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    surface->hooks = flHooks & HOOK_FLAGS;
    surface->so.hdev = hdev;
    surface->so.dhpdev = device->dhpdev;
    surface->space = device->space;
    return TRUE;
}
