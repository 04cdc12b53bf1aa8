// The driver's private view of a device: the device block that the drawing engine works on,
// followed by the records of the running job (command-library binding, page geometry and job
// state). GDI holds a pointer to the block; every entry point checks both ends of it.
#pragma once

#include <string>

#include "command/cmnd.h"
#include "common/description.h"
#include "common/devmode.h"
#include "graphics/pdev.h"
#include "graphics_job/job_state.h"
#include "graphics_job/page_geometry.h"
#include "windows.h"

namespace graphics_driver {

// The loaded command library, its seven entries, the job handle it gave out and the command
// buffer it writes into. All zero when nothing is bound.
struct CommandLibraryBinding {
    HMODULE module = nullptr;
    PFN_CmndEnableExtPDEV enableExtPdev = nullptr;
    PFN_CmndDisableExtPDEV disableExtPdev = nullptr;
    PFN_CmndStartDoc startDoc = nullptr;
    PFN_CmndEndDoc endDoc = nullptr;
    PFN_CmndStartPage startPage = nullptr;
    PFN_CmndEndPage endPage = nullptr;
    PFN_CmndSendBand sendBand = nullptr;
    HANDLE extPdev = nullptr;
    BYTE* commandBuffer = nullptr;
};

struct DriverPdev {
    graphics::GraphicsPdev base;  // first: GDI's dhpdev points here
    CommandLibraryBinding binding;
    graphics_job::PageGeometry geometry;
    graphics_job::JobState jobState;
    HANDLE documentLock = nullptr;  // the model's document mutex while a document is open
    bool pageRefused = false;       // a page of the open document was refused
    DWORD spoolWriteError = 0;      // why the page's spool file could not be written, 0 when it was
    DWORD signature = graphics::PDEV_SIGNATURE;
};

// The device behind a dhpdev or a surface, or null when the block is missing or damaged.
DriverPdev* DeviceOf(void* dhpdev);
DriverPdev* DeviceOfSurface(SURFOBJ* surface);

// The job side's view of the device.
graphics_job::JobDevice JobDeviceOf(DriverPdev* device);
// Computes the page geometry when it was cleared and hands the drawing engine its copy.
BOOL EnsureGeometry(DriverPdev* device);

// Chart mode: adjust_chart 1 and graybalance_type 1.
bool IsChartMode(const DriverDevMode& devmode);
// A preview round trip waits for the job's pages: print_adjust 1, or a chart with preview.
bool IsPreviewPending(const DriverDevMode& devmode);

// Command-library binding: the stem path + "CMND.DLL", its seven exports and the buffer.
BOOL BindCommandLibrary(CommandLibraryBinding* binding, HANDLE printer);
BOOL UnbindCommandLibrary(CommandLibraryBinding* binding);
BOOL CmdLibEnableExtPDEV(CommandLibraryBinding* binding, DriverDevMode* devmode, HANDLE printer);
DWORD CmdLibDisableExtPDEV(CommandLibraryBinding* binding);
DWORD CmdLibStartDoc(CommandLibraryBinding* binding, DriverDevMode* devmode, const char* documentName, DWORD jobId);
DWORD CmdLibStartPage(CommandLibraryBinding* binding, DriverDevMode* devmode, const LONG size[2],
                      const CmndPageBoxes* boxes, BOOL landscape, WORD angle, const BYTE* lamiData,
                      DWORD lamiLength);
DWORD CmdLibSendBand(CommandLibraryBinding* binding, const BYTE* bits, const CmndBandInfo* info);
DWORD CmdLibEndPage(CommandLibraryBinding* binding);
DWORD CmdLibEndDoc(CommandLibraryBinding* binding);
// A command-library result counts as success when its low 16 bits are non-zero.
inline bool CmdLibSucceeded(DWORD result) { return (result & 0xFFFF) != 0; }
// Ends the job's use of the command library: end the document, release the job handle and
// unload, always in that order. Harmless when nothing is bound.
void ReleaseCommandLibrary(CommandLibraryBinding* binding);

// Page output: one page spool file as one sheet. FALSE means the job failed (JOBF_FAILED).
BOOL OutputPage(DriverPdev* device);

// The end of every page output: the thumbnail when asked for, the page spool file of a
// one-tile sheet deleted, JS_PAGE_WRITTEN cleared.
void FinishPageOutput(DriverPdev* device);
// Several pictures on one sheet (layout papers, split screen, margins sheets). FALSE means
// the job failed (JOBF_FAILED).
BOOL ComposeSheet(DriverPdev* device);

// Lamination data of a sheet from the template library; empty when there is none.
struct Lamination {
    BYTE* data = nullptr;
    DWORD length = 0;
    Lamination() = default;
    Lamination(const Lamination&) = delete;
    Lamination& operator=(const Lamination&) = delete;
    ~Lamination() {
        if (data) GlobalFree(data);
    }
};
// With laminate 5 and the template library bound: the data for the paper's template in
// template_folder, for a sheet of `sheet` made of tiles of `tile` with the given cut counts.
void BuildLamination(DriverPdev* device, const DriverDevMode& devmode, const RECT& tile, const RECT& sheet,
                     INT cutAct, INT cutDiv, Lamination* out);

// Ends a failed job: job files, command library and the document lock released.
void FailJob(DriverPdev* device);

// The preview round trip at the end of a document: the preview program beside the driver is
// started with the spooled page and waited for; its answer goes to SetPreviewRect. TRUE when
// a rectangle was handed over.
BOOL RunPreview(DriverPdev* device, SURFOBJ* pso);
// The preview escape: stores the chosen rectangle (clipped to the page) and prints the
// waiting page with it. 1 when the page output succeeded, also when no page waited; 0
// outside a running job or for a rectangle with nothing of the page in it. A sheet that
// could not be sent cancels the spooler job and fails the job.
BOOL SetPreviewRect(DriverPdev* device, PVOID pvIn, ULONG cjIn);
// The preview program's arguments: /F "spool file" /P "device name" /J job id.
std::u16string PreviewArguments(LPCWSTR spoolPath, LPCWSTR deviceName, DWORD jobId);

// The model's document mutex: taken at a document's start (waiting while another job of the
// model renders on this machine) and released at its end, its failure, or the device's end.
BOOL TakeDocumentLock(DriverPdev* device);
void ReleaseDocumentLock(DriverPdev* device);

// ORs status event bits into the printer's status block; 1 whatever became of it.
DWORD SignalStatusMonitor(HANDLE printer, DWORD bits);

// Erases the band surface to the device's white before anything is drawn on it: the erase is
// made by the first drawing on the band (which skips it when it covers the whole band
// opaquely), or before the band is spooled when nothing drew on it.
void EraseBand(DriverPdev* device, SURFOBJ* band);

}  // namespace graphics_driver

// The driver functions that GDI reaches through the function table.
namespace graphics_driver {
DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR logAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR deviceName, HANDLE hDriver);
VOID DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
VOID DrvDisablePDEV(DHPDEV dhpdev);
BOOL DrvResetPDEV(DHPDEV oldDevice, DHPDEV newDevice);
HSURF DrvEnableSurface(DHPDEV dhpdev);
VOID DrvDisableSurface(DHPDEV dhpdev);
BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR documentName, DWORD jobId);
BOOL DrvStartPage(SURFOBJ* pso);
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
}  // namespace graphics_driver
