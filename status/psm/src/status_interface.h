// The status manager's client of the printer's status block (named mapping and mutex that
// the printer's peer creates): opening and attaching as the printer's manager, the refresh
// handshake before printer data is read, and the cancel handshakes. Every change of the
// flags word is made under the block's mutex; polls read it without.
#pragma once

#include <string>

#include "common/status_link.h"
#include "windows.h"

namespace psm {

// Poll timings of the status manager's handshakes.
inline constexpr DWORD kRefreshPollMs = 50;
inline constexpr int kRefreshPollLimit = 31;
inline constexpr DWORD kCancelPollMs = 100;
inline constexpr int kCancelPollLimit = 31;
inline constexpr DWORD kCancelSettleMs = 1000;  // after the peer reported a cancel done

class CStatusInterface {
public:
    CStatusInterface() = default;
    ~CStatusInterface() { Close(); }
    CStatusInterface(const CStatusInterface&) = delete;
    CStatusInterface& operator=(const CStatusInterface&) = delete;

    // Opens the block of `key` (model code + port), writes the printer's name into it,
    // attaches (unless information only) and requests a refresh. FALSE when the peer's
    // mutex or block does not exist; one attempt, no waiting.
    BOOL Open(const std::u16string& key, LPCWSTR printerName, BOOL informationOnly);
    // Detaches (a manager clears the attached and page-started bits) and lets the block go.
    void Close();
    bool IsOpen() const { return block_ != nullptr; }

    DWORD Flags() const { return block_ ? ReadStatusFlags(block_) : 0; }
    // One read-modify-write of the flags word under the mutex.
    BOOL ChangeFlags(DWORD set, DWORD clear);
    // The message settings the interface library wrote, read under the mutex.
    BOOL ReadSettings(MessageSettings& settings);

    // The refresh handshake: request, then up to 31 polls 50 ms apart (a busy peer restarts
    // the count); TRUE when the peer reported it done.
    BOOL Refresh();
    // A cancel handshake: request, then up to 31 polls 100 ms apart (busy restarts the
    // count); when the peer reports it done, one more second for the cancel to settle and TRUE.
    BOOL RunCancel(const HandshakeBits& bits);

private:
    // Takes the mutex; a mutex left abandoned by a requester that died is ours as well.
    bool Lock();
    void Unlock() { ReleaseMutex(mutex_); }
    BOOL Request(const HandshakeBits& bits);

    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    StatusMonitorBlock* block_ = nullptr;
    std::u16string mutexName_, mappingName_;
    BOOL informationOnly_ = FALSE;
    bool attached_ = false;
};

}  // namespace psm
