/*
 * Translates between the peer's faults and handshake modes, their command names and their status
 * codes, and turns a status code into the id of its information text. Each lookup scans a small
 * constant table from the top. A value that no row has falls back to "none", "immediate" or the
 * idle status, and a name that no row has parses to nullopt.
 */
#include "peer/codes.h"

#include <iterator>

namespace peer {
namespace {

struct FaultRow {
    Fault fault;
    const char* name;
    uint32_t status;
};
constexpr FaultRow kFaults[] = {
    {Fault::None, "none", kStatusIdle},
    {Fault::Offline, "offline", kStatusOffline},
    {Fault::PaperJam, "jam", kStatusJam},
    {Fault::DoorOpen, "door-open", kStatusDoorOpen},
    {Fault::NoPaper, "no-paper", kStatusNoPaper},
    {Fault::PaperEnd, "paper-end", kStatusPaperEnd},
    {Fault::RibbonEnd, "ribbon-end", kStatusRibbonEnd},
    {Fault::Cooling, "cooling", kStatusCooling},
    {Fault::MotorError, "motor-error", kStatusMotorError},
};

struct HandshakeRow {
    Handshake mode;
    const char* name;
};
constexpr HandshakeRow kHandshakes[] = {
    {Handshake::Immediate, "immediate"},
    {Handshake::Silent, "silent"},
    {Handshake::Absent, "absent"},
    {Handshake::Busy, "busy"},
};

// The information text of each error code, 256 on.
constexpr uint32_t kErrorTexts[] = {
    1122, 1123, 1124, 1125, 1126, 1126, 1127, 1128, 1129, 1130, 1131, 1132,  // 256-267
    1133, 1134, 1135, 1136, 1137, 1138, 1138, 5221, 5222, 5223, 5224,        // 268-278
};
constexpr uint32_t kFirstError = 256;

}  // namespace

// Codes 0, 1 and 2 have their own ids, and any other code under 256 is its own id. From 256 on,
// the code indexes kErrorTexts, so 258 gives row 2 (1124), and 279 or more, past the 23 rows,
// gives 0.
uint32_t InformationTextId(uint32_t status) {
    switch (status) {
    case 0: return 1120;
    case 1: return 1121;
    case 2: return 1199;
    default: break;
    }
    if (status < kFirstError) return status;
    const size_t row = status - kFirstError;
    return row < std::size(kErrorTexts) ? kErrorTexts[row] : 0;
}

uint32_t StatusOfFault(Fault fault) {
    for (const auto& row : kFaults)
        if (row.fault == fault) return row.status;
    return kStatusIdle;
}

const char* FaultName(Fault fault) {
    for (const auto& row : kFaults)
        if (row.fault == fault) return row.name;
    return "none";
}

std::optional<Fault> ParseFault(std::string_view name) {
    // Fault::None is skipped, so "none" is not a fault that a command can set.
    for (const auto& row : kFaults)
        if (row.fault != Fault::None && name == row.name) return row.fault;
    return std::nullopt;
}

const char* HandshakeName(Handshake mode) {
    for (const auto& row : kHandshakes)
        if (row.mode == mode) return row.name;
    return "immediate";
}

std::optional<Handshake> ParseHandshake(std::string_view name) {
    for (const auto& row : kHandshakes)
        if (name == row.name) return row.mode;
    return std::nullopt;
}

}  // namespace peer
