// The status manager's side of the status block.
#include "status_interface.h"

#include "common/printer_access.h"

namespace psm {

// Without a mutex there is nothing to wait on, so every locking call fails at once; otherwise the
// wait has no time limit and blocks for as long as the peer holds the mutex.
bool CStatusInterface::Lock() {
    if (!mutex_) return false;
    DWORD result = WaitForSingleObject(mutex_, INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

BOOL CStatusInterface::Open(const std::u16string& key, LPCWSTR printerName, BOOL informationOnly) {
    // Closing first lets a second Open on the same object detach from and release the block it
    // held before.
    Close();
    informationOnly_ = informationOnly;
    mutexName_ = std::u16string(STATUS_MUTEX_PREFIX) + key;
    mappingName_ = std::u16string(STATUS_MEMORY_PREFIX) + key;
    mutex_ = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName_.c_str());
    // The mapping is opened and the name written only while the mutex is held; a failed lock
    // leaves block_ null, so the open fails below.
    if (mutex_ && Lock()) {
        mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mappingName_.c_str());
        if (mapping_)
            block_ = static_cast<StatusMonitorBlock*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE));
        if (block_) CopyWideBounded(block_->printerName, printerName ? printerName : u"", STATUS_PRINTER_NAME_CHARS);
        Unlock();
    }
    // Close releases whichever of the mutex and the mapping were opened before the failing step.
    if (!block_) {
        Close();
        return FALSE;
    }
    // attached_ records whether the attached bit was really set, so Close clears bits only after a
    // successful attach; an information-only handle never attaches.
    if (!informationOnly_) attached_ = ChangeFlags(SMF_MANAGER_ATTACHED, 0);
    Refresh();
    return TRUE;
}

void CStatusInterface::Close() {
    if (block_ && attached_) ChangeFlags(0, SMF_MANAGER_ATTACHED | SMF_PAGE_STARTED);
    attached_ = false;
    if (block_) UnmapViewOfFile(block_);
    if (mutex_) CloseHandle(mutex_);
    if (mapping_) CloseHandle(mapping_);
    block_ = nullptr;
    mutex_ = mapping_ = nullptr;
}

BOOL CStatusInterface::ChangeFlags(DWORD set, DWORD clear) {
    if (!block_ || !Lock()) return FALSE;
    DWORD flags = ReadStatusFlags(block_);
    // An atomic store, so the polls, which read the word without the mutex, see the new value in
    // one store.
    __atomic_store_n(&block_->flags, (flags & ~clear) | set, __ATOMIC_SEQ_CST);
    Unlock();
    return TRUE;
}

BOOL CStatusInterface::ReadSettings(MessageSettings& settings) {
    if (!block_ || !Lock()) return FALSE;
    settings = block_->settings;
    Unlock();
    return TRUE;
}

BOOL CStatusInterface::Request(const HandshakeBits& bits) {
    if (!block_ || !Lock()) return FALSE;
    StartStatusHandshake(block_, bits);
    Unlock();
    return TRUE;
}

BOOL CStatusInterface::Refresh() {
    if (!Request(kRefreshBits)) return FALSE;
    return PollStatusHandshake(block_, kRefreshBits, kRefreshPollMs, kRefreshPollLimit);
}

BOOL CStatusInterface::RunCancel(const HandshakeBits& bits) {
    if (!Request(bits)) return FALSE;
    if (!PollStatusHandshake(block_, bits, kCancelPollMs, kCancelPollLimit)) return FALSE;
    // Reached only after the peer reported the cancel done; a failed poll returns at once without
    // this wait.
    Sleep(kCancelSettleMs);
    return TRUE;
}

}  // namespace psm
