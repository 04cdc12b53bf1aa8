// The graphics library's device block, one per enabled printer device, and the records it
// carries. The drawing hooks and the blit engine read the band fields, the device mode and the
// job's resize binding; the driver entry and job control fill in the rest. The driver keeps
// the job's complete records (page geometry, job state, command-library binding) right after
// this block in its own device record and refreshes the engine's copies below from them.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "windows.h"

namespace graphics {

inline constexpr DWORD PDEV_SIGNATURE = 0x44534332;

// jobFlags bits.
inline constexpr DWORD JOBF_STARTED = 0x1;
inline constexpr DWORD JOBF_FAILED = 0x2;
inline constexpr DWORD JOBF_RESET_IN_JOB = 0x100004;

// The outside resize library's ordinal 1: thirteen arguments, rows walked top to bottom with
// the given (possibly negative) strides, 3 bytes a pixel; non-zero when done.
using ResizeEntry = INT (*)(const BYTE* input, INT inputWidth, INT inputHeight, INT left, INT top, INT width,
                            INT height, INT inputStride, BYTE* output, INT outputWidth, INT outputHeight,
                            INT outputStride, INT mode);

// A resize-library binding: module, entry; zeroed when the library is not bound.
struct ResizeBinding {
    HMODULE module = nullptr;
    ResizeEntry entry = nullptr;
};

// The outside image-adjust library's ordinal 1, called once per 24-bit row.
using ImageAdjustEntry = INT (*)(BYTE* row, INT width, INT one, INT zero1, INT zero2, INT width2, INT one2,
                                 LONG* parameters, INT mode);

// An image-adjust binding: module, entry and the 36-value parameter block handed to every call.
struct ImageAdjustBinding {
    HMODULE module = nullptr;
    ImageAdjustEntry entry = nullptr;
    LONG parameters[36] = {};
};

// The fields of the page geometry that the drawing engine reads, copied from the job side's
// record whenever that record is computed (graphics_job::ExportEngineGeometry).
struct PageGeometry {
    LONG builtMarker = 0;
    LONG originX = 0;
    LONG originY = 0;
    LONG pageWidth = 0;
    LONG pageHeight = 0;
    LONG physWidth = 0;
    LONG physHeight = 0;
    LONG resolutionX = 0;
    LONG resolutionY = 0;
};

// What the drawing hooks take from the job state: its resize binding, refreshed whenever the
// job side binds or releases the resize library.
struct JobState {
    ResizeBinding resizeBinding;
};

struct GraphicsPdev {
    DWORD signature = PDEV_SIGNATURE;
    HANDLE heap = nullptr;
    HANDLE printer = nullptr;
    HMODULE module = nullptr;
    PrinterDescription* description = nullptr;  // loaded for this printer, freed with the device
    const PaperOption* paper = nullptr;         // the device mode's paper in the description
    DriverDevMode devmode{};
    HDEV hdev = nullptr;
    HPALETTE palette = nullptr;
    DWORD white = 0;
    HSURF bandSurface = nullptr;
    char* documentName = nullptr;
    DWORD jobFlags = 0;
    DWORD pageNumber = 0;
    DWORD jobId = 0;
    RECT band{};       // the current band in page pixels
    RECT bandLocal{};  // (0, 0, band width, band height): the limit of all drawing
    RECT bandInk{};    // inked extent of the current band, band-local
    RECT pageInk{};    // inked extent of the page, page coordinates
    DWORD bandCounter = 0;
    // The band surface waits to be erased to white: done before the first drawing on it
    // (unless that drawing covers the whole band opaquely) or before the band is spooled.
    BOOL bandErasePending = FALSE;
    PageGeometry geometry{};
    JobState jobState{};
    DWORD signature2 = PDEV_SIGNATURE;
};

// TRUE when the block is there and both signatures hold.
BOOL IsValidPdev(const void* block);

// The device of a surface that a drawing hook receives (its dhpdev).
inline GraphicsPdev* PdevOfSurface(const SURFOBJ* surface) {
    return surface ? reinterpret_cast<GraphicsPdev*>(surface->dhpdev) : nullptr;
}

// Interpolation choices of the device mode: which resize-library mode serves a stretch, and
// whether application stretches go through the resize library at all.
DWORD ResizeModeFromInterpolation(DWORD mainInterpolation);
BOOL UsesResizeForStretch(DWORD mainInterpolation);

}  // namespace graphics
