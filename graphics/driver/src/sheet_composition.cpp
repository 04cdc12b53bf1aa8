// Sheet composition: the pending pages (each copy of a page on a layout paper, or successive
// pages of split screen, also of successive jobs) are turned to the sheet's orientation,
// scaled to their tile for split screen, placed in their tile cells of a sheet canvas, packed
// row by row for free size, and every complete sheet goes to the command library as one page
// with one band.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver.h"
#include "graphics/soft_blit.h"
#include "graphics_job/page_image.h"
#include "graphics_job/page_output.h"
#include "platform/testhooks.h"

namespace graphics_driver {

namespace {

using graphics::ImageBuffer;
using graphics_job::JobState;

bool IsFreeSize(const DevModePrivate& p) { return p.adv_freesize == 1 && p.paper_freesize == 1; }

DWORD LayoutU32(const JobState& state, size_t offset) {
    DWORD value;
    std::memcpy(&value, state.layoutRecord + offset, sizeof value);
    return value;
}
WORD LayoutU16(const JobState& state, size_t offset) {
    WORD value;
    std::memcpy(&value, state.layoutRecord + offset, sizeof value);
    return value;
}

// The grid the free-size packing walks and the slot of each of its cells. Split screen keeps
// its grid and order in the job information; a layout paper's grid is its layout's, its slots
// numbered as the tile origins were; any other sheet is one cell holding slot 0.
struct PackingGrid {
    DWORD columns = 1, rows = 1;
    LONG Slot(const JobState& state, DWORD c, DWORD r) const {
        const JobInfo& info = state.info;
        if (info.state & JS_SPLIT) return info.tile_order[c][r];
        if (info.state & JS_LAYOUT_JOB) return LayoutU16(state, 52) == 1 ? LONG(c * rows + r) : LONG(r * columns + c);
        return 0;
    }
};

PackingGrid GridOf(const JobState& state) {
    const JobInfo& info = state.info;
    PackingGrid grid;
    if (info.state & JS_SPLIT) {
        grid.columns = info.columns;
        grid.rows = info.rows;
    } else if ((info.state & JS_LAYOUT_JOB) && info.tiles_per_sheet > 1) {
        grid.columns = LayoutU32(state, 28);
        grid.rows = LayoutU32(state, 32);
    }
    // Within the 64 slots, or no packing at all.
    if (grid.columns == 0 || grid.rows == 0 || grid.columns > JOBINFO_MAX_TILES || grid.rows > JOBINFO_MAX_TILES ||
        grid.columns * grid.rows > JOBINFO_MAX_TILES) {
        grid.columns = grid.rows = 0;
    }
    return grid;
}

// A page image turned and scaled for its tile, with its content rectangle.
struct Prepared {
    ImageBuffer image{};
    RECT content{};
    DWORD page = 0;  // the page number it was made from; 0 for none
    ~Prepared() { graphics_job::FreeImage(&image); }
    void Reset() {
        graphics_job::FreeImage(&image);
        content = RECT{};
        page = 0;
    }
};

class Composer {
public:
    explicit Composer(DriverPdev* device)
        : device_(device), pdev_(device->base), state_(device->jobState), info_(state_.info),
          p_(pdev_.devmode.priv) {}
    ~Composer() {
        graphics_job::FreeImage(&canvas_);
        graphics_job::FreeImage(&packed_);
    }

    BOOL Run();

private:
    bool LoadPicture(DWORD number);
    bool Place(DWORD slot);
    bool SendSheet(DWORD slot);
    bool Pack();
    RECT Cell(DWORD slot) const {
        const LONG ox = info_.tile_origin[slot][0], oy = info_.tile_origin[slot][1];
        return RECT{ox, oy, ox + info_.tile_width, oy + info_.tile_height};
    }
    void DeleteSpoolFile(DWORD number) {
        WCHAR path[MAX_PATH];
        if (graphics_job::PageSpoolPath(&state_, number, path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
            DeleteFileW(path);
    }

    DriverPdev* device_;
    graphics::GraphicsPdev& pdev_;
    JobState& state_;
    JobInfo& info_;
    const DevModePrivate& p_;
    ImageBuffer canvas_{};
    ImageBuffer packed_{};
    Prepared picture_;
    std::unique_ptr<CmndPageBoxes> boxes_ = std::make_unique<CmndPageBoxes>();
    BYTE colour_ = 255;
};

// Reads page `number`, turns it to the sheet's orientation and scales it for split screen.
bool Composer::LoadPicture(DWORD number) {
    picture_.Reset();
    WCHAR path[MAX_PATH];
    ImageBuffer page{};
    if (!graphics_job::PageSpoolPath(&state_, number, path) || !graphics_job::ReadPageSpoolFile(&page, path)) {
        return false;
    }
    struct PageScope {
        ImageBuffer* image;
        ~PageScope() { graphics_job::FreeImage(image); }
    } scope{&page};
    const LONG w = LONG(page.width), h = LONG(page.height);
    auto trailer = std::make_unique<graphics_job::PageSpoolTrailer>();
    RECT c = graphics_job::ReadPageSpoolTrailer(path, trailer.get()) ? trailer->content : RECT{0, 0, w, h};

    // Turning: the page's landscape value against the sheet's picks the digit of the turn.
    const bool landscape = w > h || (w == h && pdev_.devmode.dm.dmOrientation == DMORIENT_LANDSCAPE);
    const int digit = landscape != (info_.landscape != 0) ? p_.rotation_code % 10 : (p_.rotation_code / 10) % 10;
    const int angle = graphics_job::AngleFromDigit(digit);
    ImageBuffer turned{};
    ImageBuffer* source = &page;
    if (angle != 0) {
        const RECT k = c;
        if (angle == 90) c = RECT{k.top, w - k.right, k.bottom, w - k.left};
        else if (angle == 180) c = RECT{w - k.right, h - k.bottom, w - k.left, h - k.top};
        else c = RECT{h - k.bottom, k.left, h - k.top, k.right};
        const bool quarter = angle == 90 || angle == 270;
        if (!graphics_job::AllocImage24(&turned, quarter ? h : w, quarter ? w : h)) return false;
        if (!graphics_job::RotateImage(angle, &turned, &page)) {
            graphics_job::FreeImage(&turned);
            return false;
        }
        graphics_job::FreeImage(&page);
        page = turned;
        source = &page;
    }

    if (info_.state & JS_SPLIT) {
        const LONG pw = LONG(source->width), ph = LONG(source->height);
        const LONG tw = info_.tile_width, th = info_.tile_height;
        if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) return false;
        const LONG sx = MulDiv(tw, 1000, pw), sy = MulDiv(th, 1000, ph);
        LONG nw, nh, s;
        if (sx > sy) {
            nh = th;
            nw = std::min(MulDiv(pw, sy, 1000), tw);
            s = sy;
        } else {
            nw = tw;
            nh = std::min(MulDiv(ph, sx, 1000), th);
            s = sx;
        }
        if (nw <= 0 || nh <= 0) return false;
        ImageBuffer scaled{};
        if (!graphics_job::AllocImage24(&scaled, nw, nh)) return false;
        graphics_job::FillImage(&scaled, colour_);
        const bool free = IsFreeSize(p_);
        const RECT whole{0, 0, pw, ph};
        RECT scaledC{MulDiv(c.left, s, 1000), MulDiv(c.top, s, 1000), MulDiv(c.right, s, 1000),
                     MulDiv(c.bottom, s, 1000)};
        const RECT all{0, 0, nw, nh};
        IntersectRect(&scaledC, &scaledC, &all);
        const RECT sourceRect = free ? c : whole;
        const RECT destinationRect = free ? scaledC : all;
        graphics::BlitContext context;
        context.lightenPercent = 0;
        const graphics::ResizeBinding binding = graphics_job::EngineResizeBinding(&state_);
        const DWORD mode = graphics::ResizeModeFromInterpolation(p_.main_interpolation);
        const bool resized = !IsRectEmpty(&destinationRect) &&
                             graphics::ResizeBlit(&context, &scaled, source, &destinationRect, &sourceRect, mode,
                                                  &binding);
        if (!resized) {
            graphics_job::FreeImage(&scaled);
            return false;
        }
        graphics_job::FreeImage(&page);
        page = scaled;
        c = scaledC;
    }
    picture_.image = page;
    page = ImageBuffer{};
    picture_.content = c;
    picture_.page = number;
    return true;
}

// Copies the picture onto its cell of the canvas, centred on the cell and cut at its edges.
bool Composer::Place(DWORD slot) {
    const RECT cell = Cell(slot);
    const LONG w = LONG(picture_.image.width), h = LONG(picture_.image.height);
    RECT d{cell.left + (info_.tile_width - w) / 2, cell.top + (info_.tile_height - h) / 2, 0, 0};
    d.right = d.left + w;
    d.bottom = d.top + h;
    const RECT whole{0, 0, w, h};
    graphics::BlitContext context;
    if (graphics::SoftBlit(&context, &canvas_, &picture_.image, &d, &whole, nullptr, nullptr, 0xCC0000, &cell,
                           nullptr, nullptr, nullptr) < 0) {
        return false;
    }
    RECT box = picture_.content;
    OffsetRect(&box, d.left, d.top);
    IntersectRect(&boxes_->bounding[slot], &box, &cell);
    UnionRect(&boxes_->boundingUnion, &boxes_->boundingUnion, &boxes_->bounding[slot]);
    RECT drawn;
    if (IntersectRect(&drawn, &cell, &d)) UnionRect(&boxes_->drawing, &boxes_->drawing, &drawn);
    return true;
}

// Free size: every row shrinks to its tallest content and the rows move up to close the gaps.
bool Composer::Pack() {
    const PackingGrid grid = GridOf(state_);
    if (grid.columns == 0) return true;  // no grid to pack by: the sheet stays as placed
    if (!graphics_job::AllocImage24Rgb(&packed_, LONG(canvas_.width), LONG(canvas_.height))) return false;
    graphics_job::FillImage(&packed_, colour_);
    boxes_->boundingUnion = RECT{};
    boxes_->drawing = RECT{};
    const DWORD tiles = std::max<DWORD>(1, info_.tiles_per_sheet);
    auto usable = [&](LONG slot) {
        if (slot < 0 || DWORD(slot) >= tiles) return false;
        const RECT& b = boxes_->bounding[slot];
        return b.right - b.left >= 1 && b.bottom - b.top >= 1;
    };
    LONG shift = 0;
    graphics::BlitContext context;
    for (DWORD r = 0; r < grid.rows; ++r) {
        LONG rowHeight = 0;
        for (DWORD c = 0; c < grid.columns; ++c) {
            const LONG slot = grid.Slot(state_, c, r);
            if (usable(slot)) rowHeight = std::max(rowHeight, boxes_->bounding[slot].bottom - boxes_->bounding[slot].top);
        }
        for (DWORD c = 0; c < grid.columns; ++c) {
            const LONG slot = grid.Slot(state_, c, r);
            if (!usable(slot)) continue;
            const RECT b = boxes_->bounding[slot];
            const LONG w = b.right - b.left, h = b.bottom - b.top;
            const LONG ox = info_.tile_origin[slot][0], oy = info_.tile_origin[slot][1] - shift;
            const RECT k{ox, oy, ox + info_.tile_width, oy + rowHeight};
            RECT d{ox + (info_.tile_width - w) / 2, oy + (rowHeight - h) / 2, 0, 0};
            d.right = d.left + w;
            d.bottom = d.top + h;
            if (graphics::SoftBlit(&context, &packed_, &canvas_, &d, &b, nullptr, nullptr, 0xCC0000, &k, nullptr,
                                   nullptr, nullptr) < 0) {
                return false;
            }
            RECT moved = b;
            OffsetRect(&moved, d.left - b.left, d.top - b.top);
            IntersectRect(&boxes_->bounding[slot], &moved, &k);
            UnionRect(&boxes_->boundingUnion, &boxes_->boundingUnion, &boxes_->bounding[slot]);
            RECT drawn;
            if (IntersectRect(&drawn, &k, &d)) UnionRect(&boxes_->drawing, &boxes_->drawing, &drawn);
        }
        shift += info_.tile_height - rowHeight;
    }
    std::swap(canvas_, packed_);
    graphics_job::FreeImage(&packed_);
    return true;
}

bool Composer::SendSheet(DWORD slot) {
    const bool free = IsFreeSize(p_);
    if (free && !Pack()) return false;
    auto copy = std::make_unique<DriverDevMode>(pdev_.devmode);
    info_.sheets_sent += 1;
    if (info_.state & JS_LAYOUT_JOB) {
        const DWORD columns = LayoutU32(state_, 28), rows = LayoutU32(state_, 32);
        const DWORD a = LayoutU16(state_, 52) != 0 ? columns : rows, b = LayoutU16(state_, 52) != 0 ? rows : columns;
        // A layout without lines (a of 0) or beyond the slots has no cut counts to give.
        if (LayoutU16(state_, 54) != 0 && a > 0 && a <= JOBINFO_MAX_TILES && b <= JOBINFO_MAX_TILES) {
            copy->priv.cutcount_div = WORD(b);
            copy->priv.cutcount_act = WORD((a + slot) / a);
        } else {
            copy->priv.cutcount_div = copy->priv.cutcount_act = 1;
        }
        if (LayoutU16(state_, 58) == 1) copy->priv.flags |= DMPF_USE_DRAWING_AREA;
        else copy->priv.flags &= ~DMPF_USE_DRAWING_AREA;
    }
    if (info_.state & (JS_LAYOUT_JOB | JS_SPLIT)) {
        copy->priv.paper_id = info_.devmode.priv.paper_id;
        std::memcpy(copy->priv.mediasize, info_.devmode.priv.mediasize, sizeof copy->priv.mediasize);
    }
    const LONG sw = LONG(canvas_.width), sh = LONG(canvas_.height);
    CmndBandInfo band{0, LONG(canvas_.stride), sw, sh, RECT{0, 0, sw, sh}, RECT{0, 0, sw, sh}, CMND_BAND_SHEET};
    boxes_->count = LONG(slot + 1);
    LONG size[2] = {sw, sh};
    if (free) {
        const RECT unionBox = boxes_->boundingUnion;
        band.content = unionBox;
        size[1] = unionBox.bottom - unionBox.top;
        for (DWORD i = 0; i <= slot; ++i) OffsetRect(&boxes_->bounding[i], 0, -unionBox.top);
        OffsetRect(&boxes_->boundingUnion, 0, -unionBox.top);
    }
    Lamination lamination;
    BuildLamination(device_, *copy, RECT{0, 0, info_.tile_width, info_.tile_height}, RECT{0, 0, sw, sh},
                    copy->priv.cutcount_act, copy->priv.cutcount_div, &lamination);
    CommandLibraryBinding* binding = &device_->binding;
    if (!CmdLibSucceeded(CmdLibStartPage(binding, copy.get(), size, boxes_.get(), FALSE, 0, lamination.data,
                                         lamination.length))) {
        return false;
    }
    const bool sent = CmdLibSucceeded(CmdLibSendBand(binding, canvas_.bits, &band));
    const bool ended = CmdLibSucceeded(CmdLibEndPage(binding));
    return sent && ended;
}

BOOL Composer::Run() {
    const DWORD tiles = info_.tiles_per_sheet;
    // The job information comes from disk: a sheet beyond the 64 slots is not composed.
    if (tiles > JOBINFO_MAX_TILES || info_.sheet_width <= 0 || info_.sheet_height <= 0) return FALSE;
    DWORD factor = 1;
    int64_t pending = 1;
    const DWORD perSheet = std::max<DWORD>(1, tiles);
    if (tiles <= 1) {
        if (info_.state & JS_END_OF_DOC) return TRUE;
        if (!(info_.state & JS_PAGE_WRITTEN)) return TRUE;
    } else {
        if (info_.state & JS_LAYOUT_JOB) factor = DWORD(std::max<SHORT>(1, pdev_.devmode.dm.dmCopies));
        pending = int64_t(factor) * info_.pages_spooled - int64_t(info_.pages_placed);
        const bool work = pending >= int64_t(tiles) ||
                          ((info_.state & JS_END_OF_DOC) && !(info_.state & JS_ACCUMULATE));
        if (!work) return TRUE;
    }
    colour_ = graphics_job::CanvasColour(&pdev_.devmode);
    if (!graphics_job::AllocImage24Rgb(&canvas_, info_.sheet_width, info_.sheet_height)) return FALSE;
    DWORD k = 0, loadedEarlier = 0;
    while (pending > 0) {
        const DWORD slot = k % perSheet;
        if (slot == 0) {
            if (!(info_.state & JS_END_OF_DOC) && pending < int64_t(perSheet)) break;  // waits for a full sheet
            graphics_job::FillImage(&canvas_, colour_);
            *boxes_ = CmndPageBoxes{};
        }
        const DWORD number = tiles <= 1 ? info_.pages_spooled : info_.pages_placed / factor + 1;
        if (number != picture_.page) {
            if (picture_.page != 0) loadedEarlier = picture_.page;
            if (!LoadPicture(number)) return FALSE;
            // A page of this job whose copies are all placed goes once the next one is loaded;
            // the pages of earlier jobs stay until the job's end, when the record no longer
            // names them: a job killed before then leaves them waiting.
            if (loadedEarlier > state_.backup.pages_spooled && tiles > 1) DeleteSpoolFile(loadedEarlier);
        }
        if (!Place(slot)) return FALSE;
        const bool complete = slot + 1 == perSheet || ((info_.state & JS_END_OF_DOC) && pending == 1);
        if (complete && !SendSheet(slot)) return FALSE;
        if (complete) platform::testing::KillPoint("sheet-sent");
        info_.pages_placed += 1;
        k += 1;
        pending -= 1;
    }
    return TRUE;
}

}  // namespace

BOOL ComposeSheet(DriverPdev* device) {
    BOOL result;
    {
        Composer composer(device);
        result = composer.Run();
    }
    if (device->jobState.info.state & JS_PAGE_WRITTEN) FinishPageOutput(device);
    if (!result) device->base.jobFlags |= graphics::JOBF_FAILED;
    return result;
}

}  // namespace graphics_driver
