// The command library's interface: the seven exports, the records that cross the library
// boundary, and the pointer types through which the graphics library binds the exports.
// The records have no pointers inside and are laid out alike in the 32-bit and 64-bit builds.
#pragma once

#include <cstddef>

#include "windows.h"

// Size of the caller's command buffer (the library takes its capacity as this constant).
#define COMMAND_BUFFER_SIZE 0x20FFFFu

// The boxes of one sheet, passed to CmndStartPage and copied whole.
struct CmndPageBoxes {
    LONG count;             // valid entries in bounding (0..64)
    RECT bounding[64];      // each placed picture, sheet pixels
    RECT boundingUnion;     // not read by the library
    RECT drawing;           // drawing area, sheet pixels
};
static_assert(sizeof(CmndPageBoxes) == 1060);
static_assert(offsetof(CmndPageBoxes, bounding) == 4);
static_assert(offsetof(CmndPageBoxes, boundingUnion) == 1028);
static_assert(offsetof(CmndPageBoxes, drawing) == 1044);

// Band flags of CmndBandInfo.
#define CMND_BAND_BGR 0x1u        // pixels in B,G,R byte order (else R,G,B)
#define CMND_BAND_BOTTOM_UP 0x2u  // rows stored bottom-up
#define CMND_BAND_SHEET 0x4u      // a composed sheet (not read)

// One band of pixels, passed to CmndSendBand.
struct CmndBandInfo {
    DWORD reserved;   // not read
    LONG stride;      // bytes from one row of the pixels to the next
    LONG width;       // pixels per row
    LONG height;      // rows
    RECT band;        // the band within the sheet
    RECT content;     // the picture part within the sheet
    DWORD flags;      // CMND_BAND_*
};
static_assert(sizeof(CmndBandInfo) == 52);
static_assert(offsetof(CmndBandInfo, stride) == 4);
static_assert(offsetof(CmndBandInfo, band) == 16);
static_assert(offsetof(CmndBandInfo, content) == 32);
static_assert(offsetof(CmndBandInfo, flags) == 48);

// Each export returns a 32-bit value whose low 16 bits are 1 on success and 0 on failure;
// CmndEnableExtPDEV returns the job handle or null.
WIN_EXPORT HANDLE WINAPI CmndEnableExtPDEV(DEVMODEW* devMode, HANDLE printer, BYTE* commandBuffer);
WIN_EXPORT DWORD WINAPI CmndDisableExtPDEV(HANDLE handle);
WIN_EXPORT DWORD WINAPI CmndStartDoc(HANDLE handle, void* reserved, const char* documentName, DWORD jobId);
WIN_EXPORT DWORD WINAPI CmndEndDoc(HANDLE handle);
WIN_EXPORT DWORD WINAPI CmndStartPage(HANDLE handle, DEVMODEW* devMode, const LONG size[2],
                                      const CmndPageBoxes* boxes, BOOL landscape, WORD angle,
                                      const BYTE* lamiData, DWORD lamiLength);
WIN_EXPORT DWORD WINAPI CmndEndPage(HANDLE handle);
WIN_EXPORT DWORD WINAPI CmndSendBand(HANDLE handle, const BYTE* bits, const CmndBandInfo* info);

// The exports as the graphics library binds them by name.
using PFN_CmndEnableExtPDEV = HANDLE(WINAPI*)(DEVMODEW*, HANDLE, BYTE*);
using PFN_CmndDisableExtPDEV = DWORD(WINAPI*)(HANDLE);
using PFN_CmndStartDoc = DWORD(WINAPI*)(HANDLE, void*, const char*, DWORD);
using PFN_CmndEndDoc = DWORD(WINAPI*)(HANDLE);
using PFN_CmndStartPage = DWORD(WINAPI*)(HANDLE, DEVMODEW*, const LONG*, const CmndPageBoxes*, BOOL,
                                         WORD, const BYTE*, DWORD);
using PFN_CmndEndPage = DWORD(WINAPI*)(HANDLE);
using PFN_CmndSendBand = DWORD(WINAPI*)(HANDLE, const BYTE*, const CmndBandInfo*);
