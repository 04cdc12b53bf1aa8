// The graphics library's per-job state, the page spool files and the job-information record
// that carries a split-screen accumulation from job to job.
//
// A page spool file is a 24-bit bottom-up BMP (54 header bytes, rows of B,G,R padded to a
// multiple of 4) followed by a PageSpoolTrailer: the page's device mode and its inked extent.
// Files live in the temporary folder and are named folder + "<unique4><number %04X>.tmp".
#pragma once

#include <cstddef>

#include "common/description.h"
#include "common/devmode.h"
#include "common/helper_libraries.h"
#include "common/job_info.h"
#include "graphics/image_buffer.h"
#include "graphics/pdev.h"
#include "graphics_job/page_geometry.h"
#include "windows.h"

namespace graphics_job {

// The job state, handed out whole by the job-state escape. Pointer and handle fields are
// process-local; only the numeric fields mean anything to a reader.
struct JobState {
    HANDLE printer;                  // 0
    const PageGeometry* geometry;    // 8: from here on the record is also a blit context
    SHORT lightenPercent;            // 16: always 0
    BYTE padding1[6];                // 18
    DWORD jobId;                     // 24
    BYTE padding2[4];                // 28
    DriverDevMode* devmode;          // 32
    ResizeLibrary resize;            // 40
    TemplateLibrary templates;       // 56
    BYTE layoutRecord[60];           // 104: first 60 bytes of the layout option
    WCHAR deviceName[32];            // 164
    WCHAR tempFolder[MAX_PATH];      // 228
    WCHAR spoolPath[MAX_PATH];       // 748: the current page spool file
    WCHAR jobInfoPath[MAX_PATH];     // 1268
    LONG pageWidth;                  // 1788
    LONG pageHeight;                 // 1792
    RECT previewRect;                // 1796
    DWORD chartPercent;              // 1812
    DWORD chartColumns;              // 1816
    DWORD chartRows;                 // 1820
    JobInfo info;                    // 1824: current
    JobInfo backup;                  // 20836: taken at the job's first page
};

// Layout of the 64-bit build, as the job-state escape hands it out.
static_assert(sizeof(void*) != 8 || sizeof(JobState) == 39848);
static_assert(sizeof(void*) != 8 || offsetof(JobState, jobId) == 24);
static_assert(sizeof(void*) != 8 || offsetof(JobState, devmode) == 32);
static_assert(sizeof(void*) != 8 || offsetof(JobState, resize) == 40);
static_assert(sizeof(void*) != 8 || offsetof(JobState, templates) == 56);
static_assert(sizeof(void*) != 8 || offsetof(JobState, layoutRecord) == 104);
static_assert(sizeof(void*) != 8 || offsetof(JobState, deviceName) == 164);
static_assert(sizeof(void*) != 8 || offsetof(JobState, tempFolder) == 228);
static_assert(sizeof(void*) != 8 || offsetof(JobState, spoolPath) == 748);
static_assert(sizeof(void*) != 8 || offsetof(JobState, jobInfoPath) == 1268);
static_assert(sizeof(void*) != 8 || offsetof(JobState, pageWidth) == 1788);
static_assert(sizeof(void*) != 8 || offsetof(JobState, previewRect) == 1796);
static_assert(sizeof(void*) != 8 || offsetof(JobState, chartPercent) == 1812);
static_assert(sizeof(void*) != 8 || offsetof(JobState, info) == 1824);
static_assert(sizeof(void*) != 8 || offsetof(JobState, backup) == 20836);

#pragma pack(push, 2)
struct PageSpoolTrailer {
    DriverDevMode devmode;  // the page's device mode
    RECT content;           // union of the inked extents, page pixels; the whole page when blank
};
#pragma pack(pop)
static_assert(sizeof(PageSpoolTrailer) == 1988);

inline constexpr size_t PAGE_SPOOL_HEADER_SIZE = 54;
// Largest page number a spool file name (four hexadecimal digits) and a kept record carry.
inline constexpr DWORD PAGE_SPOOL_MAX_NUMBER = 0xFFFF;

// What the job side takes from the device: the printer and job, the merged device mode, the
// paper, the description and the job flags (JOBF_FAILED is set through `jobFlags`).
struct JobDevice {
    HANDLE printer = nullptr;
    DWORD jobId = 0;
    DWORD pageNumber = 0;  // 1 at the job's first page
    DriverDevMode* devmode = nullptr;
    const PaperOption* paper = nullptr;
    const PrinterDescription* description = nullptr;
    const PageGeometry* geometry = nullptr;
    DWORD* jobFlags = nullptr;
};
// The view of a device block; the geometry is the job side's own record.
JobDevice JobDeviceOf(graphics::GraphicsPdev* device, const PageGeometry* geometry);

// Zeroes the state, fills in printer, job, device name, folders and paths, and binds the
// helper libraries the job needs. FALSE (and JOBF_FAILED) when a needed library is missing.
BOOL InitJobState(JobState* state, const JobDevice& device);
// Starts the spool file of the next page (pageSize in pixels) and carries the accumulation
// record. Always TRUE; a file that cannot be created shows later as a missing page.
BOOL BeginPageSpool(JobState* state, const JobDevice& device, SIZE pageSize);
// Appends a 24-bit band (display rows, B,G,R) bottom row first. FALSE when the band is not
// 24-bit or the file cannot be written.
BOOL WritePageBand(const JobState* state, const graphics::ImageBuffer* band);
// Writes the trailer right after the pixels that the file's header announces. FALSE when the
// file's header does not describe a 24-bit page that the file holds.
BOOL WritePageTrailer(const JobState* state, const PageSpoolTrailer* trailer);
BOOL FinishJobInfo(JobState* state, const JobDevice& device, BOOL deletePages);
BOOL EndJobState(JobState* state, const JobDevice& device);
// Folder + "\" when missing + unique4 + number in four upper-case hex digits + ".tmp".
// FALSE when the result does not fit MAX_PATH characters.
BOOL PageSpoolPath(const JobState* state, DWORD number, LPWSTR out);
// The waiting pages of a record (those not placed whole) whose spool files in `tempFolder` are
// not whole, left so by a kill or a full disk, are dropped: their files go, the whole pages
// after them take their numbers and pages_spooled counts the whole ones. Returns how many were
// dropped; `dropped` gets their places among the waiting pages (1 for the first), as many as
// `capacity` holds.
DWORD DropBrokenWaitingPages(JobInfo* info, LPCWSTR tempFolder, DWORD* dropped, DWORD capacity);

// Reads a page spool file back: 24-bit, uncompressed, bottom-up, an image size equal to its
// rows, and a file that holds them (with or without its trailer). Anything else is refused.
BOOL ReadPageSpoolFile(graphics::ImageBuffer* image, LPCWSTR path);

// A page spool file's pixels seen in place through a copy-on-write view of the file, checked
// as ReadPageSpoolFile checks them: `image` describes them (24-bit, bottom-up). Writes into
// them (the command library makes the negative in the band it is handed) reach only this
// view, never the file. Unmapped by UnmapPageSpoolFile, which a failed map leaves harmless.
struct MappedPageSpool {
    graphics::ImageBuffer image{};
    void* view = nullptr;
};
BOOL MapPageSpoolFile(MappedPageSpool* page, LPCWSTR path);
void UnmapPageSpoolFile(MappedPageSpool* page);
// Reads the trailer of a finished page spool file (exactly pixels + trailer long).
BOOL ReadPageSpoolTrailer(LPCWSTR path, PageSpoolTrailer* trailer);

// A job-information record read back from disk that the job side can carry on: counters that
// name at most PAGE_SPOOL_MAX_NUMBER pages, no more placed than spooled, and grid and tile
// counts within the 64 slots.
bool IsUsableJobInfo(const JobInfo& info);

// Sheet plan of a split-screen accumulation: grid, cell and tile sizes, the order table and
// the tile origins. `margins` are the paper's margins when use_margins is 1, else zero.
void PlanSplitSheet(JobInfo* info, const DriverDevMode* devmode, LONG sheetWidth, LONG sheetHeight,
                    const RECT& margins);

}  // namespace graphics_job
