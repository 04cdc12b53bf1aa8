// Engine surfaces for the tests: made with EngCreateBitmap, locked, and deleted again when
// the pointer goes.
#pragma once

#include <memory>

#include "windows.h"

namespace gdi_test {

struct SurfaceDeleter {
    void operator()(SURFOBJ* so) const {
        HSURF handle = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
};
using SurfacePtr = std::unique_ptr<SURFOBJ, SurfaceDeleter>;

inline SurfacePtr MakeSurface(LONG cx, LONG cy, ULONG format = BMF_24BPP, FLONG flags = BMF_TOPDOWN,
                              LONG stride = 0) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{cx, cy}, stride, format, flags, nullptr);
    return SurfacePtr(bitmap ? EngLockSurface(reinterpret_cast<HSURF>(bitmap)) : nullptr);
}

}  // namespace gdi_test
