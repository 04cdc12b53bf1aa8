// Privileges of tokens, and the machine's restart and shutdown requests that need one.
#include <cstring>

#include "identity_internal.h"
#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "win/clock.h"
#include "win/process.h"
#include "win/shutdown.h"

using namespace platform;
using namespace platform::kernel;

namespace {

// Privilege names and their LUIDs, as Windows numbers them.
struct PrivilegeName {
    const char* name;
    DWORD luid;
};
const PrivilegeName kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},     {"SeAssignPrimaryTokenPrivilege", 3}, {"SeLockMemoryPrivilege", 4},
    {"SeIncreaseQuotaPrivilege", 5},   {"SeMachineAccountPrivilege", 6},     {"SeTcbPrivilege", 7},
    {SE_SECURITY_NAME, 8},             {SE_TAKE_OWNERSHIP_NAME, 9},          {SE_LOAD_DRIVER_NAME, 10},
    {"SeSystemProfilePrivilege", 11},  {SE_SYSTEMTIME_NAME, 12},             {"SeProfileSingleProcessPrivilege", 13},
    {"SeIncreaseBasePriorityPrivilege", 14}, {"SeCreatePagefilePrivilege", 15}, {"SeCreatePermanentPrivilege", 16},
    {SE_BACKUP_NAME, 17},              {SE_RESTORE_NAME, 18},                {SE_SHUTDOWN_NAME, 19},
    {SE_DEBUG_NAME, 20},               {"SeAuditPrivilege", 21},             {"SeSystemEnvironmentPrivilege", 22},
    {SE_CHANGE_NOTIFY_NAME, 23},       {"SeRemoteShutdownPrivilege", 24},    {"SeUndockPrivilege", 25},
    {SE_IMPERSONATE_NAME, 29},         {"SeCreateGlobalPrivilege", 30},      {"SeIncreaseWorkingSetPrivilege", 33},
    {"SeTimeZonePrivilege", 34},
};

constexpr DWORD kShutdown = 19, kChangeNotify = 23;

// Each code unit is widened through its unsigned type before the comparison. A char byte such as
// 0xE9 becomes U+00E9, not a sign-extended value, so each UTF-8 byte of the name counts as one
// character of its own. A match returns the table's LUID with HighPart 0.
template <class Char>
BOOL LookupPrivilege(const Char* name, PLUID luid) {
    if (!name || !luid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string wanted;
    for (const Char* p = name; *p; ++p) wanted.push_back(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(*p)));
    for (const auto& known : kPrivileges) {
        if (EqualsIgnoreCase(std::u16string_view(wanted), std::u16string_view(ToUtf16(known.name)))) {
            luid->LowPart = known.luid;
            luid->HighPart = 0;
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

}  // namespace

namespace platform {

// Guest, compared without regard to case, holds only change-notify, enabled. Any other account
// holds five privileges, of which only change-notify is enabled. Administrators add nine more,
// with 29 and 30 enabled, so an administrator has 14 entries, 3 of them enabled.
std::vector<HeldPrivilege> PrivilegesOf(const Account& account) {
    if (EqualsIgnoreCase(std::u16string_view(account.name), std::u16string_view(u"Guest"))) return {{kChangeNotify, true}};
    std::vector<HeldPrivilege> held{{kShutdown, false}, {kChangeNotify, true}, {25, false}, {33, false}, {34, false}};
    if (account.administrator) {
        for (DWORD luid : {8u, 9u, 10u, 12u, 17u, 18u, 20u, 29u, 30u}) held.push_back({luid, luid == 29 || luid == 30});
    }
    return held;
}

namespace kernel {

// Only held LUIDs become keys in enabled. AdjustTokenPrivileges treats a LUID missing from the map
// as not assigned.
std::shared_ptr<PrivilegeState> InitialPrivileges(const Account& account) {
    auto state = std::make_shared<PrivilegeState>();
    for (const auto& p : PrivilegesOf(account)) state->enabled[p.luid] = p.enabledByDefault;
    return state;
}

}  // namespace kernel
}  // namespace platform

extern "C" {

// The system name argument is not used: every lookup goes through the same table.
BOOL WINAPI LookupPrivilegeValueA(LPCSTR, LPCSTR name, PLUID luid) { return LookupPrivilege(name, luid); }

BOOL WINAPI LookupPrivilegeValueW(LPCWSTR, LPCWSTR name, PLUID luid) { return LookupPrivilege(name, luid); }

// Works under the token's privilege lock in two passes. It first gathers into a map only the LUIDs
// whose state would really change, so a previousState buffer that is too small fails before
// anything is altered. It then applies the changes.
BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                                  PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
    auto object = LookupHandleAs<TokenObject>(token);
    if (!object) return FALSE;
    // With disableAll set, newState is not read and may be null.
    if (!disableAll && !newState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& state = *object->privileges;
    std::lock_guard guard(state.lock);
    // What changes, checked before anything is changed.
    std::map<DWORD, bool> changes;
    bool allAssigned = true;
    if (disableAll) {
        for (const auto& [luid, enabled] : state.enabled)
            if (enabled) changes[luid] = false;
    } else {
        // Each entry is compared with the state before the call, not with earlier entries of the
        // same request. Entries with a nonzero HighPart or a LUID not held are skipped, yet the
        // call still returns TRUE.
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const auto& entry = newState->Privileges[i];
            auto held = state.enabled.find(entry.Luid.LowPart);
            if (entry.Luid.HighPart != 0 || held == state.enabled.end()) {
                allAssigned = false;
                continue;
            }
            bool enable = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
            if (held->second != enable) changes[held->first] = enable;
        }
    }
    if (previousState) {
        // There is room for the changed entries but never fewer than one. For example, two changes
        // need offsetof(Privileges) plus two LUID_AND_ATTRIBUTES. returnLength gets this size even
        // when the buffer is too small.
        const DWORD needed = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                                std::max<size_t>(changes.size(), 1) * sizeof(LUID_AND_ATTRIBUTES));
        if (returnLength) *returnLength = needed;
        if (bufferLength < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        previousState->PrivilegeCount = static_cast<DWORD>(changes.size());
        DWORD i = 0;
        for (const auto& [luid, enable] : changes)
            previousState->Privileges[i++] = {{luid, 0}, enable ? DWORD{0} : DWORD{SE_PRIVILEGE_ENABLED}};
    }
    for (const auto& [luid, enable] : changes) state.enabled[luid] = enable;
    // Success also sets the last error, which is how ERROR_NOT_ALL_ASSIGNED is told apart from a
    // full success.
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason) {
    // EWX_FORCE and EWX_FORCEIFHUNG are removed before the check, so EWX_REBOOT | EWX_FORCE
    // passes. Any other extra bit fails.
    const UINT action = flags & ~(EWX_FORCE | EWX_FORCEIFHUNG);
    if (action != EWX_LOGOFF && action != EWX_SHUTDOWN && action != EWX_REBOOT && action != EWX_POWEROFF &&
        action != (EWX_SHUTDOWN | EWX_POWEROFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Logoff needs no privilege. The other actions need kShutdown enabled on the process token.
    // PrivilegesOf gives it to non-Guest accounts but disabled, so it must be enabled through
    // AdjustTokenPrivileges first.
    if (action != EWX_LOGOFF) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return FALSE;
        auto object = LookupHandleAs<TokenObject>(token);
        bool enabled = false;
        // A handle that is not a TokenObject leaves enabled false, and the call fails with
        // ERROR_PRIVILEGE_NOT_HELD.
        if (object) {
            std::lock_guard guard(object->privileges->lock);
            auto it = object->privileges->enabled.find(kShutdown);
            enabled = it != object->privileges->enabled.end() && it->second;
        }
        CloseHandle(token);
        if (!enabled) {
            SetLastError(ERROR_PRIVILEGE_NOT_HELD);
            return FALSE;
        }
    }
    try {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // The request goes to store::RecordShutdown with the FILETIME as one 64-bit count, high
        // part in the upper 32 bits.
        store::RecordShutdown({flags, reason, ToUtf8(ProcessAccount().name),
                               static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime)});
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
