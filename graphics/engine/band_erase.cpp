// The band erase, put off from the band's start to its first drawing. A page whose picture
// covers the band opaquely (a photo drawn over the whole page) then never pays for filling
// the band with white only to overwrite every pixel of it.
#include <algorithm>

#include "graphics/hooks.h"

namespace graphics {

namespace {

void EraseNow(GraphicsPdev* device, SURFOBJ* band) {
    device->bandErasePending = FALSE;
    RECTL all{0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy};
    EngEraseSurface(band, &all, device->white);
}

bool Contains(const RECTL& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

void MarkBandForErase(GraphicsPdev* device) {
    if (device != nullptr) device->bandErasePending = TRUE;
}

void SettleBandErase(GraphicsPdev* device, SURFOBJ* surface, bool coversBand) {
    // Only the band itself waits; a drawing on any other surface of the device leaves it so.
    if (device == nullptr || !device->bandErasePending || surface == nullptr || surface->hsurf == nullptr ||
        surface->hsurf != device->bandSurface) {
        return;
    }
    if (coversBand) device->bandErasePending = FALSE;
    else EraseNow(device, surface);
}

void FinishBandErase(GraphicsPdev* device, SURFOBJ* band) {
    if (device != nullptr && band != nullptr && device->bandErasePending) EraseNow(device, band);
}

bool CopyCoversBand(const GraphicsPdev* device, const SURFOBJ* source, const RECTL* destinationRect,
                    const RECTL* sourceRect, CLIPOBJ* clip) {
    if (device == nullptr || source == nullptr || destinationRect == nullptr || sourceRect == nullptr) return false;
    // Plain pixel formats only, read wholly inside the source: every destination pixel then
    // gets a source pixel.
    if (source->iBitmapFormat != BMF_24BPP && source->iBitmapFormat != BMF_32BPP) return false;
    const LONG sl = std::min(sourceRect->left, sourceRect->right), sr = std::max(sourceRect->left, sourceRect->right);
    const LONG st = std::min(sourceRect->top, sourceRect->bottom), sb = std::max(sourceRect->top, sourceRect->bottom);
    if (sl < 0 || st < 0 || sl >= sr || st >= sb || sr > source->sizlBitmap.cx || sb > source->sizlBitmap.cy) {
        return false;
    }
    const RECT& band = device->bandLocal;
    if (band.left >= band.right || band.top >= band.bottom) return false;
    const RECTL ordered{std::min(destinationRect->left, destinationRect->right),
                        std::min(destinationRect->top, destinationRect->bottom),
                        std::max(destinationRect->left, destinationRect->right),
                        std::max(destinationRect->top, destinationRect->bottom)};
    if (!Contains(ordered, band)) return false;
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return true;
    return clip->iDComplexity == DC_RECT && Contains(clip->rclBounds, band);
}

}  // namespace graphics
