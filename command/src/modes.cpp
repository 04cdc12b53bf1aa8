// The two output modes: the printer job (envelope, page-description commands and grey
// rows) and the bitmap mode (one 24-bit BMP image per page).
#include <cstdint>
#include <cstring>

#include "cmnd_internal.h"
#include "sys.h"

namespace cmnd {

namespace {

BOOL AllocLineBuffer(ExtPDEV* job, BandDescriptor* band) {
    // Sized from the row length that the page's angle gives; every band is checked against it.
    // A row whose buffer would not fit the record's 32-bit size cannot be allocated.
    uint64_t bytes = LineBufferBytes(OutputRowPixels(job, band));
    sys::Free(band->lineBuffer);
    band->lineBuffer = nullptr;
    band->lineBufferSize = 0;
    if (bytes <= 0xFFFFFFFFu && bytes <= SIZE_MAX)
        band->lineBuffer = static_cast<BYTE*>(sys::Alloc(bytes ? static_cast<size_t>(bytes) : 1));
    if (!band->lineBuffer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    band->lineBufferSize = static_cast<DWORD>(bytes);
    return TRUE;
}

void FreeLineBuffer(ExtPDEV* job) {
    sys::Free(job->band.lineBuffer);
    job->band.lineBuffer = nullptr;
    job->band.lineBufferSize = 0;
}

// ---- printer-job mode ----

BOOL JobStartDoc(ExtPDEV* job) {
    job->builder = CreateOptionBuilder();
    if (!job->builder) return FALSE;
    if (!InitOptionBuilder(job->builder)) {
        DropBuilder(job);
        return FALSE;
    }
    job->builderReady = TRUE;
    BOOL headPut = SetDocumentOptions(job);
    BOOL flushed = FlushCommandBuffer(job);
    if (!headPut || !flushed) return FALSE;
    job->status |= EXT_DOC_STARTED;
    return TRUE;
}

BOOL JobEndDoc(ExtPDEV* job) {
    BOOL result = TRUE;
    if (job->status & EXT_DOC_STARTED) {
        result = PutJobTail(job);
        job->status &= ~EXT_DOC_STARTED;
    }
    DropBuilder(job);
    if (job->status & EXT_OUTPUT_FAILED) result = FALSE;
    return result;
}

// A page that cannot start ends the job: the spooler job is cancelled once and nothing more
// is written.
void FailPageStart(ExtPDEV* job) {
    if (job->status & EXT_OUTPUT_FAILED) return;
    sys::CancelJob(job->printer, job->jobId);
    DropBuilder(job);
    job->status &= ~(EXT_JOB_HEAD_DONE | EXT_PAGE_HEAD_DONE);
    job->status |= EXT_OUTPUT_FAILED | EXT_PAGE_FAILED;
}

BOOL JobStartPage(ExtPDEV* job) {
    if (job->status & EXT_OUTPUT_FAILED) return FALSE;
    // Pages only go out inside a started document: never without the job head.
    bool ok = job->builderReady && (job->status & EXT_DOC_STARTED) && SetPageOptions(job);
    if (!ok) {
        FailPageStart(job);
        return FALSE;
    }
    return FlushCommandBuffer(job);
}

BOOL JobEndPage(ExtPDEV* job) {
    BOOL result = PutPageEnd(job);
    job->status &= ~EXT_PAGE_HEAD_DONE;
    FreeLineBuffer(job);
    return result;
}

BOOL JobSendBand(ExtPDEV* job, BandDescriptor* band) {
    if (!band->bits) return FALSE;
    return ConvertBand(job, band);
}

BOOL JobWriteRow(ExtPDEV*, const BYTE*, DWORD) { return TRUE; }

// ---- bitmap mode ----

bool PageImageSize(const ExtPDEV* job, LONG& width, LONG& height, DWORD& rowBytes) {
    width = job->pageSize[0];
    height = job->pageSize[1];
    if (job->landscape) std::swap(width, height);
    if (width < 0 || height < 0) return false;
    uint64_t row = ((static_cast<uint64_t>(width) * 24 + 31) / 8) & ~uint64_t{3};
    if (row * static_cast<uint64_t>(height) + 54 > 0xFFFFFFFFu) return false;
    rowBytes = static_cast<DWORD>(row);
    return true;
}

void PutLE16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void PutLE32(BYTE* p, DWORD v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

BOOL BitmapStartDoc(ExtPDEV*) { return TRUE; }
BOOL BitmapEndDoc(ExtPDEV* job) { return (job->status & EXT_OUTPUT_FAILED) ? FALSE : TRUE; }

BOOL BitmapStartPage(ExtPDEV* job) {
    LONG width = 0, height = 0;
    DWORD rowBytes = 0;
    if (!PageImageSize(job, width, height, rowBytes)) return FALSE;
    BYTE header[54] = {'B', 'M'};
    PutLE32(header + 2, rowBytes * static_cast<DWORD>(height) + 54);
    PutLE32(header + 10, 54);
    PutLE32(header + 14, 40);
    PutLE32(header + 18, static_cast<DWORD>(width));
    PutLE32(header + 22, static_cast<DWORD>(height));
    PutLE16(header + 26, 1);
    PutLE16(header + 28, 24);
    BOOL appended = AppendToCommandBuffer(job, header, sizeof(header));
    BOOL flushed = FlushCommandBuffer(job);
    return appended && flushed;
}

BOOL BitmapEndPage(ExtPDEV* job) {
    BOOL flushed = FlushCommandBuffer(job);
    FreeLineBuffer(job);
    return flushed;
}

BOOL BitmapSendBand(ExtPDEV* job, BandDescriptor* band) { return ConvertBand(job, band); }

BOOL BitmapWriteRow(ExtPDEV* job, const BYTE* row, DWORD pixels) {
    static const BYTE kZeros[4] = {};
    DWORD bytes = pixels * 3;
    if (!AppendToCommandBuffer(job, row, bytes)) return FALSE;
    DWORD pad = bytes % 4 ? 4 - bytes % 4 : 0;
    return pad ? AppendToCommandBuffer(job, kZeros, pad) : TRUE;
}

}  // namespace

const OutputModeTable kPrinterJobMode = {JobStartDoc, JobEndDoc, JobStartPage, JobEndPage,
                                         AllocLineBuffer, JobSendBand, JobWriteRow};
const OutputModeTable kBitmapMode = {BitmapStartDoc, BitmapEndDoc, BitmapStartPage, BitmapEndPage,
                                     AllocLineBuffer, BitmapSendBand, BitmapWriteRow};

}  // namespace cmnd
