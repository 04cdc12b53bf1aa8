// The printer's side of the status block: it creates the block and its mutex under the
// printer's names, keeps its own bits (device job, status variant) and answers the refresh,
// device-side cancel and spooler-side cancel handshakes. Every change of the flags word is
// made under the mutex; the work of a handshake runs with the mutex released.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/status_link.h"
#include "peer/codes.h"

namespace peer {

// The work behind one handshake: true when it is done, false to be called again while the
// requester is kept busy.
using HandshakeWork = std::function<bool()>;

struct HandshakeHandlers {
    HandshakeWork refresh;
    HandshakeWork deviceCancel;
    HandshakeWork spoolerCancel;
};

class StatusBlockServer {
public:
    // Milliseconds between two busy signals of the busy behaviour.
    static constexpr uint32_t kBusyPeriodMs = 100;

    StatusBlockServer() = default;
    ~StatusBlockServer();
    StatusBlockServer(const StatusBlockServer&) = delete;
    StatusBlockServer& operator=(const StatusBlockServer&) = delete;

    // Creates (or takes over, when a block of these names is left from an earlier peer) the
    // mutex and the block; the peer's own bits and any busy or done bits are reset.
    // `tookOver` tells whether the names existed. False with a message on failure.
    bool Open(const std::u16string& modelCode, const std::u16string& port, bool& tookOver, std::string& error);
    void Close();
    bool IsOpen() const { return block_ != nullptr; }

    // The peer's own bits (SMF_DEVICE_JOB, SMF_STATUS_VARIANT): set those of `bits` within
    // `mask`, under the mutex, only when they differ.
    bool SetOwnBits(uint32_t bits, uint32_t mask);
    uint32_t Flags() const;

    void SetBehaviour(Handshake mode, int busyCount);
    Handshake behaviour() const { return mode_; }

    // One pass over the three handshakes; `nowMs` is a monotonic clock in milliseconds.
    void Serve(const HandshakeHandlers& handlers, uint64_t nowMs);

private:
    struct Pending {
        bool active = false;
        int busySignals = 0;
        uint64_t lastSignalMs = 0;
    };
    bool Change(uint32_t set, uint32_t clear);
    void ServeOne(const HandshakeBits& bits, const HandshakeWork& work, Pending& pending, uint64_t nowMs);

    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    StatusMonitorBlock* block_ = nullptr;
    Handshake mode_ = Handshake::Immediate;
    int busyCount_ = 0;
    Pending refresh_, deviceCancel_, spoolerCancel_;
};

}  // namespace peer
