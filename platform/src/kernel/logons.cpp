// The machine's added accounts, who is logged on (its own accounts and those of a domain),
// and the local account list that NetUserEnum answers.
#include <algorithm>
#include <cstring>

#include "platform/store.h"
#include "platform/text.h"
#include "security_internal.h"
#include "win/clock.h"
#include "win/lm.h"
#include "win/memory.h"
#include "win/registry.h"

using namespace platform;
using namespace platform::kernel;

namespace {

// Appended to a profile's SID under HKEY_USERS.
constexpr const char16_t* kVolatileEnvironment = u"\\Volatile Environment";
constexpr DWORD kFirstAddedRid = 1002;  // 1001 is the environment's own user when no account names it

// A valid name has 1 to 20 characters, no control characters or listed punctuation, no trailing
// dot, and not only dots and blanks. For example, "a b" passes but ". ." fails.
bool ValidAccountName(std::u16string_view name) {
    if (name.empty() || name.size() > 20 || name.back() == u'.') return false;
    bool onlyDotsAndBlanks = true;
    for (char16_t c : name) {
        if (c < 0x20 || std::u16string_view(u"\"/\\[]:;|=,+*?<>@").find(c) != std::u16string_view::npos) return false;
        onlyDotsAndBlanks = onlyDotsAndBlanks && (c == u'.' || c == u' ');
    }
    return !onlyDotsAndBlanks;
}

// The machine's own SID prefix, "S-1-5-21-x-y-z-", taken from its Administrator account.
std::string MachineSidPrefix() {
    // Empty when no Administrator account exists or its SID has no dash. Added accounts then get a
    // bare RID as their SID.
    Account administrator;
    if (!FindAccount(u"Administrator", administrator)) return {};
    auto dash = administrator.sid.rfind('-');
    return dash == std::string::npos ? std::string() : administrator.sid.substr(0, dash + 1);
}

// Parses the digits after the last dash. For example, "S-1-5-21-1-2-3-1003" gives 1003; a SID with
// no dash gives 0.
DWORD RidOf(const std::string& sid) {
    auto dash = sid.rfind('-');
    return dash == std::string::npos ? 0 : static_cast<DWORD>(std::strtoul(sid.c_str() + dash + 1, nullptr, 10));
}

bool SetString(HKEY key, const char16_t* name, const std::u16string& value) {
    // The byte count includes the terminating zero.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// What a logon writes into the profile's volatile environment.
struct Environment {
    std::u16string logonServer, domain, dnsDomain, name;  // dnsDomain only for a domain logon
};

// The profile key is created without REG_OPTION_VOLATILE, and only the environment subkey under it
// is volatile.
bool WriteVolatileEnvironment(const std::string& sidText, const Environment& e) {
    HKEY profile = nullptr;
    const std::u16string sid = ToUtf16(sidText);
    if (RegCreateKeyExW(HKEY_USERS, sid.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &profile, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(profile);
    HKEY key = nullptr;
    const std::u16string path = sid + kVolatileEnvironment;
    if (RegCreateKeyExW(HKEY_USERS, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The writes stop at the first failure. USERDNSDOMAIN is written only for a non-empty DNS
    // domain.
    bool ok = SetString(key, u"LOGONSERVER", u"\\\\" + e.logonServer) && SetString(key, u"USERDOMAIN", e.domain) &&
              (e.dnsDomain.empty() || SetString(key, u"USERDNSDOMAIN", e.dnsDomain)) &&
              SetString(key, u"USERNAME", e.name) && SetString(key, u"USERPROFILE", u"C:\\Users\\" + e.name) &&
              SetString(key, u"HOMEDRIVE", u"C:") && SetString(key, u"HOMEPATH", u"\\Users\\" + e.name);
    RegCloseKey(key);
    return ok;
}

void DeleteVolatileEnvironment(const std::string& sid) {
    const std::u16string path = ToUtf16(sid) + kVolatileEnvironment;
    // The subtree is emptied, then the key itself is deleted.
    RegDeleteTreeW(HKEY_USERS, path.c_str());
    RegDeleteKeyW(HKEY_USERS, path.c_str());
}

// The string value of a key, or empty.
std::u16string ReadString(HKEY key, const char16_t* name) {
    WCHAR data[256] = {};
    // One WCHAR is held back, so the zero-filled buffer always ends in a zero. A longer value
    // fails and reads as empty.
    DWORD size = sizeof data - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::u16string(data);
}

// The profile (its SID) whose volatile environment is that of "DOMAIN\name"; empty when
// none is.
std::string ProfileOfDomainLogon(std::u16string_view domain, std::u16string_view name) {
    WCHAR sid[256];
    // Enumeration ends at the first failing index. Profiles without a volatile environment are
    // skipped.
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(HKEY_USERS, i, sid, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        const std::u16string path = std::u16string(sid) + kVolatileEnvironment;
        if (RegOpenKeyExW(HKEY_USERS, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        const bool match = EqualsIgnoreCase(std::u16string_view(ReadString(key, u"USERDOMAIN")), domain) &&
                           EqualsIgnoreCase(std::u16string_view(ReadString(key, u"USERNAME")), name);
        RegCloseKey(key);
        // The first profile whose USERDOMAIN and USERNAME both match case-insensitively wins.
        if (match) return ToUtf8(std::u16string(sid));
    }
    return {};
}

bool SetLoggedOn(const std::u16string& listed, bool loggedOn) {
    try {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // A logon stores the current FILETIME as a 64-bit count. A logoff stores 0.
        store::SetLoggedOn(ToUtf8(listed), loggedOn,
                           loggedOn ? static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime)
                                    : 0);
        return true;
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
}

// Bytes of a string with its zero.
size_t StringBytes(const std::u16string& text) { return (text.size() + 1) * sizeof(WCHAR); }

}  // namespace

namespace platform {

// Rejects invalid or already known names before the store is touched. The store then holds the new
// row, and Accounts() reports it when no AccountSource is installed.
bool AddAccount(std::u16string_view name, bool administrator, Account* added) {
    if (!ValidAccountName(name)) {
        SetLastError(ERROR_INVALID_ACCOUNT_NAME);
        return false;
    }
    Account existing;
    if (FindAccount(name, existing)) {
        SetLastError(ERROR_USER_EXISTS);
        return false;
    }
    try {
        // New RIDs start at 1002 and go one past the highest RID in the store. For example, rows
        // with 1002 and 1005 give 1006.
        DWORD rid = kFirstAddedRid;
        for (const auto& row : store::Accounts()) rid = std::max(rid, RidOf(row.sid) + 1);
        store::Account row;
        row.name = ToUtf8(name);
        row.sid = MachineSidPrefix() + std::to_string(rid);
        row.admin = administrator;
        row.groups = {kSidEveryone, kSidAuthenticatedUsers, kSidUsers};
        if (administrator) row.groups.push_back(kSidAdministrators);
        store::PutAccount(row);
        // When the new row cannot be found again, for example because an installed AccountSource
        // does not list it, this returns false without setting a last error of its own.
        if (added && !FindAccount(name, *added)) return false;
        return true;
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
}

bool LogOnAccount(std::u16string_view name) {
    Account account;
    // An account with an empty SID has no profile to write, so it counts as unknown.
    if (!FindAccount(name, account) || account.sid.empty()) {
        SetLastError(ERROR_NO_SUCH_USER);
        return false;
    }
    if (!SetLoggedOn(account.name, true)) return false;
    const std::u16string machine = MachineName();
    // A local logon uses the machine name as both logon server and domain, and has no DNS domain.
    if (!WriteVolatileEnvironment(account.sid, {machine, machine, u"", account.name})) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

bool LogOnDomainAccount(const DomainLogon& logon) {
    SidBytes sid;
    // The domain and logon server must also pass the account-name rules. The DNS domain only has
    // to be non-empty.
    if (!ValidAccountName(logon.name) || !ValidAccountName(logon.domain) || !ValidAccountName(logon.logonServer) ||
        logon.dnsDomain.empty()) {
        SetLastError(ERROR_INVALID_ACCOUNT_NAME);
        return false;
    }
    if (!ParseStringSid(logon.sid, sid)) {
        SetLastError(ERROR_INVALID_SID);
        return false;
    }
    // Only one profile may hold a given DOMAIN\name logon. A second one fails with
    // ERROR_USER_EXISTS.
    if (!ProfileOfDomainLogon(logon.domain, logon.name).empty()) {
        SetLastError(ERROR_USER_EXISTS);
        return false;
    }
    // The store records the domain logon as "DOMAIN\name". LogOffAccount expects that same form.
    if (!SetLoggedOn(logon.domain + u"\\" + logon.name, true)) return false;
    if (!WriteVolatileEnvironment(logon.sid, {logon.logonServer, logon.domain, logon.dnsDomain, logon.name})) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

bool LogOffAccount(std::u16string_view name) {
    // A backslash marks a domain logon, which is found through its volatile environment rather
    // than the account list.
    const size_t slash = name.find(u'\\');
    if (slash != std::u16string_view::npos) {
        const std::string sid = ProfileOfDomainLogon(name.substr(0, slash), name.substr(slash + 1));
        if (sid.empty()) {
            SetLastError(ERROR_NO_SUCH_USER);
            return false;
        }
        if (!SetLoggedOn(std::u16string(name), false)) return false;
        DeleteVolatileEnvironment(sid);
        return true;
    }
    Account account;
    if (!FindAccount(name, account)) {
        SetLastError(ERROR_NO_SUCH_USER);
        return false;
    }
    // The local account's name as stored is recorded, so a logoff matches the logon whatever case
    // the caller used.
    if (!SetLoggedOn(account.name, false)) return false;
    DeleteVolatileEnvironment(account.sid);
    return true;
}

std::vector<std::u16string> LoggedOnAccounts() {
    std::vector<std::u16string> out;
    try {
        // A store failure ends the list early, so the result may be empty or partial.
        for (const auto& name : store::LoggedOnAccounts()) out.push_back(ToUtf16(name));
    } catch (const std::exception&) {
    }
    return out;
}

}  // namespace platform

extern "C" {

NET_API_STATUS WINAPI NetUserEnum(LPCWSTR serverName, DWORD level, DWORD filter, LPBYTE* buffer,
                                  DWORD preferredMaximumLength, LPDWORD entriesRead, LPDWORD totalEntries,
                                  LPDWORD resumeHandle) {
    // resumeHandle is optional. Without it, every call starts at the first account.
    if (!buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = 0;
    *totalEntries = 0;
    // Leading backslashes are dropped, and the rest must equal the machine name
    // case-insensitively.
    if (serverName && *serverName) {
        std::u16string_view server(serverName);
        while (!server.empty() && server.front() == u'\\') server.remove_prefix(1);
        if (!EqualsIgnoreCase(server, std::u16string_view(MachineName()))) return NERR_InvalidComputer;
    }
    if (level != 0 && level != 1) return ERROR_INVALID_LEVEL;
    // The filter's bits name the kinds of account (FILTER_x is UF_x >> 8); 0 takes every
    // kind. SYSTEM is no user account.
    std::vector<Account> users;
    for (auto& a : Accounts())
        if (a.sid != kSidLocalSystem && (filter == 0 || (filter & (a.kind >> 8)))) users.push_back(std::move(a));
    // The resume value is an index into the filtered list, so it stays valid only while the
    // account list is unchanged.
    const size_t first = resumeHandle ? *resumeHandle : 0;
    *totalEntries = static_cast<DWORD>(users.size());
    // A resume value past the end returns success with no entries and resets the handle.
    if (first >= users.size()) {
        if (resumeHandle) *resumeHandle = 0;
        return NERR_Success;
    }
    const size_t recordSize = level == 0 ? sizeof(USER_INFO_0) : sizeof(USER_INFO_1);
    const std::u16string empty;
    // Each entry takes its record, the name with its zero, and at level 1 three empty strings of
    // one WCHAR each. For example, "Guest" at level 0 takes sizeof(USER_INFO_0) + 12 bytes.
    auto entryBytes = [&](const Account& a) {
        return recordSize + StringBytes(a.name) + (level == 1 ? 3 * StringBytes(empty) : 0);
    };
    size_t count = 0, bytes = 0;
    for (size_t i = first; i < users.size(); ++i) {
        size_t more = entryBytes(users[i]);
        // At least one entry is always returned, even when it alone exceeds
        // preferredMaximumLength.
        if (count > 0 && preferredMaximumLength != MAX_PREFERRED_LENGTH && bytes + more > preferredMaximumLength) break;
        bytes += more;
        ++count;
    }
    // One block holds the records first and their strings after them, so NetApiBufferFree releases
    // everything with one LocalFree.
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
    if (!block) return ERROR_NOT_ENOUGH_MEMORY;
    // Strings start right after the last record. put() hands out consecutive slots there.
    auto* text = reinterpret_cast<WCHAR*>(block + count * recordSize);
    auto put = [&](const std::u16string& s) {
        WCHAR* at = text;
        std::memcpy(at, s.c_str(), StringBytes(s));
        text += s.size() + 1;
        return at;
    };
    for (size_t i = 0; i < count; ++i) {
        const Account& a = users[first + i];
        if (level == 0) {
            reinterpret_cast<USER_INFO_0*>(block)[i].usri0_name = put(a.name);
        } else {
            auto& r = reinterpret_cast<USER_INFO_1*>(block)[i];
            const bool guest = EqualsIgnoreCase(std::u16string_view(a.name), std::u16string_view(u"Guest"));
            r.usri1_name = put(a.name);
            r.usri1_password = nullptr;
            r.usri1_password_age = 0;
            // Administrators rank first. Otherwise an account named Guest gets guest privilege and
            // every other account user privilege.
            r.usri1_priv = a.administrator ? USER_PRIV_ADMIN : guest ? USER_PRIV_GUEST : USER_PRIV_USER;
            r.usri1_home_dir = put(empty);
            r.usri1_comment = put(empty);
            // The account named Guest is always reported as disabled.
            r.usri1_flags = UF_SCRIPT | a.kind | (guest ? UF_ACCOUNTDISABLE : 0);
            r.usri1_script_path = put(empty);
        }
    }
    *buffer = block;
    *entriesRead = static_cast<DWORD>(count);
    // When entries remain, the resume handle points at the next index and ERROR_MORE_DATA is
    // returned. Otherwise the handle is reset to 0.
    const bool more = first + count < users.size();
    if (resumeHandle) *resumeHandle = more ? static_cast<DWORD>(first + count) : 0;
    return more ? ERROR_MORE_DATA : NERR_Success;
}

NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer) {
    // A null buffer is accepted and returns success.
    if (buffer) LocalFree(buffer);
    return NERR_Success;
}

}  // extern "C"
