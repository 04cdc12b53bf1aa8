/*
 * Connects the driver to a status monitor through a named shared-memory block and a named mutex,
 * one pair for each printer. The names come from the driver file's stem and the port name.
 * BlockAccess opens the mutex, takes it and maps the block, and it releases everything on
 * destruction, so early returns clean up. Changes are made while the mutex is held. A handshake
 * sets a request bit under the lock, then polls the flags with the lock released until the peer
 * sets the done bit or stays idle for too long.
 */
#include "common/status_link.h"

#include <functional>
#include <string>

#include "common/printer_access.h"
#include "platform/text.h"

namespace {

// The block of one printer, opened for one change or handshake.
class BlockAccess {
public:
    // Close releases the lock before unmapping the block and closing the handles, so a BlockAccess
    // dropped on any return path leaves the mutex free.
    ~BlockAccess() { Close(); }

    // Opens the mutex (`attempts` tries, `retryMs` apart) and takes it.
    bool OpenAndLock(LPCWSTR mutexName, int attempts, DWORD retryMs) {
        // It retries only while the open fails, and it sleeps only between attempts. With attempts
        // 0 nothing is opened and the call fails.
        for (int i = 0; i < attempts && !mutex_; ++i) {
            if (i > 0) Sleep(retryMs);
            mutex_ = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        }
        if (!mutex_) return false;
        if (WaitForSingleObject(mutex_, INFINITE) != WAIT_OBJECT_0) {
            // An abandoned mutex is ours now: hand it back before giving up.
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
            mutex_ = nullptr;
            return false;
        }
        // locked_ keeps Unlock from releasing a mutex this object does not hold, for example after
        // a failed Map.
        locked_ = true;
        return true;
    }

    bool Map(LPCWSTR memoryName) {
        mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, memoryName);
        if (!mapping_) return false;
        // Only STATUS_BLOCK_SIZE bytes are mapped.
        block_ = static_cast<StatusMonitorBlock*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE));
        return block_ != nullptr;
    }

    void Unlock() {
        if (locked_) ReleaseMutex(mutex_);
        locked_ = false;
    }

    // Lock takes the already opened mutex again after Unlock, which is used to clean up after a
    // poll.
    bool Lock() {
        if (!mutex_) return false;
        if (WaitForSingleObject(mutex_, INFINITE) != WAIT_OBJECT_0) {
            ReleaseMutex(mutex_);
            return false;
        }
        locked_ = true;
        return true;
    }

    void Close() {
        Unlock();
        if (block_) UnmapViewOfFile(block_);
        if (mapping_) CloseHandle(mapping_);
        if (mutex_) CloseHandle(mutex_);
        block_ = nullptr;
        mapping_ = mutex_ = nullptr;
    }

    HANDLE mutex() const { return mutex_; }
    StatusMonitorBlock* block() const { return block_; }

private:
    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    StatusMonitorBlock* block_ = nullptr;
    bool locked_ = false;
};

// The load and the store are two separate steps, so the callers here make the change with the
// block's mutex held. For example, flags 0110 with set 0001 and clear 0100 give 0011.
void SetFlags(StatusMonitorBlock* block, DWORD set, DWORD clear) {
    DWORD flags = ReadStatusFlags(block);
    __atomic_store_n(&block->flags, (flags & ~clear) | set, __ATOMIC_SEQ_CST);
}

bool CopyOut(const std::u16string& text, LPWSTR out, size_t capacity) {
    // The text must leave room for its terminator, so text of exactly capacity characters is
    // refused.
    if (text.size() >= capacity) return false;
    text.copy(out, text.size());
    out[text.size()] = 0;
    return true;
}

BOOL WithBlock(HANDLE printer, const std::function<void(StatusMonitorBlock*)>& change) {
    WCHAR mutexName[STATUS_NAME_CHARS] = {};
    WCHAR memoryName[STATUS_NAME_CHARS] = {};
    // No printer name is asked for here. An empty mutex name counts as failure.
    if (!GetStatusMonitorNames(printer, mutexName, memoryName, nullptr) || !mutexName[0]) return FALSE;
    BlockAccess access;
    if (!access.OpenAndLock(mutexName, EVENT_WRITER_ATTEMPTS, EVENT_WRITER_RETRY_MS)) return FALSE;
    if (!access.Map(memoryName)) return FALSE;
    // change runs with the mutex held and the block mapped, and the destructor of access then
    // unlocks and unmaps.
    change(access.block());
    return TRUE;
}

}  // namespace

// The load is sequentially consistent, so each poll sees the flags that the peer has stored.
DWORD ReadStatusFlags(const StatusMonitorBlock* block) { return __atomic_load_n(&block->flags, __ATOMIC_SEQ_CST); }

BOOL FormStatusMonitorNames(LPCWSTR modelCode, LPCWSTR portName, LPWSTR mutexName, LPWSTR memoryName) {
    if (!mutexName || !memoryName) return FALSE;
    std::u16string key = std::u16string(platform::WideView(modelCode)) + std::u16string(platform::WideView(portName));
    std::u16string mutex = STATUS_MUTEX_PREFIX + key;
    std::u16string memory = STATUS_MEMORY_PREFIX + key;
    // Both names are checked before either is copied, so a name that is too long leaves both
    // outputs untouched.
    if (mutex.size() >= STATUS_NAME_CHARS || memory.size() >= STATUS_NAME_CHARS) return FALSE;
    CopyOut(mutex, mutexName, STATUS_NAME_CHARS);
    CopyOut(memory, memoryName, STATUS_NAME_CHARS);
    return TRUE;
}

BOOL GetStatusMonitorNames(HANDLE printer, LPWSTR mutexName, LPWSTR memoryName, LPWSTR printerName) {
    if (!printer) return FALSE;
    auto* driver = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverBuffer(printer, 2));
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
    BOOL ok = FALSE;
    if (driver && info && driver->pDriverPath) {
        std::u16string path(platform::WideView(driver->pDriverPath));
        size_t slash = path.rfind(u'\\');
        // A driver path without a backslash gives no names.
        if (slash != std::u16string::npos) {
            std::u16string model = path.substr(slash + 1);
            // The model is the file name up to its first dot. For example, "C:\d\ab.x.dll" gives
            // "ab".
            model = model.substr(0, model.find(u'.'));
            std::u16string name(platform::WideView(info->pPrinterName));
            WCHAR mutex[STATUS_NAME_CHARS], memory[STATUS_NAME_CHARS];
            if (FormStatusMonitorNames(model.c_str(), info->pPortName, mutex, memory)) {
                // The whole STATUS_NAME_CHARS arrays are copied, so the caller's buffers must be
                // at least that size.
                std::copy(std::begin(mutex), std::end(mutex), mutexName);
                std::copy(std::begin(memory), std::end(memory), memoryName);
                // A longer printer name is cut to the block's field.
                if (printerName) CopyWideBounded(printerName, name.c_str(), STATUS_PRINTER_NAME_CHARS);
                ok = TRUE;
            }
        }
    }
    if (driver) GlobalFree(driver);
    if (info) GlobalFree(info);
    return ok;
}

void StartStatusHandshake(StatusMonitorBlock* block, const HandshakeBits& bits) {
    // The request bit is set and both busy and done are cleared, so a done bit left over from an
    // earlier round cannot end this one.
    SetFlags(block, bits.request, bits.busy | bits.done);
}

BOOL PollStatusHandshake(const StatusMonitorBlock* block, const HandshakeBits& bits, DWORD sleepMs, int limit) {
    int quiet = 0;
    for (;;) {
        DWORD flags = ReadStatusFlags(block);
        if (flags & bits.done) return TRUE;
        // A busy bit resets the idle count, so a peer that keeps busy set keeps the poll going
        // with no upper bound.
        if (flags & bits.busy) quiet = 0;
        else if (quiet >= limit) return FALSE;
        else ++quiet;
        Sleep(sleepMs);
    }
}

BOOL RunStatusHandshake(HANDLE mutex, StatusMonitorBlock* block, const HandshakeBits& bits, DWORD sleepMs, int limit) {
    if (!mutex || !block) return FALSE;
    if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) {
        ReleaseMutex(mutex);
        return FALSE;
    }
    StartStatusHandshake(block, bits);
    // The mutex is released before polling, so the peer can take it to update the flags.
    ReleaseMutex(mutex);
    return PollStatusHandshake(block, bits, sleepMs, limit);
}

BOOL RequestStatusRefresh(HANDLE printer) {
    WCHAR mutexName[STATUS_NAME_CHARS] = {};
    WCHAR memoryName[STATUS_NAME_CHARS] = {};
    WCHAR printerName[STATUS_PRINTER_NAME_CHARS] = {};
    if (!GetStatusMonitorNames(printer, mutexName, memoryName, printerName) || !mutexName[0]) return FALSE;

    BlockAccess access;
    // Only one attempt is made, so the call fails at once when no monitor has created the mutex.
    if (!access.OpenAndLock(mutexName, 1, 0)) return FALSE;
    if (!access.Map(memoryName)) return FALSE;
    StatusMonitorBlock* block = access.block();
    // The name and the request go in together: the peer never sees the one without the other.
    CopyWideBounded(block->printerName, printerName, STATUS_PRINTER_NAME_CHARS);
    StartStatusHandshake(block, kRefreshBits);
    // The lock is dropped while polling, for the same reason as in RunStatusHandshake.
    access.Unlock();

    BOOL done = PollStatusHandshake(block, kRefreshBits, REFRESH_POLL_MS, REFRESH_POLL_LIMIT);
    // Busy and done are cleared whether or not the handshake finished, while the request bit and
    // any other bits are left as they are.
    if (access.Lock()) {
        SetFlags(block, 0, SMF_REFRESH_BUSY | SMF_REFRESH_DONE);
        access.Unlock();
    }
    return done;
}

BOOL SetStatusEventBits(HANDLE printer, DWORD bits) {
    // The bits are only ORed in, and nothing is cleared.
    return WithBlock(printer, [&](StatusMonitorBlock* block) { SetFlags(block, bits, 0); });
}

BOOL WriteStatusMessageSettings(HANDLE printer, const MessageSettings& settings) {
    // The whole settings struct is replaced while the lock is held.
    return WithBlock(printer, [&](StatusMonitorBlock* block) { block->settings = settings; });
}
