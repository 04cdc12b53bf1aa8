// The simulated printer's status codes, its faults and the behaviours of its status-block
// handshakes, with the names the command line uses for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace peer {

// "PRINTER STATUS" values the printer reports. Below 256 the printer is ready.
inline constexpr uint32_t kStatusIdle = 0;
inline constexpr uint32_t kStatusPrinting = 1;
inline constexpr uint32_t kStatusOffline = 256;
inline constexpr uint32_t kStatusOther = 257;          // a job the printer cannot read
inline constexpr uint32_t kStatusJam = 258;
inline constexpr uint32_t kStatusMotorError = 259;
inline constexpr uint32_t kStatusRibbonEnd = 260;
inline constexpr uint32_t kStatusDoorOpen = 263;
inline constexpr uint32_t kStatusNoPaper = 266;
inline constexpr uint32_t kStatusPaperEnd = 267;
inline constexpr uint32_t kStatusCooling = 272;
inline constexpr uint32_t kStatusMediaMismatch = 274;
inline constexpr uint32_t kStatusPaperError = 276;     // a job for a paper this model has not

// Faults raised on demand; each holds the job until cleared or cancelled.
enum class Fault { None, Offline, PaperJam, DoorOpen, NoPaper, PaperEnd, RibbonEnd, Cooling, MotorError };

// How the printer answers the status block's handshakes.
enum class Handshake {
    Immediate,  // busy, the work, done
    Silent,     // never answers
    Absent,     // the block and its mutex do not exist
    Busy,       // busy a given number of times, then done
};

uint32_t StatusOfFault(Fault fault);
// "offline", "jam", "door-open", "no-paper", "paper-end", "ribbon-end", "cooling",
// "motor-error"; "none" for Fault::None.
const char* FaultName(Fault fault);
std::optional<Fault> ParseFault(std::string_view name);

const char* HandshakeName(Handshake mode);
// "immediate", "silent", "absent", "busy".
std::optional<Handshake> ParseHandshake(std::string_view name);

// The resource library's string that names a status code, as the printer information
// shows it ("Ready", "Paper jam", ...): 0, 1 and 2 have their own, another code below 256
// is named by the string of its own number, and each error code by its row of the status
// code table. 0 for a code the table does not know.
uint32_t InformationTextId(uint32_t status);

}  // namespace peer
