// Printer devices behind device contexts: the loaded graphics library, the enabled driver
// device with its surface, and the drawing dispatch that sends each drawing call to the
// driver's hooked function or to the engine's fallback.
#pragma once

#include <memory>
#include <string>

#include "engine.h"
#include "pixel_file.h"
#include "win/ddi.h"

namespace platform::gdi {

// One loaded graphics library; the last reference disables and unloads it.
struct DriverLib {
    HMODULE module = nullptr;
    PFN functions[INDEX_LAST + 1] = {};
    std::u16string path;
    PFN Fn(ULONG index) const { return index <= INDEX_LAST ? functions[index] : nullptr; }
    template <class F>
    static F Cast(PFN fn) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(fn));
    }
    ~DriverLib();
};

// Loads (or shares) the library at a driver path: attach, DrvQueryDriverInfo, DrvEnableDriver.
std::shared_ptr<DriverLib> LoadDriver(const std::u16string& path);

struct PrinterDevice {
    std::shared_ptr<DriverLib> lib;
    HANDLE printer = nullptr;  // the spooler handle the driver writes the job with
    DHPDEV dhpdev = nullptr;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    HSURF patterns[HS_DDI_MAX] = {};
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;
    SURFOBJ stub{};  // stands for the device where it has no surface (information contexts)
    ColorSpace space;
    std::u16string name;
    std::u16string port;
    HDEV Hdev() { return reinterpret_cast<HDEV>(this); }
    SURFOBJ* Obj() { return so ? so : &stub; }
    FLONG Hooks() const;
    bool Banding() const;
    template <class F>
    F Fn(ULONG index) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(lib ? lib->Fn(index) : nullptr));
    }
};

// DrvEnablePDEV (zeroed capability records, the pattern surfaces), and when `previous` is
// given DrvResetPDEV(previous, new), then DrvCompletePDEV and, for a device context,
// DrvEnableSurface. Null on failure, with the new device disabled again.
std::unique_ptr<PrinterDevice> EnableDevice(std::shared_ptr<DriverLib> lib, HANDLE printer, const DEVMODEW* devmode,
                                            const std::u16string& name, const std::u16string& port,
                                            bool withSurface, PrinterDevice* previous);
// DrvDisableSurface and DrvDisablePDEV.
void DisableDevice(PrinterDevice& device);

// ---- Drawing dispatch ----------------------------------------------------------------------
// Where drawing goes: a surface, its hooks and driver (none for memory bitmaps), and the
// origin of the surface in page coordinates (a band's origin).
struct Target {
    SURFOBJ* so = nullptr;
    PrinterDevice* device = nullptr;
    FLONG hooks = 0;
    POINTL origin{0, 0};
};

struct SurfaceRef {
    HSURF handle = nullptr;
    explicit SurfaceRef(HSURF h) : handle(h) {}
    ~SurfaceRef() {
        if (handle) EngDeleteSurface(handle);
    }
    SURFOBJ* Obj() const;
};

// Source pixels for a transfer, with the translation into the target's colours.
struct Source {
    std::shared_ptr<SurfaceRef> surface;
    std::shared_ptr<Xlate> xlate;
    // Set when the surface's bits are a recorded picture's pixel file: a transfer maps in the
    // rows it reads before it reads them.
    std::shared_ptr<const PixelFile> file;
};

// Rectangles are in page coordinates; `destination` may be inverted to mirror.
BOOL DrawBlt(Target& t, const Source* src, RECTL destination, RECTL sourceRect, BRUSHOBJ* brush, POINTL brushOrg,
             ULONG rop3, ULONG stretchMode);
BOOL DrawPath(Target& t, const Path& path, BRUSHOBJ* fill, BRUSHOBJ* stroke, const LINEATTRS* line, ULONG rop2,
              bool winding);
struct TextDraw {
    std::shared_ptr<TextRun> run;
    POINTL origin{0, 0};  // of the first glyph, page coordinates (baseline)
    RECTL background{};
    bool opaque = false;
    std::u16string text;
};
BOOL DrawText(Target& t, const TextDraw& text, BRUSHOBJ* fore, BRUSHOBJ* back, ULONG rop2);

}  // namespace platform::gdi
