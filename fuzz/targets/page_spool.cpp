// Page spool files with their trailer: the page reader, the trailer reader and the merge
// of the device mode the trailer carries, the thumbnail made from the page and the
// auto-enlarge that rewrites it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "common/devmode_ops.h"
#include "fuzz_support.h"
#include "graphics_job/job_state.h"
#include "graphics_job/page_image.h"
#include "graphics_job/page_output.h"

namespace {
constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\fuzz0001.tmp";
constexpr WCHAR kThumbnail[] = u"C:\\Windows\\Temp\\fuzz.PRV";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    const PrinterDescription* d = fuzz::ModelDescription();

    graphics::ImageBuffer page;
    const bool readable = graphics_job::ReadPageSpoolFile(&page, kPath) != FALSE;
    const LONG width = LONG(page.width), height = LONG(page.height);
    graphics_job::FreeImage(&page);

    auto trailer = std::make_unique<graphics_job::PageSpoolTrailer>();
    RECT ink{0, 0, width, height};
    if (graphics_job::ReadPageSpoolTrailer(kPath, trailer.get())) {
        DriverDevMode merged = fuzz::ModelDefaultDevMode();
        MergeDevMode(&merged, &trailer->devmode.dm, d, nullptr, sizeof trailer->devmode);
        // The inked extent that auto-enlarge takes lies on the page: the trailer's, cut to it.
        const RECT& c = trailer->content;
        const auto x = [&](LONG v) { return std::clamp(v, LONG{0}, width); };
        const auto y = [&](LONG v) { return std::clamp(v, LONG{0}, height); };
        ink = RECT{x(c.left), y(c.top), x(c.right), y(c.bottom)};
    }
    if (!readable) return 0;

    DriverDevMode devmode = fuzz::ModelDefaultDevMode();
    devmode.priv.main_enlarge = 1;
    auto state = std::make_unique<graphics_job::JobState>();  // zeroed
    state->devmode = &devmode;
    std::memcpy(state->spoolPath, kPath, sizeof kPath);
    graphics_job::WriteThumbnailFile(state.get(), kThumbnail);

    graphics_job::PageGeometry geometry;
    geometry.pageWidth = width;
    geometry.pageHeight = height;
    geometry.pageRect = RECT{0, 0, width, height};
    graphics_job::AutoEnlargePage(state.get(), &geometry, &ink);
    return 0;
}
