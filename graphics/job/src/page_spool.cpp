// The job state and its files: page spool files with their trailer, and the job-information
// record that lets pages wait for a later job to fill a split-screen sheet.
#include <algorithm>
#include <cstring>
#include <vector>

#include <memory>

#include "common/printer_access.h"
#include "file_handle.h"
#include "graphics_job/job_state.h"
#include "graphics_job/page_image.h"
#include "platform/testhooks.h"

namespace graphics_job {

using graphics::ImageBuffer;
using graphics::IMGF_BOTTOM_UP;

namespace {

// A finished page spool file is its headers and pixels, optionally followed by exactly this many
// trailer bytes.
constexpr DWORD kTrailerSize = sizeof(PageSpoolTrailer);

// Rows are padded to a multiple of 4 bytes: width 10 takes 30 bytes of pixels, stored as 32.
DWORD RowBytes24(DWORD width) { return DWORD(graphics::DwordAlignedStride(width, 24)); }

// The device mode's model tag as a file-name piece: the characters before its terminator
// (at most 4); characters that would change what the path names become '_'.
void SpoolTag(const DriverDevMode* devmode, char (&tag)[5]) {
    // The zero fill keeps the tag terminated for the %hs format; a missing devmode gives an empty
    // tag, and copying stops at the tag's first zero character.
    std::memset(tag, 0, sizeof tag);
    if (devmode == nullptr) return;
    for (int i = 0; i < 4 && devmode->priv.unique4[i] != 0; ++i) {
        const unsigned char c = static_cast<unsigned char>(devmode->priv.unique4[i]);
        // Control bytes, bytes outside printable ASCII, and path or wildcard characters including
        // the dot become '_'.
        const bool unsafe = c < 0x20 || c >= 0x7F || std::strchr("\\/:*?\"<>|.", c) != nullptr;
        tag[i] = unsafe ? '_' : static_cast<char>(c);
    }
}

// Reads the two headers and the size of a page spool file; TRUE when they describe a 24-bit,
// uncompressed, bottom-up page whose pixels the file holds. `imageSize` is then stride x rows.
bool ReadSpoolHeaders(HANDLE file, BmpHeaders* headers, uint64_t* fileSize) {
    // Rewinds first, because the handle may have been moved by an earlier read or write.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (!ReadBmpHeaders(file, headers)) return false;
    *fileSize = FileSize(file);
    const BITMAPINFOHEADER& info = headers->info;
    if (info.biBitCount != 24 || info.biCompression != 0 || info.biWidth <= 0 || info.biHeight <= 0) return false;
    // Width 10 and height 4 give 32 x 4 = 128 bytes, which biSizeImage must equal exactly; the
    // product is taken in 64 bits.
    const uint64_t rows = graphics::DwordAlignedStride(uint64_t(info.biWidth), 24) * uint64_t(info.biHeight);
    // The file may still be longer than headers and pixels; CheckFinishedPage and
    // ReadPageSpoolTrailer narrow the size further.
    return rows == info.biSizeImage && rows != 0 && PAGE_SPOOL_HEADER_SIZE + rows <= *fileSize;
}

// The headers of a finished page spool file: a page as ReadSpoolHeaders checks it, and a file
// that ends right after its pixels or after its trailer.
bool CheckFinishedPage(HANDLE file, BmpHeaders* headers) {
    uint64_t fileSize = 0;
    if (!ReadSpoolHeaders(file, headers, &fileSize)) return false;
    const uint64_t pixelsEnd = PAGE_SPOOL_HEADER_SIZE + headers->info.biSizeImage;
    // A file cut short while bands were being written, or one with bytes beyond the trailer, fails
    // here.
    return fileSize == pixelsEnd || fileSize == pixelsEnd + kTrailerSize;
}

// An empty path gives nullptr, which the job-information calls then receive in place of a path.
LPCWSTR JobInfoPathOf(const JobState* state) { return state->jobInfoPath[0] ? state->jobInfoPath : nullptr; }

bool JobIsBeingDeleted(HANDLE printer, DWORD jobId) {
    if (printer == nullptr) return false;
    DWORD needed = 0;
    // The first call only asks for the size of the level-1 record; a size too small for
    // JOB_INFO_1W counts as not being deleted.
    GetJobW(printer, jobId, 1, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_1W)) return false;
    std::vector<BYTE> buffer(needed, 0);
    if (!GetJobW(printer, jobId, 1, buffer.data(), needed, &needed)) return false;
    JOB_INFO_1W job;
    // The structure is copied out so that it is read from an aligned local rather than from the
    // byte buffer.
    std::memcpy(&job, buffer.data(), sizeof job);
    return (job.Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0;
}

LONG PaperCopyI32(const JobInfo& info, size_t offset) {
    LONG v;
    // The paper copy is a byte array, so the value is copied out rather than read through a cast
    // pointer.
    std::memcpy(&v, info.paper + offset, sizeof v);
    return v;
}

// Tile origins of a layout job from the layout option (offsets in the option record).
void PlanLayoutSheet(JobState* state, const OptionNode* option, const PaperOption& paper, const RECT& margins) {
    JobInfo& info = state->info;
    DWORD columns = 1, rows = 1;
    if (option != nullptr) {
        // Columns and rows sit at offsets 28 and 32; the sheet size is read at 20 and 24, the
        // first origin at 36 and 40, the steps at 44 and 48 and the order flag at 52.
        columns = OptionU32(option, 28);
        rows = OptionU32(option, 32);
        // A grid without cells or beyond the 64 tile slots is taken as one tile.
        if (columns == 0 || rows == 0 || columns > JOBINFO_MAX_TILES || rows > JOBINFO_MAX_TILES ||
            columns * rows > JOBINFO_MAX_TILES) {
            columns = rows = 1;
        }
        std::memcpy(state->layoutRecord, option, sizeof state->layoutRecord);
        info.sheet_width = OptionI32(option, 20);
        info.sheet_height = OptionI32(option, 24);
    } else {
        info.sheet_width = paper.pixelWidth;
        info.sheet_height = paper.pixelHeight;
    }
    info.tiles_per_sheet = columns * rows;
    // Each tile takes the paper's own pixel size; the sheet size comes from the option whenever
    // there is one.
    info.tile_width = paper.pixelWidth;
    info.tile_height = paper.pixelHeight;
    info.landscape = info.tile_width > info.tile_height ? 1 : 0;
    // A single tile keeps whatever origins the record already holds.
    if (option == nullptr || info.tiles_per_sheet <= 1) return;
    const LONG x0 = OptionI32(option, 36) + margins.left, y0 = OptionI32(option, 40) + margins.top;
    const LONG dx = OptionI32(option, 44), dy = OptionI32(option, 48);
    const bool byColumn = OptionU16(option, 52) == 1;
    for (DWORD c = 0; c < columns; ++c) {
        for (DWORD r = 0; r < rows; ++r) {
            // Slots run down columns when the order flag is 1, else along rows: in a 2 x 3 grid
            // the cell at column 1, row 0 is slot 3 by column and slot 1 by row.
            const DWORD index = byColumn ? c * rows + r : r * columns + c;
            info.tile_origin[index][0] = x0 + LONG(c) * dx;
            info.tile_origin[index][1] = y0 + LONG(r) * dy;
        }
    }
}

}  // namespace

// The view holds pointers into the device block, so it is valid only while that block lives.
JobDevice JobDeviceOf(graphics::GraphicsPdev* device, const PageGeometry* geometry) {
    JobDevice view;
    view.printer = device->printer;
    view.jobId = device->jobId;
    view.pageNumber = device->pageNumber;
    view.devmode = &device->devmode;
    // The device block names these records by declarations of its own; they are the
    // description's records.
    view.paper = reinterpret_cast<const PaperOption*>(device->paper);
    view.description = reinterpret_cast<const PrinterDescription*>(device->description);
    view.geometry = geometry;
    view.jobFlags = &device->jobFlags;
    return view;
}

namespace {

// Builds the folder, a backslash when the folder lacks one, the tag, the number as at least four
// hex digits and .tmp: folder C:\Temp, tag AB and number 26 give C:\Temp\AB001A.tmp. A result of
// MAX_PATH characters or more fails.
BOOL FormatSpoolPath(LPCWSTR folder, const DriverDevMode* devmode, DWORD number, LPWSTR out) {
    // On failure out is left as an empty string.
    out[0] = 0;
    char tag[5];
    SpoolTag(devmode, tag);
    const size_t folderLength = lstrlenW(folder);
    const bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != u'\\';
    // Formatting goes to a larger buffer first, so out needs room for only MAX_PATH characters.
    WCHAR formatted[1024];
    const int length =
        wsprintfW(formatted, needsSeparator ? u"%s\\%hs%04X.tmp" : u"%s%hs%04X.tmp", folder, tag, number);
    if (length <= 0 || length >= MAX_PATH) return FALSE;
    std::memcpy(out, formatted, (size_t(length) + 1) * sizeof(WCHAR));
    return TRUE;
}

bool IsWholePageSpoolFile(LPCWSTR path) {
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    BmpHeaders headers;
    // A file that cannot be opened counts as not whole.
    return file && CheckFinishedPage(file.get(), &headers);
}

// Copies of each page that a sheet takes: a layout job's copies are its tiles.
DWORD CopyFactor(const JobInfo& info, const DriverDevMode* devmode) {
    // Other jobs, and a missing devmode, count one copy per page; a copy count below 1 counts as
    // 1.
    if (!(info.state & JS_LAYOUT_JOB) || devmode == nullptr) return 1;
    return DWORD(std::max<SHORT>(1, devmode->dm.dmCopies));
}

// The first page of the accumulation that is not placed whole: the first that waits.
DWORD FirstWaitingPage(const JobInfo& info, const DriverDevMode* devmode) {
    // With 6 tiles placed and 3 copies, pages 1 and 2 are placed and page 3 is the first that
    // waits.
    return info.pages_placed / CopyFactor(info, devmode) + 1;
}

void DeletePageSpoolFiles(const JobState* state, DWORD first, DWORD last) {
    // Numbers start at 1 and end at the largest spool number; files that do not exist are skipped.
    last = std::min<DWORD>(last, PAGE_SPOOL_MAX_NUMBER);
    WCHAR path[MAX_PATH];
    for (DWORD n = std::max<DWORD>(first, 1); n <= last; ++n) {
        if (PageSpoolPath(state, n, path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path);
    }
}

// Sets JOBF_FAILED when the spooler is deleting the job; whether the job has failed.
bool NoteDeletedJob(const JobState* state, DWORD* flags) {
    // Once the flag is set it stays, and the spooler is no longer asked.
    if (!(*flags & graphics::JOBF_FAILED) && JobIsBeingDeleted(state->printer, state->jobId)) {
        *flags |= graphics::JOBF_FAILED;
    }
    return (*flags & graphics::JOBF_FAILED) != 0;
}

}  // namespace

BOOL PageSpoolPath(const JobState* state, DWORD number, LPWSTR out) {
    if (state == nullptr || out == nullptr) return FALSE;
    return FormatSpoolPath(state->tempFolder, state->devmode, number, out);
}

// Moves each whole waiting page down over the broken ones before it and deletes the broken ones,
// so waiting pages stay numbered without gaps; dropped receives up to capacity positions counted
// from 1 at the first waiting page. With page 3 first, 6 spooled and page 4 broken, position 2 is
// dropped, pages 5 and 6 become 4 and 5, pages_spooled becomes 5 and 1 is returned. A failed path
// or move returns 0 with pages_spooled unchanged.
DWORD DropBrokenWaitingPages(JobInfo* info, LPCWSTR tempFolder, DWORD* dropped, DWORD capacity) {
    if (info == nullptr || tempFolder == nullptr || !IsUsableJobInfo(*info)) return 0;
    const DWORD first = FirstWaitingPage(*info, &info->devmode);
    DWORD gaps = 0;
    WCHAR path[MAX_PATH], to[MAX_PATH];
    for (DWORD n = first; n <= info->pages_spooled; ++n) {
        if (!FormatSpoolPath(tempFolder, &info->devmode, n, path)) return 0;
        if (IsWholePageSpoolFile(path)) {
            // A whole page takes the number of the first dropped one before it.
            if (gaps > 0 &&
                (!FormatSpoolPath(tempFolder, &info->devmode, n - gaps, to) ||
                 !MoveFileExW(path, to, MOVEFILE_REPLACE_EXISTING))) {
                return 0;
            }
            continue;
        }
        if (gaps < capacity && dropped != nullptr) dropped[gaps] = n - first + 1;
        ++gaps;
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path);
    }
    info->pages_spooled -= gaps;
    return gaps;
}

// Keeps a record read from disk inside the spool numbers and tile slots; each side is checked
// before the product, so the product cannot wrap.
bool IsUsableJobInfo(const JobInfo& info) {
    return info.pages_spooled <= PAGE_SPOOL_MAX_NUMBER && info.pages_placed <= info.pages_spooled &&
           info.columns <= JOBINFO_MAX_TILES && info.rows <= JOBINFO_MAX_TILES &&
           info.columns * info.rows <= JOBINFO_MAX_TILES && info.tiles_per_sheet <= JOBINFO_MAX_TILES;
}

// Returns FALSE, and marks the job failed when it has a flag word, if a library the devmode calls
// for cannot be loaded.
BOOL InitJobState(JobState* state, const JobDevice& device) {
    if (state == nullptr || device.devmode == nullptr) return FALSE;
    // Every field not set below stays zero, including the job record and its backup.
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    state->geometry = device.geometry;
    state->devmode = device.devmode;
    CopyWideBounded(state->deviceName, device.devmode->dm.dmDeviceName, 32);
    // A temporary path too long for the buffer leaves the folder empty.
    if (GetTempPathW(MAX_PATH, state->tempFolder) >= MAX_PATH) state->tempFolder[0] = 0;
    state->printer = device.printer;
    state->jobId = device.jobId;
    if (!JobInfoPath(device.printer, state->jobInfoPath)) state->jobInfoPath[0] = 0;

    const DevModePrivate& p = device.devmode->priv;
    // The resize library is needed for interpolation values below 255 other than 2, a saved
    // thumbnail, auto-enlarge or a split screen; the template library only for laminate 5.
    const bool needsResize = (p.main_interpolation < 255 && p.main_interpolation != 2) ||
                             (p.flags & DMPF_SAVE_THUMBNAIL) != 0 || p.main_enlarge == 1 || p.main_splitscreen >= 2;
    bool ok = true;
    if (needsResize && !LoadResizeLibrary(device.printer, &state->resize)) ok = false;
    if (ok && p.laminate == 5 && !LoadTemplateLibrary(device.printer, &state->templates)) ok = false;
    if (!ok) {
        if (device.jobFlags) *device.jobFlags |= graphics::JOBF_FAILED;
        return FALSE;
    }
    return TRUE;
}

// A two-way split puts two cells along the sheet's longer side, four-way a 2 x 2 grid, anything
// else one cell. Sheet 2000 x 1000, no margins, gap 10, two-way: 2 columns, 1 row, cells 1000 x
// 1000 and tiles 980 x 980, inset by the gap on every side.
void PlanSplitSheet(JobInfo* info, const DriverDevMode* devmode, LONG sheetWidth, LONG sheetHeight,
                    const RECT& margins) {
    const DevModePrivate& p = devmode->priv;
    LONG columns = 1, rows = 1;
    if (p.main_splitscreen == 2) {
        columns = sheetWidth > sheetHeight ? 2 : 1;
        rows = sheetWidth > sheetHeight ? 1 : 2;
    } else if (p.main_splitscreen == 4) {
        columns = rows = 2;
    }
    info->columns = DWORD(columns);
    info->rows = DWORD(rows);
    info->tiles_per_sheet = DWORD(columns * rows);
    info->sheet_width = sheetWidth;
    info->sheet_height = sheetHeight;
    const LONG gap = p.split_gap;
    const LONG cellWidth = (sheetWidth - margins.right - margins.left) / columns;
    const LONG cellHeight = (sheetHeight - margins.bottom - margins.top) / rows;
    info->tile_width = cellWidth - 2 * gap;
    info->tile_height = cellHeight - 2 * gap;
    const bool wideSheet = sheetWidth > sheetHeight;
    // Two cells count as landscape on a sheet no wider than tall, four cells follow the sheet's
    // own shape, and one cell follows its tile.
    if (info->tiles_per_sheet == 2) {
        info->landscape = sheetWidth <= sheetHeight ? 1 : 0;
    } else if (info->tiles_per_sheet == 4) {
        info->landscape = wideSheet ? 1 : 0;
    } else {
        info->landscape = info->tile_width > info->tile_height ? 1 : 0;
    }

    const bool landscapeMode = devmode->dm.dmOrientation == DMORIENT_LANDSCAPE;
    // A square grid is turned when the sheet's shape disagrees with the devmode orientation, a
    // two-cell split when they agree; only a turned sheet takes its angle from the last digit of
    // rotation_code.
    const bool turned = columns == rows ? wideSheet != landscapeMode : wideSheet == landscapeMode;
    const int angle = turned ? AngleFromDigit(p.rotation_code % 10) : 0;
    const bool order1 = p.main_screenorder == 1;

    // Number the cells: an outer and an inner walk, each over columns or rows, forward or back.
    struct Walk {
        bool outerIsRow;
        bool outerBack;
        bool innerBack;
    };
    // Each angle and screen order picks a walk; angle 0 with order 1 runs along each row left to
    // right, top row first, so a 2 x 2 grid numbers cells (0,0) 0, (1,0) 1, (0,1) 2 and (1,1) 3.
    Walk walk{};
    switch (angle) {
    case 90: walk = order1 ? Walk{false, false, true} : Walk{true, true, false}; break;
    case 180: walk = order1 ? Walk{true, true, true} : Walk{false, true, true}; break;
    case 270: walk = order1 ? Walk{false, true, false} : Walk{true, false, true}; break;
    default: walk = order1 ? Walk{true, false, false} : Walk{false, false, false}; break;
    }
    const LONG outerCount = walk.outerIsRow ? rows : columns, innerCount = walk.outerIsRow ? columns : rows;
    LONG sequence = 0;
    for (LONG o = 0; o < outerCount; ++o) {
        const LONG outer = walk.outerBack ? outerCount - 1 - o : o;
        for (LONG i = 0; i < innerCount; ++i) {
            const LONG inner = walk.innerBack ? innerCount - 1 - i : i;
            const LONG c = walk.outerIsRow ? inner : outer, r = walk.outerIsRow ? outer : inner;
            // tile_order is indexed by column first, then row.
            info->tile_order[c][r] = sequence++;
        }
    }

    if (info->tiles_per_sheet <= 1) return;
    // The first origin sits in the corner the angle starts from and the steps lead away from it:
    // 90 starts at the bottom row going up, 180 at the bottom-right cell, 270 at the right column
    // going left.
    LONG startX = 0, startY = 0, dx = cellWidth, dy = cellHeight;
    switch (angle) {
    case 90: startY = (rows - 1) * cellHeight; dy = -cellHeight; break;
    case 180:
        startX = (columns - 1) * cellWidth;
        startY = (rows - 1) * cellHeight;
        dx = -cellWidth;
        dy = -cellHeight;
        break;
    case 270: startX = (columns - 1) * cellWidth; dx = -cellWidth; break;
    default: break;
    }
    // Sheet 2000 x 1000, no margins, gap 10, angle 0, two-way: origins (10, 10) and (1010, 10).
    const LONG x0 = startX + margins.left + gap, y0 = startY + margins.top + gap;
    const bool evenAngle = angle == 0 || angle == 180;
    // Slots follow columns at 0 or 180 degrees without order 1, or at 90 or 270 with order 1;
    // otherwise they follow rows.
    const bool byColumn = evenAngle ? !order1 : order1;
    for (LONG c = 0; c < columns; ++c) {
        for (LONG r = 0; r < rows; ++r) {
            const LONG index = byColumn ? c * rows + r : r * columns + c;
            info->tile_origin[index][0] = x0 + c * dx;
            info->tile_origin[index][1] = y0 + r * dy;
        }
    }
}

// Called for each page. The first page of a job takes over a usable stored record; every page gets
// the next spool number and path, the first page of an accumulation plans the sheet, and the file
// gets its headers. Returns FALSE only for a missing state or devmode; a page that gets no file
// still returns TRUE.
BOOL BeginPageSpool(JobState* state, const JobDevice& device, SIZE pageSize) {
    if (state == nullptr || device.devmode == nullptr) return FALSE;
    state->printer = device.printer;
    state->devmode = device.devmode;
    DriverDevMode* devmode = device.devmode;
    const DevModePrivate& p = devmode->priv;
    PaperOption paper{};
    if (device.paper) paper = *device.paper;
    else paper.layoutIndex = -1;
    // Margins come from the paper's insets only when use_margins is 1; otherwise all four are
    // zero.
    const RECT margins = p.use_margins == 1 ? RECT{paper.inset[0], paper.inset[1], paper.inset[2], paper.inset[3]}
                                            : RECT{};
    JobInfo& info = state->info;

    if (device.pageNumber == 1) {
        // A record left by an earlier job continues its accumulation, when it holds together.
        auto stored = std::make_unique<JobInfo>();
        if (ReadJobInfo(stored.get(), JobInfoPathOf(state), state->printer) && IsUsableJobInfo(*stored)) {
            // Pages a kill or a full disk left unfinished are dropped; a record whose pages
            // are all gone starts a new accumulation.
            const DWORD dropped = DropBrokenWaitingPages(stored.get(), state->tempFolder, nullptr, 0);
            // The stored record is kept when nothing was dropped or pages still wait; otherwise
            // the job starts from the zeroed record InitJobState left.
            if (dropped == 0 || stored->pages_spooled > stored->pages_placed) {
                info = *stored;
                info.state &= ~JS_END_OF_DOC;
            }
        }
        // Pages wait for later jobs only in a split screen without print-now.
        if (p.main_splitscreen > 1 && !(p.flags & DMPF_PRINT_NOW)) info.state |= JS_ACCUMULATE;
        else info.state &= ~JS_ACCUMULATE;
        // The backup is the record as the job found it, before this job's pages; FinishJobInfo
        // restores it when the job fails.
        state->backup = info;
        info.state |= JS_INFO_TAKEN;
    }

    // Spool numbers go on from the pages the stored record already holds.
    info.pages_spooled += 1;
    if (!PageSpoolPath(state, info.pages_spooled, state->spoolPath)) state->spoolPath[0] = 0;
    const LONG w = pageSize.cx, h = pageSize.cy;
    state->pageWidth = w;
    state->pageHeight = h;

    if (paper.layoutIndex >= 0) info.state |= JS_LAYOUT_PAGE;
    else info.state &= ~JS_LAYOUT_PAGE;

    // Only the first page of an accumulation sets its devmode, paper copy, job kind and sheet
    // plan; later pages, in this job or later ones, share them.
    if (info.pages_spooled == 1) {
        info.devmode = *devmode;
        std::memset(info.paper, 0, sizeof info.paper);
        std::memcpy(info.paper, &paper, 94);
        info.state = (info.state & ~(JS_LAYOUT_JOB | JS_SPLIT)) | ((info.state & JS_LAYOUT_PAGE) ? JS_LAYOUT_JOB : 0) |
                     (p.main_splitscreen > 1 ? JS_SPLIT : 0);
        if (info.state & JS_LAYOUT_JOB) {
            const OptionNode* option =
                device.description ? GetOptionAt(device.description, FEATURE_NUP_LAYOUT, paper.layoutIndex) : nullptr;
            PlanLayoutSheet(state, option, paper, margins);
        } else if (info.state & JS_SPLIT) {
            PlanSplitSheet(&info, devmode, paper.pixelWidth, paper.pixelHeight, margins);
        } else {
            info.tiles_per_sheet = 1;
        }
    }

    // Pages neither laid out nor split get a one-tile sheet each.
    if (!(info.state & (JS_LAYOUT_JOB | JS_SPLIT))) {
        if (info.state & JS_LAYOUT_PAGE) {
            info.sheet_width = PaperCopyI32(info, offsetof(PaperOption, pixelWidth));
            info.sheet_height = PaperCopyI32(info, offsetof(PaperOption, pixelHeight));
            info.landscape = info.sheet_width > info.sheet_height ? 1 : 0;
            const bool pageWide = w > h;
            // The tile is the page turned to match the sheet: sheet 1200 x 1800 and page 1600 x
            // 1000 give tile 1000 x 1600 at origin (100, 100).
            info.tile_width = pageWide == (info.landscape != 0) ? w : h;
            info.tile_height = pageWide == (info.landscape != 0) ? h : w;
            info.tile_origin[0][0] = (info.sheet_width - info.tile_width) / 2;
            info.tile_origin[0][1] = (info.sheet_height - info.tile_height) / 2;
            // The current devmode takes the paper id and cut count of the record's devmode and
            // loses its layout-paper flag.
            devmode->priv.paper_id = info.devmode.priv.paper_id;
            devmode->priv.cutcount_div = info.devmode.priv.cutcount_div;
            devmode->priv.cutcount_act = info.devmode.priv.cutcount_div;
            devmode->priv.flags &= ~DMPF_LAYOUT_PAPER;
        } else if (p.use_margins == 1) {
            info.sheet_width = paper.pixelWidth;
            info.sheet_height = paper.pixelHeight;
            info.landscape = info.sheet_width > info.sheet_height ? 1 : 0;
            // The page is turned to match the sheet's orientation and placed at the top-left
            // margins.
            info.tile_width = info.landscape ? std::max(w, h) : std::min(w, h);
            info.tile_height = info.landscape ? std::min(w, h) : std::max(w, h);
            info.tile_origin[0][0] = margins.left;
            info.tile_origin[0][1] = margins.top;
        } else {
            // Without paper margins the page is its own sheet.
            info.sheet_width = info.tile_width = w;
            info.sheet_height = info.tile_height = h;
            info.tile_origin[0][0] = info.tile_origin[0][1] = 0;
            info.landscape = w > h ? 1 : 0;
        }
    }

    state->chartColumns = state->chartRows = p.chart_grid;
    state->previewRect = RECT{0, 0, w, h};
    // The record on disk stays as the job found it until the job's end, when the pages it
    // names are whole: a kill meanwhile leaves the waiting pictures as they were.
    DWORD localFlags = 0;
    // A device without a flag word notes the deletion in a local one that is then discarded.
    NoteDeletedJob(state, device.jobFlags ? device.jobFlags : &localFlags);
    platform::testing::KillPoint("page-spool-started");

    // Set before the checks below, so a page that gets no spool file still counts as written.
    info.state |= JS_PAGE_WRITTEN;
    if (state->spoolPath[0] == 0 || w <= 0 || h <= 0) return TRUE;
    const uint64_t imageSize = uint64_t(RowBytes24(DWORD(w))) * uint64_t(h);
    // The image size must fit the headers' 32-bit field with headers and trailer added.
    if (imageSize + PAGE_SPOOL_HEADER_SIZE + kTrailerSize > 0xFFFFFFFFu) return TRUE;
    FileHandle file(
        CreateFileW(state->spoolPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return TRUE;
    // Only the headers are written here; WritePageBand appends the pixels and WritePageTrailer the
    // trailer.
    const BmpHeaders headers = MakeBmpHeaders(w, h, 24, 0, DWORD(imageSize));
    WriteBmpHeaders(file.get(), headers);
    return TRUE;
}

// Appends one band of 24-bit rows after whatever the file holds, so bands must come in the order
// the file stores rows. Rejects a band whose stride is shorter than its pixels, whose rows overrun
// its buffer, or whose stored size exceeds 0x7FFFFFFF bytes.
BOOL WritePageBand(const JobState* state, const ImageBuffer* band) {
    if (state == nullptr || band == nullptr || band->bits == nullptr || state->spoolPath[0] == 0) return FALSE;
    if (band->bitsPerPixel != 24 || band->compression != 0 || band->width == 0 || band->height == 0 ||
        uint64_t(band->stride) * band->height > band->size || band->stride < uint64_t(band->width) * 3) {
        return FALSE;
    }
    const DWORD rowBytes = RowBytes24(band->width);
    const uint64_t total = uint64_t(rowBytes) * band->height;
    if (total > 0x7FFFFFFFu) return FALSE;
    FileHandle file(CreateFileW(state->spoolPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file) return FALSE;
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    // The file takes the band's rows from its bottom row to its top. A bottom-up band with
    // file-sized rows is already in that order.
    if ((band->flags & IMGF_BOTTOM_UP) && band->stride == rowBytes) {
        return WriteExact(file.get(), band->bits, DWORD(total)) ? TRUE : FALSE;
    }
    // Otherwise the rows go out through a buffer of about 1 MiB: writes that large let the
    // file system cache the file in large pieces, which reading the page back and deleting
    // the file then go through faster than 4 KiB pages (smaller writes measured slower).
    constexpr DWORD kChunkBytes = 1024 * 1024;
    // Width 1000 has 3000-byte rows, so 349 rows go per write; a row over 1 MiB still goes alone.
    const DWORD rowsPerChunk = std::max<DWORD>(1, kChunkBytes / rowBytes);
    std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[size_t(rowsPerChunk) * rowBytes]);
    if (!chunk) return FALSE;
    const size_t pixelBytes = size_t(band->width) * 3;
    for (DWORD first = 0; first < band->height; first += rowsPerChunk) {
        const DWORD count = std::min<DWORD>(rowsPerChunk, band->height - first);
        for (DWORD k = 0; k < count; ++k) {
            const DWORD i = first + k;
            const DWORD displayRow = band->height - 1 - i;
            // i counts output rows from the band's bottom: in a top-down band of 4 rows, output
            // row 0 is stored row 3, while a bottom-up band is copied in its stored order.
            const DWORD stored = (band->flags & IMGF_BOTTOM_UP) ? band->height - 1 - displayRow : displayRow;
            BYTE* row = chunk.get() + size_t(k) * rowBytes;
            std::memcpy(row, band->bits + size_t(stored) * band->stride, pixelBytes);
            // Padding bytes are zeroed so the file does not take whatever the chunk held.
            std::memset(row + pixelBytes, 0, rowBytes - pixelBytes);
        }
        if (!WriteExact(file.get(), chunk.get(), count * rowBytes)) return FALSE;
    }
    return TRUE;
}

// Writes the trailer right after the pixels, replacing any trailer already there; the file must
// hold at least its headers and pixels.
BOOL WritePageTrailer(const JobState* state, const PageSpoolTrailer* trailer) {
    if (state == nullptr || trailer == nullptr || state->spoolPath[0] == 0) return FALSE;
    FileHandle file(CreateFileW(state->spoolPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    BmpHeaders headers;
    uint64_t fileSize = 0;
    if (!ReadSpoolHeaders(file.get(), &headers, &fileSize)) return FALSE;
    const uint64_t at = PAGE_SPOOL_HEADER_SIZE + headers.info.biSizeImage;
    // SetFilePointer takes the offset as a low DWORD and a high LONG.
    LONG high = LONG(at >> 32);
    SetFilePointer(file.get(), LONG(DWORD(at)), &high, FILE_BEGIN);
    return WriteExact(file.get(), trailer, kTrailerSize) ? TRUE : FALSE;
}

// Decides at the job's end what the job-information record holds: this job's accumulation when its
// pages wait and are whole, the record as the job found it when the job failed while pages were
// waiting, or nothing. Returns TRUE whenever a state is given.
BOOL FinishJobInfo(JobState* state, const JobDevice& device, BOOL deletePages) {
    if (state == nullptr) return FALSE;
    DWORD localFlags = 0;
    DWORD* flags = device.jobFlags ? device.jobFlags : &localFlags;
    bool failed = NoteDeletedJob(state, flags);
    const JobInfo& info = state->info;
    const JobInfo& before = state->backup;
    const DWORD firstWaiting = FirstWaitingPage(info, state->devmode);
    if ((info.state & JS_ACCUMULATE) && !failed && info.pages_spooled > info.pages_placed) {
        // The record names this job's waiting pages only once they are whole; pages that could
        // not be written fail the job, which then leaves the accumulation as it found it.
        bool whole = true;
        WCHAR path[MAX_PATH];
        // Only pages this job added that are not yet placed are checked; earlier ones were checked
        // when their own job ended.
        for (DWORD n = std::max(firstWaiting, before.pages_spooled + 1); whole && n <= info.pages_spooled; ++n)
            whole = PageSpoolPath(state, n, path) && IsWholePageSpoolFile(path);
        if (whole && WriteJobInfo(&info, JobInfoPathOf(state), state->printer)) {
            // Pages placed on the job's sheets go once the record no longer names them.
            if (deletePages) DeletePageSpoolFiles(state, 1, firstWaiting - 1);
            return TRUE;
        }
        *flags |= graphics::JOBF_FAILED;
        failed = true;
    }
    if ((info.state & JS_ACCUMULATE) && failed) {
        // Restores the accumulation as the job found it; when none was pending the job
        // leaves no record behind (an empty one would pass for a pending accumulation).
        if (before.sheets_sent >= info.sheets_sent && before.pages_spooled > before.pages_placed) {
            WriteJobInfo(&before, JobInfoPathOf(state), state->printer);
            return TRUE;
        }
    }
    // Nothing waits: the record goes first, then the pages it named.
    WriteJobInfo(nullptr, JobInfoPathOf(state), state->printer);
    if (deletePages) DeletePageSpoolFiles(state, 1, info.pages_spooled);
    return TRUE;
}

// Clears the taken mark, ends the record with its pages deleted and frees both libraries; meant
// for once per job, after its last page.
BOOL EndJobState(JobState* state, const JobDevice& device) {
    if (state == nullptr) return FALSE;
    state->info.state &= ~JS_INFO_TAKEN;
    FinishJobInfo(state, device, TRUE);
    FreeResizeLibrary(&state->resize);
    FreeTemplateLibrary(&state->templates);
    return TRUE;
}

// The inner block ends the validating handle's scope before ReadBmpFile opens the path again; that
// handle was opened with no sharing.
BOOL ReadPageSpoolFile(ImageBuffer* image, LPCWSTR path) {
    if (image == nullptr || path == nullptr) return FALSE;
    *image = ImageBuffer{};
    {
        FileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BmpHeaders headers;
        if (!file || !CheckFinishedPage(file.get(), &headers)) return FALSE;
    }
    return ReadBmpFile(image, path);
}

// Maps the finished page copy-on-write, so the image's bits can be changed in memory without
// reaching the file; the view stays until UnmapPageSpoolFile.
BOOL MapPageSpoolFile(MappedPageSpool* page, LPCWSTR path) {
    if (page == nullptr || path == nullptr) return FALSE;
    *page = MappedPageSpool{};
    FileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BmpHeaders headers;
    if (!file || !CheckFinishedPage(file.get(), &headers)) return FALSE;
    const uint64_t pixelsEnd = PAGE_SPOOL_HEADER_SIZE + headers.info.biSizeImage;
    FileHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return FALSE;
    // The view covers the headers too: views start at the mapping granularity.
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_COPY, 0, 0, SIZE_T(pixelsEnd));
    if (view == nullptr) return FALSE;
    const BITMAPINFOHEADER& info = headers.info;
    graphics::ImageBuffer& image = page->image;
    image.width = DWORD(info.biWidth);
    image.height = DWORD(info.biHeight);
    image.bitsPerPixel = 24;
    image.compression = 0;
    image.stride = RowBytes24(image.width);
    image.size = info.biSizeImage;
    image.bits = static_cast<BYTE*>(view) + PAGE_SPOOL_HEADER_SIZE;
    image.flags = IMGF_BOTTOM_UP;
    page->view = view;
    return TRUE;
}

void UnmapPageSpoolFile(MappedPageSpool* page) {
    if (page == nullptr) return;
    // The page is reset afterwards, so a second call does nothing.
    if (page->view) UnmapViewOfFile(page->view);
    *page = MappedPageSpool{};
}

// Reads the trailer only from a file that ends exactly after it; a page with no trailer yet gives
// FALSE.
BOOL ReadPageSpoolTrailer(LPCWSTR path, PageSpoolTrailer* trailer) {
    if (path == nullptr || trailer == nullptr) return FALSE;
    FileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    BmpHeaders headers;
    uint64_t fileSize = 0;
    if (!ReadSpoolHeaders(file.get(), &headers, &fileSize)) return FALSE;
    const uint64_t at = PAGE_SPOOL_HEADER_SIZE + headers.info.biSizeImage;
    if (fileSize != at + kTrailerSize) return FALSE;
    LONG high = LONG(at >> 32);
    SetFilePointer(file.get(), LONG(DWORD(at)), &high, FILE_BEGIN);
    return ReadExact(file.get(), trailer, kTrailerSize) ? TRUE : FALSE;
}

}  // namespace graphics_job
