// The status link: one block of named shared memory per printer port, guarded by a named
// mutex, shared with the peer that keeps the printer's state (the language monitor), the
// status manager and both driver libraries. Nobody here creates the block or the mutex:
// they are opened only, and without the peer every operation quietly does nothing.
#pragma once

#include <cstddef>

#include "windows.h"

#define SMF_MANAGER_ATTACHED 0x1u
#define SMF_MESSAGE_SHOWN 0x2u
#define SMF_MEDIA_MISMATCH 0x4u
#define SMF_PAGE_STARTED 0x8u
#define SMF_DEVICE_JOB 0x10u
#define SMF_STATUS_VARIANT 0x20u
#define SMF_CHART_REFUSED 0x40u
#define SMF_DEVICE_CANCEL_REQUEST 0x10000u
#define SMF_DEVICE_CANCEL_BUSY 0x20000u
#define SMF_DEVICE_CANCEL_DONE 0x40000u
#define SMF_REFRESH_REQUEST 0x100000u
#define SMF_REFRESH_BUSY 0x200000u
#define SMF_REFRESH_DONE 0x400000u
#define SMF_SPOOLER_CANCEL_REQUEST 0x1000000u
#define SMF_SPOOLER_CANCEL_BUSY 0x2000000u
#define SMF_SPOOLER_CANCEL_DONE 0x4000000u

#define STATUS_MUTEX_PREFIX u"Global\\QELO_STATUS_MONITOR_"
#define STATUS_MEMORY_PREFIX u"Global\\QELO_STATUS_MONITOR_MEM_"
#define STATUS_NAME_CHARS 264
#define STATUS_PRINTER_NAME_CHARS 256
#define STATUS_BLOCK_SIZE 540

// Handshake timing of the driver libraries' refresh request.
#define REFRESH_POLL_MS 100
#define REFRESH_POLL_LIMIT 51
// Event writers: attempts to open the mutex, and the pause between them.
#define EVENT_WRITER_ATTEMPTS 12
#define EVENT_WRITER_RETRY_MS 250

#pragma pack(push, 4)
struct MessageSettings {
    LONG mode;          // msg_mode: bit 0 small window, bit 1 user position
    LONG x;             // msg_horizontal
    LONG y;             // msg_vertical
    LONG selectedOnly;  // adv_dispmsg_sel
    LONG codeMask;      // adv_dispmsg_mask
};

struct StatusMonitorBlock {
    DWORD flags;                                  // SMF_*
    DWORD reserved;
    WCHAR printerName[STATUS_PRINTER_NAME_CHARS];  // 8
    MessageSettings settings;                     // 520
};
#pragma pack(pop)

static_assert(sizeof(MessageSettings) == 20);
static_assert(sizeof(StatusMonitorBlock) == STATUS_BLOCK_SIZE);
static_assert(offsetof(StatusMonitorBlock, printerName) == 8);
static_assert(offsetof(StatusMonitorBlock, settings) == 520);

// One request/busy/done triple of the flags word.
struct HandshakeBits {
    DWORD request;
    DWORD busy;
    DWORD done;
};
inline constexpr HandshakeBits kRefreshBits = {SMF_REFRESH_REQUEST, SMF_REFRESH_BUSY, SMF_REFRESH_DONE};
inline constexpr HandshakeBits kSpoolerCancelBits = {SMF_SPOOLER_CANCEL_REQUEST, SMF_SPOOLER_CANCEL_BUSY,
                                                     SMF_SPOOLER_CANCEL_DONE};
inline constexpr HandshakeBits kDeviceCancelBits = {SMF_DEVICE_CANCEL_REQUEST, SMF_DEVICE_CANCEL_BUSY,
                                                    SMF_DEVICE_CANCEL_DONE};

// Mutex and shared-memory names of the printer's block (buffers of STATUS_NAME_CHARS) and,
// when a third buffer (STATUS_PRINTER_NAME_CHARS) is given, the printer's name. FALSE, with
// the buffers unwritten, when the printer's information cannot be read, the driver path
// holds no backslash or a name would not fit.
BOOL GetStatusMonitorNames(HANDLE printer, LPWSTR mutexName, LPWSTR memoryName, LPWSTR printerName);
// The same names for a given key (model code + port name).
BOOL FormStatusMonitorNames(LPCWSTR modelCode, LPCWSTR portName, LPWSTR mutexName, LPWSTR memoryName);

// The refresh handshake of the driver libraries; TRUE when the peer reported it done.
BOOL RequestStatusRefresh(HANDLE printer);

// Sets R (clearing B and D) under the mutex, releases it, then polls the flags every
// `sleepMs` until D (TRUE) or `limit` polls in a row without B (FALSE). R stays set.
BOOL RunStatusHandshake(HANDLE mutex, StatusMonitorBlock* block, const HandshakeBits& bits, DWORD sleepMs, int limit);
// The two halves of the handshake, for requesters that change more of the block together
// with the request: step 1 (the caller holds the mutex), and the polls (without it).
void StartStatusHandshake(StatusMonitorBlock* block, const HandshakeBits& bits);
BOOL PollStatusHandshake(const StatusMonitorBlock* block, const HandshakeBits& bits, DWORD sleepMs, int limit);
// Reads the flags word as the peer last wrote it.
DWORD ReadStatusFlags(const StatusMonitorBlock* block);

// Event writers: open the mutex (up to 12 attempts, 250 ms apart), wait for it, map the
// block, make the change, release. FALSE when the block could not be reached.
BOOL SetStatusEventBits(HANDLE printer, DWORD bits);
BOOL WriteStatusMessageSettings(HANDLE printer, const MessageSettings& settings);
