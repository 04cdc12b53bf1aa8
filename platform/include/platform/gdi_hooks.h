// Test hooks of the platform's GDI: counters of the engine and device-context objects that
// are alive, and failure injection for the engine's allocations.
#pragma once

#include <cstddef>

struct BRUSHOBJ;
struct SURFOBJ;
struct XLATEOBJ;

namespace platform::gdi {

struct LiveObjects {
    size_t surfaces = 0;   // EngCreateBitmap surfaces and GDI's own bitmaps
    size_t palettes = 0;   // EngCreatePalette
    size_t clips = 0;      // EngCreateClip and the clip objects GDI hands to drivers
    size_t rbrushes = 0;   // BRUSHOBJ_pvAllocRbrush blocks
    size_t dcs = 0;        // device and information contexts, memory contexts
    size_t objects = 0;    // pens, brushes, fonts and bitmaps made by applications
    size_t drivers = 0;    // graphics libraries loaded for printer contexts

    size_t Total() const { return surfaces + palettes + clips + rbrushes + dcs + objects + drivers; }
};

// The objects alive in this process right now.
LiveObjects CountLiveObjects();

enum class FailPoint {
    CreateBitmap,   // EngCreateBitmap answers NULL
    CreatePalette,  // EngCreatePalette answers NULL
    CreateClip,     // EngCreateClip answers NULL
    AllocRbrush,    // BRUSHOBJ_pvAllocRbrush answers NULL
    LoadDriver,     // CreateDCW/CreateICW cannot load the graphics library
};

// Makes the call at `point` fail once, after `skip` calls there have succeeded.
void FailAt(FailPoint point, int skip = 0);

// Forgets every pending failure.
void ClearFailures();

// Whether CreateDCW / CreateICW("DISPLAY") make a display context (true by default). Tests
// switch it off to walk the paths of code that must do without a display.
void SetDisplayAvailable(bool available);

// Engine objects as GDI hands them to a driver, for tests of driver code that is called
// without a device context. Each is deleted with its own Delete call.

// A brush object: solid with the device colour `solidColor`, or, with 0xFFFFFFFF, a pattern
// brush. When `realize` is given, BRUSHOBJ_pvGetRbrush asks it (once) to realize the brush
// with the other arguments, as GDI asks a driver's DrvRealizeBrush.
using RealizeBrushFn = int (*)(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                               XLATEOBJ* translation, unsigned int hatch);
BRUSHOBJ* CreateBrushObject(unsigned int solidColor, RealizeBrushFn realize = nullptr, SURFOBJ* target = nullptr,
                            SURFOBJ* pattern = nullptr, XLATEOBJ* translation = nullptr, unsigned int hatch = 0);
void DeleteBrushObject(BRUSHOBJ* brush);

// A colour translation by table (XO_TABLE) with `count` entries.
XLATEOBJ* CreateTableXlate(const unsigned int* table, unsigned int count);
void DeleteXlate(XLATEOBJ* translation);

}  // namespace platform::gdi
