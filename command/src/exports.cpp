// The seven exported functions: they keep the job record up to date and call the output
// mode's operations in a fixed order.
#include <cstring>

#include "cmnd_internal.h"
#include "sys.h"

namespace {

HMODULE g_module = nullptr;

cmnd::ExtPDEV* Job(HANDLE handle) { return static_cast<cmnd::ExtPDEV*>(handle); }

DWORD Low16(BOOL result) { return (static_cast<DWORD>(result) & 0xFFFF) ? 1 : 0; }

}  // namespace

WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

WIN_EXPORT HANDLE WINAPI CmndEnableExtPDEV(DEVMODEW* devMode, HANDLE printer, BYTE* commandBuffer) {
    using namespace cmnd;
    if (!devMode || !commandBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* job = static_cast<ExtPDEV*>(sys::Alloc(sizeof(ExtPDEV)));
    if (!job) return nullptr;
    job->module = g_module;
    job->printer = printer;
    job->commandBuffer = commandBuffer;
    job->appendPos = commandBuffer;
    job->bufferUsed = 0;
    job->bufferCapacity = COMMAND_BUFFER_SIZE;
    job->pageCount = 0;
    CopyJobDevMode(job, devMode);
    job->mode = (job->View().Flags() & kFlagBitmapOutput) ? kBitmapMode : kPrinterJobMode;
    return job;
}

WIN_EXPORT DWORD WINAPI CmndDisableExtPDEV(HANDLE handle) {
    using namespace cmnd;
    ExtPDEV* job = Job(handle);
    if (!job) return 0;
    // Whatever the job still owns goes with it, also when the caller skipped the ends.
    DropBuilder(job);
    sys::Free(job->band.lineBuffer);
    sys::Free(job->documentName);
    sys::Free(job);
    return 1;
}

WIN_EXPORT DWORD WINAPI CmndStartDoc(HANDLE handle, void*, const char* documentName, DWORD jobId) {
    using namespace cmnd;
    ExtPDEV* job = Job(handle);
    if (!job) return 0;
    job->jobId = jobId;
    const char* name = documentName ? documentName : "TestPrint";
    size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(sys::Alloc(length + 1));
    if (!copy) return 0;
    std::memcpy(copy, name, length + 1);
    sys::Free(job->documentName);
    job->documentName = copy;
    return 1;
}

WIN_EXPORT DWORD WINAPI CmndStartPage(HANDLE handle, DEVMODEW* devMode, const LONG size[2], const CmndPageBoxes* boxes,
                                      BOOL landscape, WORD angle, const BYTE* lamiData, DWORD lamiLength) {
    using namespace cmnd;
    ExtPDEV* job = Job(handle);
    if (!job || !size) return 0;
    CopyJobDevMode(job, devMode);
    ++job->pageCount;
    job->pageSize[0] = size[0];
    job->pageSize[1] = size[1];
    if (boxes)
        std::memcpy(&job->pageBoxes, boxes, sizeof(CmndPageBoxes));
    else
        std::memset(&job->pageBoxes, 0, sizeof(CmndPageBoxes));
    job->landscape = landscape;
    job->angle = angle;
    job->lamiLength = lamiLength;
    job->lamiData = lamiData;
    if (job->pageCount == 1) job->mode.startDoc(job);
    DWORD started = Low16(job->mode.startPage(job));
    job->pageStarted = started ? TRUE : FALSE;
    return started;
}

WIN_EXPORT DWORD WINAPI CmndSendBand(HANDLE handle, const BYTE* bits, const CmndBandInfo* info) {
    using namespace cmnd;
    ExtPDEV* job = Job(handle);
    if (!job || !info) return 0;
    BandDescriptor& band = job->band;
    band.bits = bits;
    band.stride = info->stride;
    band.width = info->width;
    band.height = info->height;
    band.bandRect = info->band;
    band.contentRect = info->content;
    band.bandFlags = info->flags;
    band.bitsPerPixel = job->View().Public().dmBitsPerPel;
    // Bands belong to a page that started: after a failed page start nothing is converted.
    if (!job->pageStarted) return 0;
    // No output row may be longer than the rows that the page announced.
    if (OutputRowPixels(job, &band) > PageRowPixels(job)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ++band.bandCount;
    if (band.bandCount == 1 && !Low16(job->mode.allocLineBuffer(job, &band))) return 0;
    return Low16(job->mode.sendBand(job, &band));
}

WIN_EXPORT DWORD WINAPI CmndEndPage(HANDLE handle) {
    cmnd::ExtPDEV* job = Job(handle);
    if (!job) return 0;
    BOOL result = job->mode.endPage(job);
    job->band.bandCount = 0;
    job->pageStarted = FALSE;
    return Low16(result);
}

WIN_EXPORT DWORD WINAPI CmndEndDoc(HANDLE handle) {
    using namespace cmnd;
    ExtPDEV* job = Job(handle);
    if (!job) return 0;
    BOOL result = job->mode.endDoc(job);
    sys::Free(job->documentName);
    job->documentName = nullptr;
    return Low16(result);
}
