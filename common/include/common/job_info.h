// The job-information record and its file beside the driver (driver stem + "JI.TMP"). The
// file exists only while pages of a split-screen accumulation wait for their sheet; all
// printers that use the same installed driver share it.
#pragma once

#include <cstddef>

#include "common/devmode.h"
#include "windows.h"

#define JS_PAGE_WRITTEN 0x1u
#define JS_END_OF_DOC 0x2u
#define JS_LAYOUT_JOB 0x4u
#define JS_LAYOUT_PAGE 0x8u
#define JS_SPLIT 0x10u
#define JS_ACCUMULATE 0x20u
#define JS_INFO_TAKEN 0x40u

#define JOBINFO_SIZE 19012
#define JOBINFO_MAX_TILES 64

#pragma pack(push, 2)
struct JobInfo {
    DriverDevMode devmode;          // 0: device mode of the accumulation's first page
    BYTE paper[96];                 // 1972: copy of that page's paper record
    DWORD state;                    // 2068: JS_*
    DWORD pages_spooled;            // 2072
    DWORD pages_placed;             // 2076
    DWORD sheets_sent;              // 2080
    LONG sheet_width;               // 2084
    LONG sheet_height;              // 2088
    LONG tile_width;                // 2092
    LONG tile_height;               // 2096
    DWORD landscape;                // 2100
    DWORD tiles_per_sheet;          // 2104
    LONG tile_origin[JOBINFO_MAX_TILES][2];                // 2108: (x, y) per slot
    LONG tile_order[JOBINFO_MAX_TILES][JOBINFO_MAX_TILES];  // 2620: [column][row]
    DWORD columns;                  // 19004
    DWORD rows;                     // 19008
};
#pragma pack(pop)

static_assert(sizeof(JobInfo) == JOBINFO_SIZE);
static_assert(offsetof(JobInfo, paper) == 1972);
static_assert(offsetof(JobInfo, state) == 2068);
static_assert(offsetof(JobInfo, pages_spooled) == 2072);
static_assert(offsetof(JobInfo, pages_placed) == 2076);
static_assert(offsetof(JobInfo, sheets_sent) == 2080);
static_assert(offsetof(JobInfo, sheet_width) == 2084);
static_assert(offsetof(JobInfo, tile_width) == 2092);
static_assert(offsetof(JobInfo, landscape) == 2100);
static_assert(offsetof(JobInfo, tiles_per_sheet) == 2104);
static_assert(offsetof(JobInfo, tile_origin) == 2108);
static_assert(offsetof(JobInfo, tile_order) == 2620);
static_assert(offsetof(JobInfo, columns) == 19004);
static_assert(offsetof(JobInfo, rows) == 19008);

// Driver stem + "JI.TMP" into a buffer of MAX_PATH characters.
BOOL JobInfoPath(HANDLE printer, LPWSTR out);
// TRUE exactly when JOBINFO_SIZE bytes were read from the start of the file (the path,
// or without one the printer's job-information file).
BOOL ReadJobInfo(JobInfo* buffer, LPCWSTR path, HANDLE printer);
// Writes the record as the file, or deletes the file when no record is given. A delete
// succeeds when the file is gone afterwards (also when there was none).
BOOL WriteJobInfo(const JobInfo* record, LPCWSTR path, HANDLE printer);
// While pages wait (pages_spooled != pages_placed): the split-screen fields of the stored
// device mode replace the given one's. TRUE when it changed the device mode.
BOOL RestoreSplitState(const JobInfo* info, DriverDevMode* devmode);
