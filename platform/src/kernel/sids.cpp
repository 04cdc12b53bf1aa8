// Security identifiers: their binary and text forms, and looking accounts up by name.
#include <cstdio>
#include <cstring>

#include "kernel_internal.h"
#include "platform/text.h"
#include "security_internal.h"
#include "win/memory.h"
#include "win/sysinfo.h"

namespace platform::kernel {

// Only the first two bytes are checked: the revision must equal SID_REVISION and the sub-authority
// count must be at most SID_MAX_SUB_AUTHORITIES. The buffer's size is not known here, so callers
// must pass memory that holds at least a full header. Null gives false.
bool SidValid(const void* sid) {
    if (!sid) return false;
    auto* bytes = static_cast<const BYTE*>(sid);
    return bytes[0] == SID_REVISION && bytes[1] <= SID_MAX_SUB_AUTHORITIES;
}

// The length is the 8-byte header (revision, count, six authority bytes) plus four bytes per
// sub-authority. For example, S-1-5-32-544 has a count of 2, so it takes 8 + 8 = 16 bytes. Byte 1
// is read unchecked, so call this only on a SID that SidValid accepts.
DWORD SidLength(const void* sid) { return 8 + 4 * DWORD{static_cast<const BYTE*>(sid)[1]}; }

// The text after "S-" is split at each '-' into numbers, each decimal or 0x-prefixed hex; the
// numbers are then packed into the binary form. For example, "s-1-5-32-544" gives parts {1, 5, 32,
// 544}, since the leading S may be either case.
bool ParseStringSid(std::string_view text, SidBytes& sid) {
    if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return false;
    std::vector<uint64_t> parts;
    size_t at = 2;
    // The condition is `<=` so that a trailing '-' yields an empty last part, which is rejected
    // below. After the final part, `at` becomes size + 1 and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find('-', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(at, end - at);
        // Empty parts, as in "S-1--5", are rejected, and so is any part longer than 20 characters.
        if (part.empty() || part.size() > 20) return false;
        uint64_t value = 0;
        // A bare "0x" of two characters is not taken as hex; it then fails at the 'x' as a decimal
        // digit.
        bool hex = part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
        for (size_t i = hex ? 2 : 0; i < part.size(); ++i) {
            char c = part[i];
            int digit = c >= '0' && c <= '9' ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                       : -1;
            if (digit < 0) return false;
            uint64_t next = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
            // A result smaller than the value before it has wrapped past 64 bits, so the whole
            // text is rejected.
            if (next < value) return false;
            value = next;
        }
        parts.push_back(value);
        at = end + 1;
    }
    // Revision, authority and up to 15 sub-authorities of 32 bits; the authority has 48.
    if (parts.size() < 2 || parts.size() > 2 + SID_MAX_SUB_AUTHORITIES || parts[0] != SID_REVISION ||
        parts[1] >= (uint64_t{1} << 48))
        return false;
    // The buffer is zero-filled to 8 bytes plus 4 per sub-authority. Four parts give two
    // sub-authorities and 16 bytes.
    sid.assign(8 + 4 * (parts.size() - 2), 0);
    sid[0] = SID_REVISION;
    sid[1] = static_cast<BYTE>(parts.size() - 2);
    // The 48-bit authority is stored big-endian in bytes 2 to 7. For an authority of 5, bytes 2 to
    // 6 are 0 and byte 7 is 5.
    for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(parts[1] >> (8 * (5 - i)));
    for (size_t i = 2; i < parts.size(); ++i) {
        // This check runs after `sid` has already been sized and partly filled, so on false its
        // contents must not be used.
        if (parts[i] > 0xFFFFFFFFu) return false;
        DWORD value = static_cast<DWORD>(parts[i]);
        // Sub-authorities are copied in host byte order, unlike the big-endian authority.
        // FormatSid and AllocateAndInitializeSid use the same order.
        std::memcpy(&sid[8 + 4 * (i - 2)], &value, 4);
    }
    return true;
}

// This is the inverse of ParseStringSid. The authority is read big-endian; it prints in decimal if
// it fits 32 bits and otherwise as 0x plus 12 hex digits. The revision is always written as 1, so
// callers check SidValid first. On a little-endian host, bytes {1,2, 0,0,0,0,0,5, 32,0,0,0,
// 32,2,0,0} give "S-1-5-32-544".
std::string FormatSid(const void* sid) {
    auto* bytes = static_cast<const BYTE*>(sid);
    uint64_t authority = 0;
    for (int i = 0; i < 6; ++i) authority = (authority << 8) | bytes[2 + i];
    // The longest prefix, "S-1-0x" plus 12 hex digits plus the terminator, is 19 characters, so 32
    // is enough.
    char text[32];
    if (authority >> 32) {
        std::snprintf(text, sizeof text, "S-1-0x%012llX", static_cast<unsigned long long>(authority));
    } else {
        std::snprintf(text, sizeof text, "S-1-%llu", static_cast<unsigned long long>(authority));
    }
    std::string out = text;
    for (BYTE i = 0; i < bytes[1]; ++i) {
        DWORD value = 0;
        std::memcpy(&value, bytes + 8 + 4 * i, 4);
        out += "-" + std::to_string(value);
    }
    return out;
}

// The zeroed buffer keeps the name terminated. If GetComputerNameW fails, the fixed name
// "PRINTHOST" is used, so lookups still have a machine domain to compare against.
std::u16string MachineName() {
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::u16string(name) : std::u16string(u"PRINTHOST");
}

namespace {

// These names resolve before any local account. Their domain and spelling are what LookupName
// reports back.
struct WellKnown {
    const char16_t* domain;
    const char16_t* name;
    const char* sid;
    SID_NAME_USE use;
};
const WellKnown kWellKnown[] = {
    {u"", u"Everyone", kSidEveryone, SidTypeWellKnownGroup},
    {u"NT AUTHORITY", u"SYSTEM", kSidLocalSystem, SidTypeWellKnownGroup},
    {u"NT AUTHORITY", u"Authenticated Users", kSidAuthenticatedUsers, SidTypeWellKnownGroup},
    {u"BUILTIN", u"Administrators", kSidAdministrators, SidTypeAlias},
    {u"BUILTIN", u"Users", kSidUsers, SidTypeAlias},
    {u"BUILTIN", u"Guests", "S-1-5-32-546", SidTypeAlias},
};

// All name and domain comparisons in the lookup go through this case-insensitive test.
bool Same(std::u16string_view a, std::u16string_view b) { return EqualsIgnoreCase(a, b); }

}  // namespace

bool LookupName(std::u16string_view name, NamedSid& found) {
    std::u16string_view domain, account = name;
    bool qualified = false;
    if (auto slash = name.find(u'\\'); slash != std::u16string_view::npos) {
        domain = name.substr(0, slash);
        account = name.substr(slash + 1);
        qualified = true;
    }
    // An empty name, or one ending in a backslash such as "DOMAIN\", matches nothing.
    if (account.empty()) return false;
    const std::u16string machine = MachineName();
    for (const auto& known : kWellKnown) {
        if (!Same(account, known.name)) continue;
        // An unqualified name ignores the table's domain, so "Administrators" finds
        // BUILTIN\Administrators. "\Everyone" also matches, because Everyone's domain is empty.
        if (qualified && !Same(domain, known.domain)) continue;
        found = {known.sid, known.domain, known.name, known.use};
        return true;
    }
    // A domain other than this machine's never reaches the local accounts.
    if (qualified && !Same(domain, machine)) return false;
    for (const auto& a : Accounts()) {
        // The account with the local system SID is skipped here. That SID is answered only through
        // the table's SYSTEM entry, whose domain is NT AUTHORITY.
        if (a.sid == kSidLocalSystem || !Same(account, a.name)) continue;
        // Local accounts are always reported as SidTypeUser, with the machine as their domain.
        found = {a.sid, machine, a.name, SidTypeUser};
        return true;
    }
    return false;
}

}  // namespace platform::kernel

using namespace platform;
using namespace platform::kernel;

namespace {

// This is shared by the ANSI and wide converters. FormatSid's ASCII text is widened character by
// character into a LocalAlloc block that the caller frees with LocalFree.
template <class Char>
BOOL ConvertSidToString(PSID sid, Char** out) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!SidValid(sid)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::string text = FormatSid(sid);
    auto* block = static_cast<Char*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(Char)));
    if (!block) return FALSE;
    // The loop runs text.size() + 1 times; the last step writes the terminator.
    for (size_t i = 0; i <= text.size(); ++i) block[i] = static_cast<Char>(i < text.size() ? text[i] : 0);
    *out = block;
    return TRUE;
}

// This follows the two-call pattern. A call with null or short buffers stores both needed sizes
// and fails with ERROR_INSUFFICIENT_BUFFER; a call with large enough buffers fills them. Note the
// asymmetry: the failure size counts the terminator, the success size does not. For BUILTIN, the
// failure gives 8 and the success gives 7.
template <class Char>
BOOL LookupAccountNameCommon(std::u16string_view system, std::u16string_view name, PSID sid, LPDWORD sidSize,
                             Char* domain, LPDWORD domainSize, PSID_NAME_USE use, bool systemGiven) {
    if (!sidSize || !domainSize || !use) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only this machine can be asked. Leading backslashes are stripped, so "\\HOST" works, and an
    // empty system name is treated like null.
    if (systemGiven && !system.empty()) {
        while (!system.empty() && system.front() == u'\\') system.remove_prefix(1);
        if (!EqualsIgnoreCase(system, std::u16string_view(MachineName()))) {
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return FALSE;
        }
    }
    NamedSid found;
    if (!LookupName(name, found)) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    SidBytes bytes;
    ParseStringSid(found.sid, bytes);
    std::basic_string<Char> domainText;
    // The ANSI variant converts the domain with ToAnsi, so its sizes count bytes of that encoding.
    if constexpr (sizeof(Char) == 1) {
        domainText = ToAnsi(found.domain);
    } else {
        domainText = found.domain;
    }
    const DWORD sidNeeded = static_cast<DWORD>(bytes.size());
    const DWORD domainNeeded = static_cast<DWORD>(domainText.size() + 1);
    // If either buffer is missing or short, both needed sizes are reported, even when one buffer
    // would have fit.
    if (!sid || *sidSize < sidNeeded || !domain || *domainSize < domainNeeded) {
        *sidSize = sidNeeded;
        *domainSize = domainNeeded;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(sid, bytes.data(), bytes.size());
    // domainNeeded includes the terminator, so it is copied as well.
    std::memcpy(domain, domainText.c_str(), domainNeeded * sizeof(Char));
    *sidSize = sidNeeded;
    *domainSize = domainNeeded - 1;
    *use = found.use;
    return TRUE;
}

}  // namespace

extern "C" {

// Count must be between 1 and 8; only the first `count` of the eight sub-authority arguments are
// used. The zeroed block comes from LocalAlloc and is released with FreeSid. For example, an
// authority ending in 5 with count 2 and the values 32 and 544 builds the 16 bytes of
// S-1-5-32-544.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid) {
    if (!authority || !sid || count == 0 || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
    auto* bytes = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 8 + 4 * size_t{count}));
    if (!bytes) return FALSE;
    bytes[0] = SID_REVISION;
    bytes[1] = count;
    std::memcpy(bytes + 2, authority->Value, 6);
    std::memcpy(bytes + 8, subs, 4 * size_t{count});
    *sid = bytes;
    return TRUE;
}

// This returns LocalFree's result.
PVOID WINAPI FreeSid(PSID sid) { return LocalFree(sid); }

BOOL WINAPI IsValidSid(PSID sid) { return SidValid(sid) ? TRUE : FALSE; }

// An invalid SID gives 0, and this function sets no last error.
DWORD WINAPI GetLengthSid(PSID sid) { return SidValid(sid) ? SidLength(sid) : 0; }

BOOL WINAPI EqualSid(PSID sid1, PSID sid2) {
    if (!SidValid(sid1) || !SidValid(sid2)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // ERROR_SUCCESS is set even when the SIDs differ, so a caller can tell a FALSE for unequal
    // SIDs from a FALSE for invalid ones.
    SetLastError(ERROR_SUCCESS);
    // Comparing lengths first keeps memcmp from reading past the shorter SID.
    return SidLength(sid1) == SidLength(sid2) && std::memcmp(sid1, sid2, SidLength(sid1)) == 0;
}

BOOL WINAPI CopySid(DWORD destinationLength, PSID destination, PSID source) {
    if (!SidValid(source)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // destinationLength is in bytes.
    if (!destination || destinationLength < SidLength(source)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(destination, source, SidLength(source));
    return TRUE;
}

BOOL WINAPI ConvertSidToStringSidA(PSID sid, LPSTR* stringSid) { return ConvertSidToString(sid, stringSid); }

BOOL WINAPI ConvertSidToStringSidW(PSID sid, LPWSTR* stringSid) { return ConvertSidToString(sid, stringSid); }

BOOL WINAPI ConvertStringSidToSidA(LPCSTR stringSid, PSID* sid) {
    if (!stringSid || !sid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SidBytes bytes;
    if (!ParseStringSid(stringSid, bytes)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // The result block comes from LocalAlloc, and the caller frees it with LocalFree.
    auto* block = LocalAlloc(LMEM_FIXED, bytes.size());
    if (!block) return FALSE;
    std::memcpy(block, bytes.data(), bytes.size());
    *sid = block;
    return TRUE;
}

BOOL WINAPI LookupAccountNameA(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidSize,
                               LPSTR referencedDomainName, LPDWORD domainSize, PSID_NAME_USE use) {
    if (!accountName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // `systemGiven` records whether a system name was passed at all. A null name and an empty name
    // both skip the machine check.
    return LookupAccountNameCommon<char>(systemName ? FromAnsi(systemName) : std::u16string(), FromAnsi(accountName),
                                         sid, sidSize, referencedDomainName, domainSize, use, systemName != nullptr);
}

BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize,
                               LPWSTR referencedDomainName, LPDWORD domainSize, PSID_NAME_USE use) {
    if (!accountName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return LookupAccountNameCommon<WCHAR>(systemName ? std::u16string(systemName) : std::u16string(),
                                          std::u16string(accountName), sid, sidSize, referencedDomainName, domainSize,
                                          use, systemName != nullptr);
}

}  // extern "C"
