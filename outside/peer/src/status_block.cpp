/*
 * Opens a named mutex and a named shared-memory block, whose names are formed from a model code
 * and a port, and answers request, busy and done handshakes kept in the block's flag word. Open
 * clears what an earlier holder left. Serve is then called again and again with the current time
 * and takes each of three handshakes (refresh, device cancel, spooler cancel) one step further
 * through ServeOne, each with its own Pending record. Every write to the flags goes through
 * Change, which takes the mutex around a read-modify-write. SetBehaviour chooses how requests are
 * answered and restarts all progress.
 */
#include "peer/status_block.h"

#include "windows.h"

namespace peer {
namespace {

// Bits this side keeps for itself; SetOwnBits can change only these.
constexpr uint32_t kOwnBits = SMF_DEVICE_JOB | SMF_STATUS_VARIANT;
// Bits raised in reply to requests; Open clears these together with kOwnBits but leaves request
// bits set.
constexpr uint32_t kAnswerBits = SMF_REFRESH_BUSY | SMF_REFRESH_DONE | SMF_DEVICE_CANCEL_BUSY | SMF_DEVICE_CANCEL_DONE |
                                 SMF_SPOOLER_CANCEL_BUSY | SMF_SPOOLER_CANCEL_DONE;

// Takes the mutex; an abandoned mutex (its owner died) is ours as well.
bool Lock(HANDLE mutex) {
    DWORD result = WaitForSingleObject(mutex, INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

}  // namespace

StatusBlockServer::~StatusBlockServer() { Close(); }

bool StatusBlockServer::Open(const std::u16string& modelCode, const std::u16string& port, bool& tookOver,
                             std::string& error) {
    // Releases the handles of any earlier Open before new ones are taken.
    Close();
    tookOver = false;
    WCHAR mutexName[STATUS_NAME_CHARS] = {};
    WCHAR memoryName[STATUS_NAME_CHARS] = {};
    if (!FormStatusMonitorNames(modelCode.c_str(), port.c_str(), mutexName, memoryName)) {
        error = "the status block's names do not fit";
        return false;
    }
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName);
    if (!mutex_) {
        error = "cannot create the status mutex (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Read straight after CreateMutexW: ERROR_ALREADY_EXISTS means the named mutex was already
    // there, which is reported through tookOver.
    tookOver = GetLastError() == ERROR_ALREADY_EXISTS;
    // Backed by the paging file; when a mapping of this name already exists, that one is opened
    // instead.
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, STATUS_BLOCK_SIZE, memoryName);
    if (!mapping_) {
        error = "cannot create the status block (error " + std::to_string(GetLastError()) + ")";
        Close();
        return false;
    }
    tookOver = tookOver || GetLastError() == ERROR_ALREADY_EXISTS;
    block_ = static_cast<StatusMonitorBlock*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE));
    if (!block_) {
        error = "cannot map the status block (error " + std::to_string(GetLastError()) + ")";
        Close();
        return false;
    }
    // What an earlier peer left: its own bits and answers; requests stay to be answered.
    Change(0, kOwnBits | kAnswerBits);
    // Handshake progress starts over, matching the cleared answer bits.
    refresh_ = deviceCancel_ = spoolerCancel_ = Pending{};
    return true;
}

void StatusBlockServer::Close() {
    if (block_) UnmapViewOfFile(block_);
    if (mapping_) CloseHandle(mapping_);
    if (mutex_) CloseHandle(mutex_);
    block_ = nullptr;
    // Nulled handles make a later Close, such as the destructor's after a failed Open, do nothing.
    mapping_ = mutex_ = nullptr;
}

uint32_t StatusBlockServer::Flags() const { return block_ ? ReadStatusFlags(block_) : 0; }

bool StatusBlockServer::Change(uint32_t set, uint32_t clear) {
    if (!block_ || !Lock(mutex_)) return false;
    DWORD flags = ReadStatusFlags(block_);
    // Runs under the mutex so that another writer using it cannot lose bits; clear is applied
    // before set, so a bit named in both ends up set.
    __atomic_store_n(&block_->flags, (flags & ~clear) | set, __ATOMIC_SEQ_CST);
    ReleaseMutex(mutex_);
    return true;
}

bool StatusBlockServer::SetOwnBits(uint32_t bits, uint32_t mask) {
    // Bits outside kOwnBits are dropped; for example, bits SMF_DEVICE_JOB with mask kOwnBits sets
    // that bit and clears SMF_STATUS_VARIANT.
    mask &= kOwnBits;
    if (!block_) return false;
    // When the masked bits already hold the wanted values, the mutex is not taken at all.
    if ((Flags() & mask) == (bits & mask)) return true;
    return Change(bits & mask, mask & ~bits);
}

void StatusBlockServer::SetBehaviour(Handshake mode, int busyCount) {
    mode_ = mode;
    busyCount_ = busyCount < 0 ? 0 : busyCount;
    refresh_ = deviceCancel_ = spoolerCancel_ = Pending{};
}

void StatusBlockServer::ServeOne(const HandshakeBits& bits, const HandshakeWork& work, Pending& pending,
                                 uint64_t nowMs) {
    uint32_t flags = Flags();
    // With no request, or one already answered, progress is dropped so that the next request
    // starts afresh.
    if (!(flags & bits.request) || (flags & bits.done)) {
        pending.active = false;
        return;
    }
    if (!pending.active) {
        // First sight of a request: busy is raised at once, and its time starts the first busy
        // period.
        pending = Pending{true, 0, nowMs};
        Change(bits.busy, 0);
    }
    // With busyCount_ 2 and period P, starting at t0: busy is raised again at t0+P and at t0+2P,
    // and done comes no earlier than t0+3P.
    if (mode_ == Handshake::Busy && pending.busySignals < busyCount_) {
        if (nowMs - pending.lastSignalMs >= kBusyPeriodMs) {
            Change(bits.busy, 0);
            pending.busySignals += 1;
            pending.lastSignalMs = nowMs;
        }
        return;
    }
    if (mode_ == Handshake::Busy && nowMs - pending.lastSignalMs < kBusyPeriodMs) return;
    // An empty work counts as success; a failing one leaves the request open with busy raised, to
    // be tried again on the next Serve.
    if (work && !work()) {
        Change(bits.busy, 0);
        return;
    }
    // Done: the request is answered and taken down, so that it is not answered twice.
    Change(bits.done, bits.request | bits.busy);
    pending.active = false;
}

void StatusBlockServer::Serve(const HandshakeHandlers& handlers, uint64_t nowMs) {
    // In Silent and Absent modes requests stay unanswered.
    if (!block_ || mode_ == Handshake::Silent || mode_ == Handshake::Absent) return;
    ServeOne(kRefreshBits, handlers.refresh, refresh_, nowMs);
    ServeOne(kDeviceCancelBits, handlers.deviceCancel, deviceCancel_, nowMs);
    ServeOne(kSpoolerCancelBits, handlers.spoolerCancel, spoolerCancel_, nowMs);
}

}  // namespace peer
