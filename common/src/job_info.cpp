#include "common/job_info.h"

#include <vector>

#include "common/printer_access.h"
#include "file_io.h"

namespace {

// The given path, or the printer's job-information file.
bool ResolvePath(LPCWSTR path, HANDLE printer, WCHAR (&buffer)[MAX_PATH], LPCWSTR& resolved) {
    if (path) {
        resolved = path;
        return true;
    }
    if (!JobInfoPath(printer, buffer)) return false;
    resolved = buffer;
    return true;
}

}  // namespace

BOOL JobInfoPath(HANDLE printer, LPWSTR out) {
    if (!printer) return FALSE;
    return PathFromDriverStem(printer, nullptr, out, MAX_PATH, SUFFIX_JOB_INFO);
}

BOOL ReadJobInfo(JobInfo* buffer, LPCWSTR path, HANDLE printer) {
    WCHAR formed[MAX_PATH];
    LPCWSTR resolved = nullptr;
    if (!buffer || !ResolvePath(path, printer, formed, resolved)) return FALSE;
    std::vector<BYTE> bytes;
    uint64_t size = 0;
    // No sharing: a reader that meets the writer at work sees no pending accumulation.
    if (!common_io::ReadFilePrefix(resolved, JOBINFO_SIZE, bytes, size, 0)) return FALSE;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return bytes.size() == JOBINFO_SIZE;
}

BOOL WriteJobInfo(const JobInfo* record, LPCWSTR path, HANDLE printer) {
    WCHAR formed[MAX_PATH];
    LPCWSTR resolved = nullptr;
    if (!ResolvePath(path, printer, formed, resolved)) return FALSE;

    // The file beside the driver is written with the spooler's rights.
    HANDLE token = RevertToPrinterSelf();
    BOOL ok;
    if (record) {
        // Replaced whole: a reader never meets a record cut short by a kill or a full disk.
        ok = common_io::ReplaceWholeFile(resolved, record, JOBINFO_SIZE);
    } else {
        // A record that a kill left beside the file, unrenamed, goes with it.
        WCHAR beside[MAX_PATH];
        if (common_io::BesideName(resolved, beside) && GetFileAttributesW(beside) != INVALID_FILE_ATTRIBUTES)
            DeleteFileW(beside);
        // Success means the file is gone: deleted now, or there was none.
        ok = DeleteFileW(resolved) ||
             (GetFileAttributesW(resolved) == INVALID_FILE_ATTRIBUTES &&
              (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND));
    }
    if (token) ImpersonatePrinterClient(token);
    return ok;
}

BOOL RestoreSplitState(const JobInfo* info, DriverDevMode* devmode) {
    if (!info || !devmode || info->pages_spooled == info->pages_placed) return FALSE;
    const DevModePrivate& stored = info->devmode.priv;
    DevModePrivate& p = devmode->priv;
    p.main_splitscreen = stored.main_splitscreen;
    p.split_gap = stored.split_gap;
    p.main_screenorder = stored.main_screenorder;
    p.main_interpolation = stored.main_interpolation;
    p.use_margins = stored.use_margins;
    return TRUE;
}
