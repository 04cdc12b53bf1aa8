// Device block checks and the device mode's interpolation choices.
#include "graphics/pdev.h"

namespace graphics {

// A block is valid only when both signature fields equal PDEV_SIGNATURE.
BOOL IsValidPdev(const void* block) {
    if (block == nullptr) return FALSE;
    const auto* device = static_cast<const GraphicsPdev*>(block);
    return device->signature == PDEV_SIGNATURE && device->signature2 == PDEV_SIGNATURE ? TRUE : FALSE;
}

DWORD ResizeModeFromInterpolation(DWORD mainInterpolation) {
    switch (mainInterpolation) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    default: return 1;
    }
}

// Values of 2 and of 255 and above stretch through DrvCommonBitBlt; all others use the resize
// library.
BOOL UsesResizeForStretch(DWORD mainInterpolation) {
    return mainInterpolation < 255 && mainInterpolation != 2 ? TRUE : FALSE;
}

}  // namespace graphics
