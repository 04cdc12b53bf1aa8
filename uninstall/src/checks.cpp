/*
 * Answers three questions for the uninstaller: whether the logged-on user is an administrator and
 * whether a printer with a given hardware ID is connected over USB. IsLoggedOnUserAdmin picks the
 * user from HKEY_USERS. It then decides either through the current token (IsAdminByToken) for
 * domain logons, or through the local account list for local ones. IsPrinterConnected walks the
 * present device interfaces and compares hardware IDs.
 */
#include "checks.h"

#include <string>
#include <vector>

#include "platform/text.h"

namespace uninstall {
namespace {

// Every call of the local logon path, the account list (every kind of account, not only
// normal ones) freed at the end.
BOOL LocalAccountIsAdmin(const std::string& sidText) {
    // advapi32 is loaded by full path from the system directory, and ConvertSidToStringSidA is
    // found at run time.
    char system[MAX_PATH] = {};
    if (!GetSystemDirectoryA(system, MAX_PATH)) return FALSE;
    HMODULE advapi = LoadLibraryA((std::string(system) + "\\advapi32.dll").c_str());
    if (!advapi) return FALSE;
    using ToText = BOOL(WINAPI*)(PSID, LPSTR*);
    auto toText = reinterpret_cast<ToText>(GetProcAddress(advapi, "ConvertSidToStringSidA"));
    BOOL admin = FALSE;
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    // Filter 0 enumerates every kind of account. MAX_PREFERRED_LENGTH lets the call allocate the
    // whole list in one buffer.
    if (toText && NetUserEnum(nullptr, 1, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total,
                              &resume) == NERR_Success) {
        auto* users = reinterpret_cast<USER_INFO_1*>(buffer);
        bool decided = false;
        for (DWORD i = 0; i < read && !decided; ++i) {
            char name[256] = {};
            if (!WideCharToMultiByte(CP_ACP, 0, users[i].usri1_name, -1, name, sizeof name, nullptr, nullptr)) continue;
            BYTE sid[SECURITY_MAX_SID_SIZE] = {};
            DWORD sidSize = sizeof sid;
            char domain[256] = {};
            DWORD domainSize = sizeof domain;
            SID_NAME_USE use{};
            if (!LookupAccountNameA(nullptr, name, sid, &sidSize, domain, &domainSize, &use)) continue;
            LPSTR text = nullptr;
            if (!toText(sid, &text) || !text) continue;
            // The first account whose SID text equals the HKEY_USERS key name decides. If no
            // account matches, the result stays FALSE.
            if (sidText == text) {
                decided = true;
                admin = users[i].usri1_priv == USER_PRIV_ADMIN;
            }
            LocalFree(text);
        }
    }
    if (buffer) NetApiBufferFree(buffer);
    FreeLibrary(advapi);
    return admin;
}

bool ReadString(HKEY key, const char* name, std::string& value) {
    char data[512] = {};
    // One byte is kept back, so the zero-filled buffer always ends in a zero even for a 511-byte
    // value.
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) return false;
    value = data;
    return true;
}

}  // namespace

BOOL IsLoggedOnUserAdmin() {
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof computer;
    GetComputerNameA(computer, &size);
    // The local logon server's form; for a computer named PC1 it is "\\PC1". The comparison with
    // LOGONSERVER is case-sensitive.
    const std::string server = std::string("\\\\") + computer;
    // The first user key that has a "Volatile Environment" subkey decides. Running out of keys
    // first gives FALSE.
    for (DWORD index = 0;; ++index) {
        char name[512] = {};
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(HKEY_USERS, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return FALSE;
        HKEY volatileEnv = nullptr;
        if (RegOpenKeyExA(HKEY_USERS, (std::string(name) + "\\Volatile Environment").c_str(), 0, KEY_READ,
                          &volatileEnv) != ERROR_SUCCESS)
            continue;
        std::string logonServer, dnsDomain;
        // A domain logon needs a LOGONSERVER other than this computer and a USERDNSDOMAIN value;
        // otherwise the key name is taken as a SID text for the local account check.
        const bool domain = ReadString(volatileEnv, "LOGONSERVER", logonServer) && logonServer != server &&
                            ReadString(volatileEnv, "USERDNSDOMAIN", dnsDomain);
        RegCloseKey(volatileEnv);
        return domain ? IsAdminByToken() : LocalAccountIsAdmin(name);
    }
}

BOOL IsAdminByToken() {
    HANDLE token = nullptr;
    // The thread's token is used when it is impersonating; ERROR_NO_TOKEN means it is not, so the
    // process token is used instead.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN) return FALSE;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) return FALSE;
    }
    HANDLE impersonation = nullptr;
    // AccessCheck requires an impersonation token, so the primary token is duplicated at
    // impersonation level.
    const BOOL duplicated = DuplicateToken(token, SecurityImpersonation, &impersonation);
    CloseHandle(token);
    if (!duplicated) return FALSE;
    BOOL member = FALSE;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &admins)) {
        // The ACE's SidStart member overlaps the first DWORD of the SID, hence the subtraction.
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(admins) - sizeof(DWORD);
        std::vector<BYTE> aclBuffer(aclSize, 0);
        auto* acl = reinterpret_cast<PACL>(aclBuffer.data());
        SECURITY_DESCRIPTOR descriptor{};
        GENERIC_MAPPING mapping{1, 2, 0, 3};
        PRIVILEGE_SET privileges{};
        DWORD privilegesSize = sizeof privileges, granted = 0;
        BOOL status = FALSE;
        // The descriptor grants access mask 3 only to Administrators. The check asks for access 1,
        // so status is TRUE only when the token holds the Administrators group.
        if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            InitializeAcl(acl, aclSize, ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, 3, admins) &&
            SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
            SetSecurityDescriptorOwner(&descriptor, admins, FALSE) &&
            SetSecurityDescriptorGroup(&descriptor, admins, FALSE) &&
            AccessCheck(&descriptor, impersonation, 1, &mapping, &privileges, &privilegesSize, &granted, &status))
            member = status;
        FreeSid(admins);
    }
    CloseHandle(impersonation);
    return member;
}

BOOL IsPrinterConnected(const char* hardwareId) {
    static const GUID kUsbDevices = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
    HDEVINFO set = SetupDiGetClassDevsA(&kUsbDevices, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return FALSE;
    // Only the first 21 characters take part; a shorter ID is compared whole.
    const std::string wanted = std::string(hardwareId).substr(0, 21);
    BOOL connected = FALSE;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; !connected && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        DWORD needed = 0;
        SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &needed);
        // Two spare zero bytes stay behind the size passed, so the first string of the
        // multi-string always ends. The buffer is reallocated for as long as the call reports it
        // too small.
        std::vector<BYTE> buffer(needed * 2 + 2, 0);
        bool read = false;
        while (!(read = SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr, buffer.data(),
                                                          static_cast<DWORD>(buffer.size() - 2), &needed)) &&
               GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            buffer.assign(needed * 2 + 2, 0);
        if (!read) continue;
        const std::string first(reinterpret_cast<const char*>(buffer.data()));
        // Only the device's first hardware ID is compared, ignoring case. The walk stops at the
        // first match.
        connected = platform::EqualsIgnoreCase(std::string_view(first).substr(0, 21), std::string_view(wanted));
    }
    SetupDiDestroyDeviceInfoList(set);
    return connected;
}

}  // namespace uninstall
