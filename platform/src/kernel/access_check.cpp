// What a token tells about itself, security descriptors with their access control lists,
// and the access check over them.
#include <cstring>

#include "identity_internal.h"
#include "platform/handles.h"
#include "security_internal.h"
#include "win/process.h"

using namespace platform;
using namespace platform::kernel;

namespace {

// The SIDs a token answers for: its user first, then its groups.
std::vector<SidBytes> TokenSids(const TokenObject& token) {
    std::vector<SidBytes> sids;
    SidBytes bytes;
    // SIDs that fail to parse are skipped, so index 0 holds the user only when the user SID
    // parses.
    if (ParseStringSid(token.account.sid, bytes)) sids.push_back(bytes);
    for (const auto& group : token.account.groups)
        if (ParseStringSid(group, bytes)) sids.push_back(bytes);
    return sids;
}

// A SID matches only when both its length and every byte are equal. An invalid SID never matches.
bool Holds(const std::vector<SidBytes>& sids, const void* sid) {
    if (!SidValid(sid)) return false;
    for (const auto& s : sids)
        if (s.size() == SidLength(sid) && std::memcmp(s.data(), sid, s.size()) == 0) return true;
    return false;
}

// Packs SID_AND_ATTRIBUTES records followed by their SIDs (pointer-aligned).
size_t PackSids(BYTE* base, size_t recordsAt, const std::vector<SidBytes>& sids, DWORD attributes, bool write) {
    // This is called twice: first with write false to learn the total size (base may then be
    // null), then to fill the buffer. Record pointers refer to base, so GetTokenInformation moves
    // them afterwards.
    size_t at = recordsAt + sids.size() * sizeof(SID_AND_ATTRIBUTES);
    for (size_t i = 0; i < sids.size(); ++i) {
        if (write) {
            SID_AND_ATTRIBUTES record{base + at, attributes};
            std::memcpy(base + recordsAt + i * sizeof record, &record, sizeof record);
            std::memcpy(base + at, sids[i].data(), sids[i].size());
        }
        at += sids[i].size();
    }
    return at;
}

// A security descriptor's parts, from its absolute or self-relative form.
struct Descriptor {
    // Each pointer is null when that part is absent; dacl is also forced to null whenever
    // daclPresent is false.
    const void* owner = nullptr;
    const void* group = nullptr;
    const ACL* dacl = nullptr;
    bool daclPresent = false;
};

// In self-relative form the owner, group and DACL are byte offsets from the descriptor's start,
// and 0 means absent. Owner and group SIDs are validated here, but the DACL is left for AclValid.
bool ReadDescriptor(const void* pointer, Descriptor& out) {
    if (!pointer) return false;
    auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(pointer);
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return false;
    if (sd->Control & SE_SELF_RELATIVE) {
        auto* rel = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(pointer);
        auto* base = static_cast<const BYTE*>(pointer);
        out.owner = rel->Owner ? base + rel->Owner : nullptr;
        out.group = rel->Group ? base + rel->Group : nullptr;
        out.dacl = rel->Dacl ? reinterpret_cast<const ACL*>(base + rel->Dacl) : nullptr;
    } else {
        out.owner = sd->Owner;
        out.group = sd->Group;
        out.dacl = sd->Dacl;
    }
    out.daclPresent = (sd->Control & SE_DACL_PRESENT) != 0;
    if (!out.daclPresent) out.dacl = nullptr;
    return (!out.owner || SidValid(out.owner)) && (!out.group || SidValid(out.group));
}

// Revisions from ACL_REVISION to 4 are accepted. Every ACE header must fit inside AclSize and be
// at least a header long. Without that minimum, a zero AceSize would leave the walk stuck in
// place, and AceEnd and AccessCheck rely on this walk to stay in bounds.
bool AclValid(const ACL* acl) {
    if (acl->AclRevision < ACL_REVISION || acl->AclRevision > 4 || acl->AclSize < sizeof(ACL)) return false;
    size_t at = sizeof(ACL);
    auto* bytes = reinterpret_cast<const BYTE*>(acl);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        if (at + sizeof(ACE_HEADER) > acl->AclSize) return false;
        ACE_HEADER header;
        std::memcpy(&header, bytes + at, sizeof header);
        if (header.AceSize < sizeof(ACE_HEADER) || at + header.AceSize > acl->AclSize) return false;
        at += header.AceSize;
    }
    return true;
}

// The end of the ACEs of a valid ACL.
size_t AceEnd(const ACL* acl) {
    // This relies on AclValid having passed. For example, ACEs of 20 and 24 bytes after the 8-byte
    // ACL header end at 52.
    size_t at = sizeof(ACL);
    auto* bytes = reinterpret_cast<const BYTE*>(acl);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER header;
        std::memcpy(&header, bytes + at, sizeof header);
        at += header.AceSize;
    }
    return at;
}

// The new ACE is appended after the last one, with zero flags. The ACL's revision is raised to the
// requested one but never lowered.
BOOL AddAce(PACL acl, DWORD revision, BYTE type, DWORD mask, PSID sid) {
    if (!acl || !AclValid(acl)) {
        SetLastError(ERROR_INVALID_ACL);
        return FALSE;
    }
    if (revision < ACL_REVISION || revision > 4) {
        SetLastError(ERROR_REVISION_MISMATCH);
        return FALSE;
    }
    if (!SidValid(sid)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // The ACE is the fixed part up to SidStart plus the SID, so a 12-byte SID gives a 20-byte ACE.
    const size_t size = offsetof(ACCESS_ALLOWED_ACE, SidStart) + SidLength(sid);
    const size_t at = AceEnd(acl);
    if (at + size > acl->AclSize) {
        SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    auto* bytes = reinterpret_cast<BYTE*>(acl) + at;
    ACE_HEADER header{type, 0, static_cast<WORD>(size)};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + offsetof(ACCESS_ALLOWED_ACE, Mask), &mask, 4);
    std::memcpy(bytes + offsetof(ACCESS_ALLOWED_ACE, SidStart), sid, SidLength(sid));
    ++acl->AceCount;
    if (acl->AclRevision < revision) acl->AclRevision = static_cast<BYTE>(revision);
    return TRUE;
}

// Only absolute descriptors can be edited, since self-relative ones hold offsets rather than
// pointers.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR descriptor) {
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return nullptr;
    }
    if (sd->Control & SE_SELF_RELATIVE) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return nullptr;
    }
    return sd;
}

// Sets the owner or the group of an absolute descriptor, with its "defaulted" bit.
BOOL SetDescriptorSid(PSECURITY_DESCRIPTOR descriptor, PSID SECURITY_DESCRIPTOR::*part, PSID sid, WORD defaultedBit,
                      BOOL defaulted) {
    auto* sd = Absolute(descriptor);
    if (!sd) return FALSE;
    // The pointer itself is stored, not the SID's bytes, so the caller keeps the SID alive for as
    // long as the descriptor is used.
    sd->*part = sid;
    sd->Control = static_cast<WORD>(defaulted ? sd->Control | defaultedBit : sd->Control & ~defaultedBit);
    return TRUE;
}

}  // namespace

extern "C" {

// The answer is built in a scratch buffer, its size is reported, and only then is it copied. A
// first call with too small a buffer therefore tells the caller how much to supply.
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD infoLength,
                                PDWORD returnLength) {
    auto object = LookupHandleAs<TokenObject>(token);
    if (!object) return FALSE;
    if (!returnLength) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    std::vector<BYTE> out;
    switch (infoClass) {
        case TokenUser: {
            SidBytes user;
            // A user SID that does not parse is replaced by a fixed placeholder so the call still
            // succeeds.
            if (!ParseStringSid(object->account.sid, user)) user = {SID_REVISION, 0, 0, 0, 0, 0, 0, 0};
            out.resize(PackSids(nullptr, 0, {user}, 0, false));
            PackSids(out.data(), 0, {user}, 0, true);
            break;
        }
        case TokenGroups: {
            std::vector<SidBytes> groups = TokenSids(*object);
            // The user is dropped when the account names one, so only groups are listed.
            if (!groups.empty() && !object->account.sid.empty()) groups.erase(groups.begin());
            const size_t recordsAt = offsetof(TOKEN_GROUPS, Groups);
            const DWORD attributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
            out.resize(PackSids(nullptr, recordsAt, groups, attributes, false));
            DWORD count = static_cast<DWORD>(groups.size());
            // The group count goes into the TOKEN_GROUPS header ahead of the records.
            std::memcpy(out.data(), &count, 4);
            PackSids(out.data(), recordsAt, groups, attributes, true);
            break;
        }
        case TokenPrivileges: {
            std::map<DWORD, bool> held;
            {
                // The privileges are copied under their lock and laid out afterwards; the map
                // yields entries in ascending LUID order.
                std::lock_guard guard(object->privileges->lock);
                held = object->privileges->enabled;
            }
            out.resize(offsetof(TOKEN_PRIVILEGES, Privileges) + held.size() * sizeof(LUID_AND_ATTRIBUTES));
            DWORD count = static_cast<DWORD>(held.size());
            std::memcpy(out.data(), &count, 4);
            size_t i = 0;
            for (const auto& [luid, enabled] : held) {
                LUID_AND_ATTRIBUTES entry{{luid, 0}, enabled ? DWORD{SE_PRIVILEGE_ENABLED} : DWORD{0}};
                std::memcpy(out.data() + offsetof(TOKEN_PRIVILEGES, Privileges) + i++ * sizeof entry, &entry,
                            sizeof entry);
            }
            break;
        }
        case TokenType: {
            DWORD type = object->type;
            out.assign(reinterpret_cast<BYTE*>(&type), reinterpret_cast<BYTE*>(&type) + 4);
            break;
        }
        case TokenImpersonationLevel: {
            // An impersonation level exists only on impersonation tokens.
            if (object->type != TokenImpersonation) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            DWORD level = object->level;
            out.assign(reinterpret_cast<BYTE*>(&level), reinterpret_cast<BYTE*>(&level) + 4);
            break;
        }
        case TokenElevation: {
            TOKEN_ELEVATION elevation{object->account.administrator ? 1u : 0u};
            out.assign(reinterpret_cast<BYTE*>(&elevation), reinterpret_cast<BYTE*>(&elevation) + sizeof elevation);
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    *returnLength = static_cast<DWORD>(out.size());
    if (!info || infoLength < out.size()) {
        SetLastError(infoLength < out.size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_NOACCESS);
        return FALSE;
    }
    // The SIDs' pointers were made against the scratch buffer: move them to the caller's.
    if (infoClass == TokenUser || infoClass == TokenGroups) {
        const size_t recordsAt = infoClass == TokenUser ? 0 : offsetof(TOKEN_GROUPS, Groups);
        // For example, a SID at offset 40 in the scratch buffer ends up pointing at info+40.
        const size_t count = infoClass == TokenUser ? 1 : (out.size() > 4 ? *reinterpret_cast<DWORD*>(out.data()) : 0);
        for (size_t i = 0; i < count; ++i) {
            SID_AND_ATTRIBUTES record;
            std::memcpy(&record, out.data() + recordsAt + i * sizeof record, sizeof record);
            record.Sid = static_cast<BYTE*>(info) + (static_cast<BYTE*>(record.Sid) - out.data());
            std::memcpy(out.data() + recordsAt + i * sizeof record, &record, sizeof record);
        }
    }
    std::memcpy(info, out.data(), out.size());
    return TRUE;
}

// Without a token, an identification-level impersonation token is made for the effective account.
// A supplied token must already be an impersonation token.
BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sidToCheck, PBOOL isMember) {
    if (!isMember || !SidValid(sidToCheck)) {
        SetLastError(!isMember ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SID);
        return FALSE;
    }
    std::shared_ptr<TokenObject> object;
    if (token) {
        object = LookupHandleAs<TokenObject>(token);
        if (!object) return FALSE;
        if (object->type != TokenImpersonation) {
            SetLastError(ERROR_NO_IMPERSONATION_TOKEN);
            return FALSE;
        }
    } else {
        object = MakeToken(EffectiveAccount(), TokenImpersonation, SecurityIdentification);
    }
    *isMember = Holds(TokenSids(*object), sidToCheck) ? TRUE : FALSE;
    return TRUE;
}

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
    if (!descriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    // The descriptor starts absolute, with no owner, group or DACL and no control bits.
    std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted) {
    return SetDescriptorSid(descriptor, &SECURITY_DESCRIPTOR::Owner, owner, SE_OWNER_DEFAULTED, defaulted);
}

BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted) {
    return SetDescriptorSid(descriptor, &SECURITY_DESCRIPTOR::Group, group, SE_GROUP_DEFAULTED, defaulted);
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) {
    auto* sd = Absolute(descriptor);
    if (!sd) return FALSE;
    // Both DACL bits are cleared first so each call sets them afresh. Passing present with a null
    // DACL leaves the DACL present but empty, which AccessCheck treats as granting everything.
    WORD control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (present) {
        control |= SE_DACL_PRESENT;
        if (defaulted) control |= SE_DACL_DEFAULTED;
        sd->Dacl = dacl;
    } else {
        sd->Dacl = nullptr;
    }
    sd->Control = control;
    return TRUE;
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    Descriptor parts;
    if (!ReadDescriptor(descriptor, parts) || (parts.dacl && !AclValid(parts.dacl))) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI InitializeAcl(PACL acl, DWORD length, DWORD revision) {
    // AclSize is a WORD, so lengths above 0xFFFF are refused.
    if (!acl || length < sizeof(ACL) || length > 0xFFFF) {
        SetLastError(!acl || length > 0xFFFF ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (revision < ACL_REVISION || revision > 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    acl->AclRevision = static_cast<BYTE>(revision);
    acl->Sbz1 = 0;
    // The size is rounded down to a multiple of 4: 30 becomes 28.
    acl->AclSize = static_cast<WORD>(length & ~DWORD{3});
    acl->AceCount = 0;
    acl->Sbz2 = 0;
    return TRUE;
}

BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD revision, DWORD accessMask, PSID sid) {
    return AddAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, accessMask, sid);
}

BOOL WINAPI AddAccessDeniedAce(PACL acl, DWORD revision, DWORD accessMask, PSID sid) {
    return AddAce(acl, revision, ACCESS_DENIED_ACE_TYPE, accessMask, sid);
}

void WINAPI MapGenericMask(PDWORD accessMask, PGENERIC_MAPPING mapping) {
    if (!accessMask || !mapping) return;
    DWORD mask = *accessMask;
    // Each generic bit adds the mapping's rights for it, and all generic bits are then removed.
    // For example, GENERIC_READ with GenericRead 0x1 yields 0x1.
    if (mask & GENERIC_READ) mask |= mapping->GenericRead;
    if (mask & GENERIC_WRITE) mask |= mapping->GenericWrite;
    if (mask & GENERIC_EXECUTE) mask |= mapping->GenericExecute;
    if (mask & GENERIC_ALL) mask |= mapping->GenericAll;
    *accessMask = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Arguments, token and descriptor are checked first, each failure returning FALSE. Once the check
// runs, a denial still returns TRUE with accessStatus FALSE, so the return value reports whether
// the call worked and accessStatus reports the result.
BOOL WINAPI AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE clientToken, DWORD desiredAccess,
                        PGENERIC_MAPPING genericMapping, PPRIVILEGE_SET privilegeSet, LPDWORD privilegeSetLength,
                        LPDWORD grantedAccess, LPBOOL accessStatus) {
    if (!genericMapping || !privilegeSetLength || !grantedAccess || !accessStatus) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    auto token = LookupHandleAs<TokenObject>(clientToken);
    if (!token) return FALSE;
    if (token->type != TokenImpersonation) {
        SetLastError(ERROR_NO_IMPERSONATION_TOKEN);
        return FALSE;
    }
    if (token->level < SecurityIdentification) {
        SetLastError(ERROR_BAD_IMPERSONATION_LEVEL);
        return FALSE;
    }
    Descriptor sd;
    if (!ReadDescriptor(descriptor, sd) || !sd.owner || !sd.group || (sd.dacl && !AclValid(sd.dacl))) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    // Generic rights must be mapped before the call; only the ACE masks are mapped here.
    if (desiredAccess & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL)) {
        SetLastError(ERROR_GENERIC_NOT_MAPPED);
        return FALSE;
    }
    // This is the size of a privilege set with no entries. The caller learns it when the given
    // length or buffer falls short.
    const DWORD setSize = sizeof(PRIVILEGE_SET) - sizeof(LUID_AND_ATTRIBUTES);
    if (*privilegeSetLength < setSize || !privilegeSet) {
        *privilegeSetLength = setSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    privilegeSet->PrivilegeCount = 0;
    privilegeSet->Control = 0;

    const auto sids = TokenSids(*token);
    const bool maximum = (desiredAccess & MAXIMUM_ALLOWED) != 0;
    DWORD wanted = desiredAccess & ~MAXIMUM_ALLOWED;
    DWORD granted = 0, denied = 0;
    // The owner may always read and change the descriptor's DACL.
    if (Holds(sids, sd.owner)) granted |= READ_CONTROL | WRITE_DAC;
    if (!sd.daclPresent || !sd.dacl) {
        granted = 0x001F0000u | 0xFFFFu;  // no DACL: everything that is asked for
        MapGenericMask(&granted, genericMapping);
    } else {
        auto* bytes = reinterpret_cast<const BYTE*>(sd.dacl);
        size_t at = sizeof(ACL);
        // ACEs are applied in order, and the first ACE to decide a bit wins: a deny removes only
        // bits not yet granted, and an allow adds only bits not yet denied. So allow READ followed
        // by deny READ leaves READ granted.
        for (WORD i = 0; i < sd.dacl->AceCount; ++i) {
            ACE_HEADER header;
            std::memcpy(&header, bytes + at, sizeof header);
            const BYTE* ace = bytes + at;
            at += header.AceSize;
            // Inherit-only ACEs, other ACE types and ACEs whose SID does not fit are skipped, not
            // treated as errors.
            if (header.AceFlags & INHERIT_ONLY_ACE) continue;
            if (header.AceType != ACCESS_ALLOWED_ACE_TYPE && header.AceType != ACCESS_DENIED_ACE_TYPE) continue;
            // 8 bytes is the smallest SID header, so anything shorter cannot hold a SID.
            if (header.AceSize < offsetof(ACCESS_ALLOWED_ACE, SidStart) + 8) continue;
            const BYTE* sid = ace + offsetof(ACCESS_ALLOWED_ACE, SidStart);
            if (!SidValid(sid) || offsetof(ACCESS_ALLOWED_ACE, SidStart) + SidLength(sid) > header.AceSize) continue;
            if (!Holds(sids, sid)) continue;
            DWORD mask = 0;
            std::memcpy(&mask, ace + offsetof(ACCESS_ALLOWED_ACE, Mask), 4);
            MapGenericMask(&mask, genericMapping);
            if (header.AceType == ACCESS_DENIED_ACE_TYPE) {
                denied |= mask & ~granted;
            } else {
                granted |= mask & ~denied;
            }
        }
    }
    // With MAXIMUM_ALLOWED the result is every granted bit not denied. It succeeds only if that is
    // nonzero and every explicitly requested bit was granted. Otherwise the result is exactly the
    // requested bits, and an empty request is denied.
    const DWORD result = maximum ? (granted & ~denied) : wanted;
    const bool allowed = maximum ? result != 0 && (wanted & ~granted) == 0 : (wanted & ~granted) == 0 && wanted != 0;
    if (!allowed) {
        *grantedAccess = 0;
        *accessStatus = FALSE;
        SetLastError(ERROR_ACCESS_DENIED);
        return TRUE;
    }
    *grantedAccess = result;
    *accessStatus = TRUE;
    return TRUE;
}

}  // extern "C"
