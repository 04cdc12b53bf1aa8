// The printer's side of the status block, in the test process: the peer's own block server,
// served by an actor of the virtual clock every 10 ms, with handlers that count the
// requests and can hold a handshake busy until a given time.
#pragma once

#include <functional>
#include <string>

#include "peer/status_block.h"
#include "platform/clock.h"

namespace psm_test {

class BlockServer {
public:
    BlockServer(platform::VirtualClockScope& clock, const std::u16string& model = u"RT310VE",
                const std::u16string& port = u"USB001")
        : clock_(clock), model_(model), port_(port) {}
    ~BlockServer() { Stop(); }

    bool Start() {
        bool tookOver = false;
        std::string error;
        if (!server.Open(model_, port_, tookOver, error)) return false;
        handlers.refresh = [this] {
            ++refreshes;
            if (onRefresh) onRefresh();
            return true;
        };
        handlers.deviceCancel = [this] {
            ++deviceCancels;
            return clock_.Now() >= deviceDoneAt;
        };
        handlers.spoolerCancel = [this] {
            ++spoolerCancels;
            if (onSpoolerCancel) onSpoolerCancel();
            return true;
        };
        actor_ = clock_.Every(10, [this] { server.Serve(handlers, clock_.Now()); });
        running_ = true;
        return true;
    }
    void Stop() {
        if (running_) clock_.Cancel(actor_);
        running_ = false;
        server.Close();
    }
    // Sets or clears bits as the printer's side (its own bits) or as an event writer (others).
    void Or(DWORD bits) { Change(bits, 0); }
    void Clear(DWORD bits) { Change(0, bits); }
    void Change(DWORD set, DWORD clear) {
        HANDLE mutex = nullptr, mapping = nullptr;
        StatusMonitorBlock* block = Map(mutex, mapping);
        if (!block) return;
        WaitForSingleObject(mutex, INFINITE);
        block->flags = (block->flags & ~clear) | set;
        ReleaseMutex(mutex);
        Unmap(block, mutex, mapping);
    }
    void WriteSettings(const MessageSettings& settings) {
        HANDLE mutex = nullptr, mapping = nullptr;
        StatusMonitorBlock* block = Map(mutex, mapping);
        if (!block) return;
        block->settings = settings;
        Unmap(block, mutex, mapping);
    }
    std::u16string PrinterNameInBlock() {
        HANDLE mutex = nullptr, mapping = nullptr;
        StatusMonitorBlock* block = Map(mutex, mapping);
        if (!block) return {};
        std::u16string name = block->printerName;
        Unmap(block, mutex, mapping);
        return name;
    }
    DWORD Flags() const { return server.Flags(); }

    peer::StatusBlockServer server;
    peer::HandshakeHandlers handlers;
    int refreshes = 0, deviceCancels = 0, spoolerCancels = 0;
    uint64_t deviceDoneAt = 0;
    std::function<void()> onRefresh;
    std::function<void()> onSpoolerCancel;  // what the printer's side does for a spooler-side cancel

private:
    StatusMonitorBlock* Map(HANDLE& mutex, HANDLE& mapping) {
        WCHAR mutexName[STATUS_NAME_CHARS], memoryName[STATUS_NAME_CHARS];
        if (!FormStatusMonitorNames(model_.c_str(), port_.c_str(), mutexName, memoryName)) return nullptr;
        mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, memoryName);
        void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE) : nullptr;
        if (!view) {
            if (mutex) CloseHandle(mutex);
            if (mapping) CloseHandle(mapping);
        }
        return static_cast<StatusMonitorBlock*>(view);
    }
    static void Unmap(StatusMonitorBlock* block, HANDLE mutex, HANDLE mapping) {
        UnmapViewOfFile(block);
        CloseHandle(mapping);
        CloseHandle(mutex);
    }

    platform::VirtualClockScope& clock_;
    std::u16string model_, port_;
    platform::VirtualClock::ActorId actor_{};
    bool running_ = false;
};

}  // namespace psm_test
