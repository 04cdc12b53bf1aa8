// Auto-enlarge and the thumbnail file.
#include "graphics_job/page_output.h"

#include <cstdint>

#include "common/printer_access.h"
#include "graphics/soft_blit.h"
#include "graphics_job/page_image.h"

namespace graphics_job {

using graphics::ImageBuffer;

namespace {

// Frees the pictures of a scope on every path.
struct PicturePair {
    // Both pictures start value-initialised, so the destructor hands each to FreeImage whether or
    // not a read or an allocation filled it, and the callers' early returns rely on that.
    ImageBuffer source{};
    ImageBuffer output{};
    ~PicturePair() {
        FreeImage(&source);
        FreeImage(&output);
    }
};

// Scales inputRect of input into outputRect of output through the resize entry loaded into the job
// state, with no lightening; the result is that of ResizeBlit.
BOOL Resize(const JobState* state, ImageBuffer* output, const ImageBuffer* input, const RECT& outputRect,
            const RECT& inputRect, DWORD mode) {
    graphics::BlitContext context;
    context.lightenPercent = 0;
    const graphics::ResizeBinding binding = EngineResizeBinding(state);
    return graphics::ResizeBlit(&context, output, input, &outputRect, &inputRect, mode, &binding);
}

}  // namespace

// Copies the loaded resize module and entry out of the job state, which must not be null.
graphics::ResizeBinding EngineResizeBinding(const JobState* state) {
    graphics::ResizeBinding binding;
    binding.module = state->resize.module;
    binding.entry = state->resize.entry;
    return binding;
}

// Returns FALSE only when the output picture cannot be allocated; every skipped case returns TRUE
// with the spool file and pageInk untouched. Otherwise the pageInk extent of the spooled page is
// scaled to the size FitWithAspect gives inside the page geometry, centred, written back over the
// spool file, and pageInk becomes that placement.
BOOL AutoEnlargePage(const JobState* state, const PageGeometry* geometry, RECT* pageInk) {
    if (state == nullptr || geometry == nullptr || pageInk == nullptr || state->devmode == nullptr) return TRUE;
    if (state->devmode->priv.main_enlarge != 1) return TRUE;
    PicturePair pictures;
    if (!ReadPageSpoolFile(&pictures.source, state->spoolPath)) return TRUE;
    const RECT content = *pageInk;
    // Only an extent inside the spooled page can be enlarged; its size is taken in 64 bits so
    // that no extent, however wild, wraps round into a plausible one.
    const int64_t contentWidth = int64_t(content.right) - content.left;
    const int64_t contentHeight = int64_t(content.bottom) - content.top;
    if (content.left < 0 || content.top < 0 || contentWidth <= 0 || contentHeight <= 0 ||
        int64_t(content.right) > int64_t(pictures.source.width) ||
        int64_t(content.bottom) > int64_t(pictures.source.height)) {
        return TRUE;
    }
    FitResult fit;
    if (!FitWithAspect(geometry->pageWidth, geometry->pageHeight, LONG(contentWidth), LONG(contentHeight), &fit)) {
        return TRUE;
    }
    // Centres the fitted extent: a 1000 x 800 page and a 600 x 800 fit give left 200 and top 0.
    const LONG left = (geometry->pageWidth - fit.width) / 2;
    const LONG top = (geometry->pageHeight - fit.height) / 2;
    const RECT placement{left, top, left + fit.width, top + fit.height};
    // The output has the spooled picture's size and is filled with the canvas colour, so
    // everything outside the placement takes that colour.
    if (!AllocImage24(&pictures.output, LONG(pictures.source.width), LONG(pictures.source.height))) return FALSE;
    FillImage(&pictures.output, CanvasColour(state->devmode));
    const DWORD mode = graphics::ResizeModeFromInterpolation(state->devmode->priv.main_interpolation);
    // pageInk changes only after a resize that succeeds; the write's result does not decide it.
    if (Resize(state, &pictures.output, &pictures.source, placement, content, mode)) {
        WriteBmpFile(&pictures.output, state->spoolPath);
        *pageInk = placement;
    }
    return TRUE;
}

// Fits the whole spooled page into the thumbnail box keeping its aspect, scales it there and
// writes it as a BMP to path; any failed step returns FALSE.
BOOL WriteThumbnailFile(const JobState* state, LPCWSTR path) {
    if (state == nullptr || path == nullptr) return FALSE;
    PicturePair pictures;
    if (!ReadPageSpoolFile(&pictures.source, state->spoolPath)) return FALSE;
    FitResult fit;
    if (!FitWithAspect(THUMBNAIL_BOX_WIDTH, THUMBNAIL_BOX_HEIGHT, LONG(pictures.source.width),
                       LONG(pictures.source.height), &fit) ||
        !AllocImage24(&pictures.output, fit.width, fit.height)) {
        return FALSE;
    }
    const RECT whole{0, 0, LONG(pictures.source.width), LONG(pictures.source.height)};
    const RECT box{0, 0, fit.width, fit.height};
    if (!Resize(state, &pictures.output, &pictures.source, box, whole, 0)) return FALSE;
    return WriteBmpFile(&pictures.output, path);
}

BOOL WriteThumbnail(const JobState* state) {
    if (state == nullptr) return FALSE;
    // The file is written under the printer's own security context, and the client's impersonation
    // comes back afterwards when a token was returned.
    HANDLE token = RevertToPrinterSelf();
    BOOL result = FALSE;
    WCHAR path[MAX_PATH];
    if (ThumbnailFilePath(state->printer, path)) result = WriteThumbnailFile(state, path);
    if (token) ImpersonatePrinterClient(token);
    return result;
}

}  // namespace graphics_job
