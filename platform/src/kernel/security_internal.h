// Pieces shared by the security sources: SIDs in their binary and text forms, and the
// accounts and groups that names stand for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/security.h"

namespace platform::kernel {

using SidBytes = std::vector<BYTE>;

// A SID in its binary form: revision 1, 0 to 15 sub-authorities.
bool SidValid(const void* sid);
// Bytes of a valid SID.
DWORD SidLength(const void* sid);
// "S-1-5-32-544" <-> binary; false for text that is no SID.
bool ParseStringSid(std::string_view text, SidBytes& sid);
std::string FormatSid(const void* sid);

// This machine's name, upper-cased as GetComputerName answers it.
std::u16string MachineName();

// What an account or group name stands for on this machine.
struct NamedSid {
    std::string sid;
    std::u16string domain;  // the machine, "BUILTIN", "NT AUTHORITY" or "" (well-known groups)
    std::u16string name;    // as the machine spells it
    SID_NAME_USE use = SidTypeUser;
};
// Looks a name up: "name" or "DOMAIN\name", without regard to case.
bool LookupName(std::u16string_view name, NamedSid& found);

}  // namespace platform::kernel
