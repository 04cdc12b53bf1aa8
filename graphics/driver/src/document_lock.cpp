// One document at a time per model on the machine. Every job of the model spools its pages
// under the same names in the temporary folder (model tag + page number), so two jobs that
// render at once would write, read and delete each other's files. A document takes the
// model's named mutex when it starts and gives it back when it ends, the way a print
// processor plays jobs back one after another: a second job simply waits for the first.
#include <string>

#include "driver.h"

namespace graphics_driver {

namespace {

// Shared by every printer of the model on the machine: named after the model tag that the
// page spool names carry.
std::u16string DocumentLockName(const DriverDevMode& devmode) {
    std::u16string name = u"Global\\RT-PageSpool-";
    for (int i = 0; i < 4 && devmode.priv.unique4[i] != 0; ++i) {
        name.push_back(char16_t(static_cast<unsigned char>(devmode.priv.unique4[i])));
    }
    return name;
}

}  // namespace

BOOL TakeDocumentLock(DriverPdev* device) {
    if (device->documentLock != nullptr) return TRUE;
    const std::u16string name = DocumentLockName(device->base.devmode);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return FALSE;
    // A job whose process died while it held the lock leaves it abandoned: its files are
    // no longer in use, and this job goes ahead.
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD error = GetLastError();
        CloseHandle(mutex);
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    device->documentLock = mutex;
    return TRUE;
}

void ReleaseDocumentLock(DriverPdev* device) {
    if (device->documentLock == nullptr) return;
    ReleaseMutex(device->documentLock);
    CloseHandle(device->documentLock);
    device->documentLock = nullptr;
}

}  // namespace graphics_driver
