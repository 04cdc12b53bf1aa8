// Page output: each finished page spool file goes to the command library as one sheet
// (start page, the whole sheet as one band, end page). Free-size pages are centred on a
// canvas and the sheet is trimmed to them; lamination data comes from the template library.
#include <cstdlib>
#include <memory>

#include "common/printer_access.h"
#include "driver.h"
#include "graphics/soft_blit.h"
#include "graphics_job/adjustment_chart.h"
#include "graphics_job/page_image.h"
#include "graphics_job/page_output.h"

namespace graphics_driver {

namespace {

using graphics::ImageBuffer;

// Free size needs both the advanced and the paper free-size setting at 1; either one alone leaves
// the page on its full sheet.
bool IsFreeSize(const DevModePrivate& p) { return p.adv_freesize == 1 && p.paper_freesize == 1; }

}  // namespace

// Fills out only when the devmode asks for lamination mode 5, the template library has
// ZizaCreateIMG and a paper is chosen. Otherwise out stays as it was. On success out holds a
// GlobalAlloc block; on any failure the block is freed and out is untouched.
void BuildLamination(DriverPdev* device, const DriverDevMode& devmode, const RECT& tile, const RECT& sheet,
                     INT cutAct, INT cutDiv, Lamination* out) {
    const TemplateLibrary& templates = device->jobState.templates;
    const PaperOption* paper = device->base.paper;
    if (devmode.priv.laminate != 5 || templates.ZizaCreateIMG == nullptr || paper == nullptr) return;
    WCHAR path[MAX_PATH];
    if (!WatermarkFilePath(paper->paperId, devmode.priv.template_folder, u".png", path)) return;
    DWORD needed = 0, length = 0;
    // The first call passes no buffer and only learns the size needed; the second call fills a
    // block of that size.
    templates.ZizaCreateIMG(path, &tile, &sheet, 1, cutAct, 1, cutDiv, 1, nullptr, &needed, &length);
    if (needed == 0) return;
    auto* buffer = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, needed));
    if (buffer == nullptr) return;
    // The length is reset so that the value checked is the one the filling call reports. A length
    // beyond the block is not accepted.
    length = 0;
    if (templates.ZizaCreateIMG(path, &tile, &sheet, 1, cutAct, 1, cutDiv, 1, buffer, &needed, &length) == 0 ||
        length > needed) {
        GlobalFree(buffer);
        return;
    }
    out->data = buffer;
    out->length = length;
}

// Runs after every output attempt, sent or not. It writes the thumbnail when asked and deletes the
// spool file only for one-tile sheets, because composition deletes its own page files. Clearing
// JS_PAGE_WRITTEN keeps the same page from going out twice.
void FinishPageOutput(DriverPdev* device) {
    graphics_job::JobState& state = device->jobState;
    if (device->base.devmode.priv.flags & DMPF_SAVE_THUMBNAIL) graphics_job::WriteThumbnail(&state);
    if (state.info.tiles_per_sheet == 1 && state.spoolPath[0] != 0 &&
        GetFileAttributesW(state.spoolPath) != INVALID_FILE_ATTRIBUTES) {
        DeleteFileW(state.spoolPath);
    }
    state.info.state &= ~JS_PAGE_WRITTEN;
}

namespace {

// The adjustment chart of the page on a canvas of the page's size. FALSE when the canvas
// cannot be had or the chart cannot be drawn.
bool DrawChartCanvas(DriverPdev* device, ImageBuffer* page, ImageBuffer* canvas) {
    graphics_job::JobState& state = device->jobState;
    if (!graphics_job::AllocImage24Rgb(canvas, LONG(page->width), LONG(page->height))) return false;
    graphics_job::FillImage(canvas, graphics_job::CanvasColour(&device->base.devmode));
    const OptionNode* deviceOption = GetFirstOption(device->base.description, FEATURE_DEVICE);
    // The option value is read as signed 16 bits and widened through LONG, so -5 becomes
    // 0xFFFFFFFB. Without a device option the percent is 0.
    state.chartPercent = deviceOption ? DWORD(LONG(OptionI16(deviceOption, 32))) : 0;
    return graphics_job::DrawAdjustmentChart(&state, canvas, page) != FALSE;
}

// One page as one sheet. FALSE when the sheet could not be sent.
BOOL OutputSinglePage(DriverPdev* device) {
    graphics::GraphicsPdev& pdev = device->base;
    graphics_job::JobState& state = device->jobState;
    const DevModePrivate& p = pdev.devmode.priv;
    graphics_job::MappedPageSpool mapped;
    ImageBuffer canvas;
    BOOL result = TRUE;
    // With no page waiting, the finishing step still runs so the thumbnail and flags are handled
    // the same way.
    if (!(state.info.state & JS_PAGE_WRITTEN)) {  // no finished page waits
        FinishPageOutput(device);
        return TRUE;
    }
    // The page is read in place from its file rather than copied into memory first.
    if (!graphics_job::MapPageSpoolFile(&mapped, state.spoolPath)) {
        // The page was rendered but cannot be read back (its file could not be written, or
        // was taken away): the page, and with it the job, failed.
        FinishPageOutput(device);
        pdev.jobFlags |= graphics::JOBF_FAILED;
        return FALSE;
    }
    ImageBuffer& page = mapped.image;  // a private view: the chart may draw on it
    const LONG w = LONG(page.width), h = LONG(page.height);
    CmndBandInfo band{};
    const BYTE* bits = page.bits;
    bool ready = true;
    const bool printerChart = (p.flags & DMPF_PRINTER_CHART) != 0;
    // The chart is drawn here only when the printer does not draw it itself. With
    // DMPF_PRINTER_CHART the rendered page goes out through the plain branch below.
    if (IsChartMode(pdev.devmode) && !printerChart) {
        ready = DrawChartCanvas(device, &page, &canvas);
        if (ready) {
            state.info.pages_placed += 1;
            state.info.sheets_sent += 1;
            bits = canvas.bits;
            band = CmndBandInfo{0, LONG(canvas.stride), w, h, RECT{0, 0, w, h}, RECT{0, 0, w, h}, CMND_BAND_SHEET};
        }
    } else if (IsFreeSize(p)) {
        if (!graphics_job::AllocImage24Rgb(&canvas, w, h)) {
            ready = false;
        } else {
            graphics_job::FillImage(&canvas, graphics_job::CanvasColour(&pdev.devmode));
            // abs gives the ink size even for a reversed rectangle. For example, a 1000x1400
            // canvas with 600x800 ink gives centred {200,300,800,1100}.
            const LONG iw = std::abs(pdev.pageInk.right - pdev.pageInk.left);
            const LONG ih = std::abs(pdev.pageInk.bottom - pdev.pageInk.top);
            RECT centred{(w - iw) / 2, (h - ih) / 2, 0, 0};
            centred.right = centred.left + iw;
            centred.bottom = centred.top + ih;
            graphics::BlitContext context;
            context.geometry = &pdev.geometry;
            if (graphics::SoftBlit(&context, &canvas, &page, &centred, &pdev.pageInk, nullptr, nullptr, 0xCC0000,
                                   nullptr, nullptr, nullptr, nullptr) < 0) {
                ready = false;
            } else {
                // pageInk now names the centred place, so the page boxes built below describe the
                // canvas and not the original page.
                pdev.pageInk = centred;
                state.info.pages_placed += 1;
                state.info.sheets_sent += 1;
                bits = canvas.bits;
                band = CmndBandInfo{0, LONG(canvas.stride), w, h, RECT{0, 0, w, h}, centred, CMND_BAND_SHEET};
            }
        }
    } else {
        state.info.pages_placed += 1;
        state.info.sheets_sent += 1;
        // The spooled page is sent unchanged as BGR rows stored bottom-up, while both canvas paths
        // send CMND_BAND_SHEET.
        band = CmndBandInfo{0, LONG(page.stride), w, h, RECT{0, 0, w, h}, RECT{0, 0, w, h},
                            CMND_BAND_BGR | CMND_BAND_BOTTOM_UP};
    }

    if (ready) {
        const SIZE paperSize = graphics_job::GetPaperPixelSize(&device->geometry);
        LONG size[2] = {paperSize.cx, paperSize.cy};
        auto boxes = std::make_unique<CmndPageBoxes>();
        boxes->count = 1;
        boxes->bounding[0] = pdev.pageInk;
        boxes->boundingUnion = pdev.pageInk;
        // In print-adjust mode, or when the printer draws the chart, the drawing area is the
        // rectangle chosen in the preview. Otherwise it is the whole paper in pixels.
        const bool previewArea = p.print_adjust == 1 || (IsChartMode(pdev.devmode) && printerChart);
        boxes->drawing = previewArea ? state.previewRect : RECT{0, 0, size[0], size[1]};
        int angle = 0, direction = 0;
        graphics_job::GetPrintAngle(&pdev.devmode, &angle, &direction);
        const BOOL landscape = angle == 90 || angle == 270;
        // Free size trims the sheet to the ink along one axis. In portrait, the box
        // {200,300,800,1100} gives size[1] = 800 and the box becomes {200,0,800,800}. In landscape
        // the width is trimmed instead.
        if (IsFreeSize(p)) {
            RECT& box = boxes->bounding[0];
            if (!landscape) {
                size[1] = box.bottom - box.top;
                OffsetRect(&box, 0, -box.top);
            } else {
                size[0] = box.right - box.left;
                OffsetRect(&box, -box.left, 0);
            }
        }
        Lamination lamination;
        const PaperOption* paper = pdev.paper;
        // Without a paper the rectangles are empty, but BuildLamination then returns before using
        // them.
        const RECT whole = paper ? RECT{0, 0, paper->pixelWidth, paper->pixelHeight} : RECT{};
        BuildLamination(device, pdev.devmode, whole, whole, 1, 1, &lamination);
        // The band and the page end go out only after the page start succeeds. The page end is
        // tried even when the band failed, and both must succeed for TRUE.
        if (!CmdLibSucceeded(CmdLibStartPage(&device->binding, &pdev.devmode, size, boxes.get(), landscape,
                                             WORD(angle), lamination.data, lamination.length))) {
            result = FALSE;
        } else {
            const bool sent = CmdLibSucceeded(CmdLibSendBand(&device->binding, bits, &band));
            const bool ended = CmdLibSucceeded(CmdLibEndPage(&device->binding));
            result = sent && ended ? TRUE : FALSE;
        }
    } else {
        result = FALSE;
    }
    // The mapping is released before FinishPageOutput deletes the spool file, since a file still
    // mapped cannot be deleted.
    graphics_job::UnmapPageSpoolFile(&mapped);
    graphics_job::FreeImage(&canvas);
    FinishPageOutput(device);
    if (!result) pdev.jobFlags |= graphics::JOBF_FAILED;
    return result;
}

}  // namespace

// Several tiles, a layout page or margins send the page through sheet composition, which handles
// the end of the document itself. A plain job at its end has no page left to send.
BOOL OutputPage(DriverPdev* device) {
    const JobInfo& info = device->jobState.info;
    const bool composed = info.tiles_per_sheet > 1 || (info.state & JS_LAYOUT_PAGE) != 0 ||
                          device->base.devmode.priv.use_margins == 1;
    if (composed) return ComposeSheet(device);
    if (info.state & JS_END_OF_DOC) return TRUE;
    return OutputSinglePage(device);
}

}  // namespace graphics_driver
