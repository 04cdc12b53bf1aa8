// Network management calls for the local accounts: NetUserEnum over the machine's user
// accounts (the built-in "Administrator" and "Guest", the environment's user and the
// accounts added to the machine), with buffers freed by NetApiBufferFree.
#pragma once

#include "win/types.h"

using NET_API_STATUS = DWORD;
#define NERR_Success 0
#define NERR_BASE 2100
#define NERR_InvalidComputer (NERR_BASE + 251)
#define MAX_PREFERRED_LENGTH 0xFFFFFFFFu

#define FILTER_TEMP_DUPLICATE_ACCOUNT 0x0001
#define FILTER_NORMAL_ACCOUNT 0x0002
#define FILTER_INTERDOMAIN_TRUST_ACCOUNT 0x0008
#define FILTER_WORKSTATION_TRUST_ACCOUNT 0x0010
#define FILTER_SERVER_TRUST_ACCOUNT 0x0020

#define USER_PRIV_GUEST 0
#define USER_PRIV_USER 1
#define USER_PRIV_ADMIN 2

#define UF_SCRIPT 0x0001
#define UF_ACCOUNTDISABLE 0x0002
#define UF_TEMP_DUPLICATE_ACCOUNT 0x0100
#define UF_NORMAL_ACCOUNT 0x0200
#define UF_DONT_EXPIRE_PASSWD 0x10000

struct USER_INFO_0 {
    LPWSTR usri0_name;
};
struct USER_INFO_1 {
    LPWSTR usri1_name;
    LPWSTR usri1_password;  // always NULL: passwords are never given out
    DWORD usri1_password_age;
    DWORD usri1_priv;       // USER_PRIV_*
    LPWSTR usri1_home_dir;
    LPWSTR usri1_comment;
    DWORD usri1_flags;      // UF_*
    LPWSTR usri1_script_path;
};
using PUSER_INFO_0 = USER_INFO_0*;
using PUSER_INFO_1 = USER_INFO_1*;
using LPUSER_INFO_0 = USER_INFO_0*;
using LPUSER_INFO_1 = USER_INFO_1*;

extern "C" {

// Levels 0 and 1 (ERROR_INVALID_LEVEL otherwise); `serverName` NULL, "" or this machine
// (NERR_InvalidComputer otherwise). With a preferred length smaller than all entries take,
// as many entries as fit (at least one) and ERROR_MORE_DATA; *resumeHandle then continues.
NET_API_STATUS WINAPI NetUserEnum(LPCWSTR serverName, DWORD level, DWORD filter, LPBYTE* buffer,
                                  DWORD preferredMaximumLength, LPDWORD entriesRead, LPDWORD totalEntries,
                                  LPDWORD resumeHandle);
NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer);

}  // extern "C"
