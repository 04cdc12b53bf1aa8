// The status block as the peer writes it: the flags word that the driver libraries'
// handshakes read (request, busy and done bits of each handshake), with no waiting.
#include <cstring>

#include "common/status_link.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size != STATUS_BLOCK_SIZE) return 0;
    static HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    for (const HandshakeBits& bits : {kRefreshBits, kSpoolerCancelBits, kDeviceCancelBits}) {
        StatusMonitorBlock block;
        std::memcpy(&block, data, sizeof block);
        const DWORD before = ReadStatusFlags(&block);
        RunStatusHandshake(mutex, &block, bits, 0, 1);
        // Only the handshake's own bits change.
        const DWORD own = bits.request | bits.busy | bits.done;
        if ((ReadStatusFlags(&block) & ~own) != (before & ~own)) __builtin_trap();
        if (std::memcmp(reinterpret_cast<const BYTE*>(&block) + 4, data + 4, size - 4) != 0) __builtin_trap();
    }
    return 0;
}
