// Buffered output to the spooler through the caller's command buffer.
#include <cstring>

#include "cmnd_internal.h"
#include "sys.h"

namespace cmnd {

namespace {

constexpr DWORD kLargeAppend = 0x84000;  // appends of this size or more bypass gathering

void Empty(ExtPDEV* job) {
    job->bufferUsed = 0;
    job->appendPos = job->commandBuffer;
}

// One WritePrinter call; a failed or short write marks the job's output failed.
bool Write(ExtPDEV* job, const BYTE* data, DWORD length) {
    DWORD written = 0;
    BOOL ok = sys::WriteToPrinter(job->printer, data, length, &written);
    if (!ok || written != length) {
        job->status |= EXT_OUTPUT_FAILED;
        return false;
    }
    return true;
}

}  // namespace

BOOL FlushCommandBuffer(ExtPDEV* job) {
    if (job->status & EXT_OUTPUT_FAILED) {
        Empty(job);
        return FALSE;
    }
    if (job->bufferUsed == 0) return TRUE;
    bool ok = Write(job, job->commandBuffer, job->bufferUsed);
    Empty(job);
    return ok ? TRUE : FALSE;
}

BOOL AppendToCommandBuffer(ExtPDEV* job, const void* data, DWORD length) {
    if (job->status & EXT_OUTPUT_FAILED) {
        Empty(job);
        return FALSE;
    }
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (length <= job->bufferCapacity - job->bufferUsed) {
        if (length) std::memcpy(job->appendPos, bytes, length);
        job->appendPos += length;
        job->bufferUsed += length;
        return TRUE;
    }
    if (job->bufferUsed) {
        bool ok = Write(job, job->commandBuffer, job->bufferUsed);
        Empty(job);
        if (!ok) return FALSE;
    }
    while (length >= kLargeAppend) {
        DWORD piece = length < job->bufferCapacity ? length : job->bufferCapacity;
        std::memcpy(job->commandBuffer, bytes, piece);
        bool ok = Write(job, job->commandBuffer, piece);
        Empty(job);
        if (!ok) return FALSE;
        bytes += piece;
        length -= piece;
    }
    if (length) std::memcpy(job->appendPos, bytes, length);
    job->appendPos += length;
    job->bufferUsed += length;
    return TRUE;
}

BOOL PutBlock(ExtPDEV* job, const void* data, DWORD length) {
    if (!job->builderReady) return TRUE;
    if (length > job->bufferCapacity) return FALSE;
    std::memcpy(job->commandBuffer, data, length);
    job->bufferUsed = length;
    job->appendPos = job->commandBuffer + length;
    return TRUE;
}

BOOL WriteRowToSpooler(ExtPDEV* job, const BYTE* row, DWORD length) {
    // Rows never go out behind a failed write nor without the page head they belong to.
    if ((job->status & EXT_OUTPUT_FAILED) || !job->builderReady) return FALSE;
    if (!PutBlock(job, row, length)) return FALSE;
    return FlushCommandBuffer(job);
}

}  // namespace cmnd
