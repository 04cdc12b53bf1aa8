// Test hooks of the platform's GDI: counters of the engine and device-context objects that
// are alive, and failure injection for the engine's allocations.
#pragma once

#include <cstddef>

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

}  // namespace platform::gdi
