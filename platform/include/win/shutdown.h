// Logging off, restarting and shutting down the machine. Nothing stops here: each request
// that is granted is recorded in the machine store (platform/store.h, ShutdownRequests), so
// that tests and printhost can see that a program asked for it.
#pragma once

#include "win/types.h"

#define EWX_LOGOFF 0x00000000
#define EWX_SHUTDOWN 0x00000001
#define EWX_REBOOT 0x00000002
#define EWX_FORCE 0x00000004
#define EWX_POWEROFF 0x00000008
#define EWX_FORCEIFHUNG 0x00000010

#define SHTDN_REASON_MAJOR_OTHER 0x00000000
#define SHTDN_REASON_MAJOR_APPLICATION 0x00040000
#define SHTDN_REASON_MAJOR_OPERATINGSYSTEM 0x00020000
#define SHTDN_REASON_MAJOR_SOFTWARE 0x00030000
#define SHTDN_REASON_MINOR_OTHER 0x00000000
#define SHTDN_REASON_MINOR_INSTALLATION 0x00000002
#define SHTDN_REASON_MINOR_RECONFIG 0x00000004
#define SHTDN_REASON_FLAG_PLANNED 0x80000000

extern "C" {

// Restarting, shutting down or powering off needs SeShutdownPrivilege enabled in the
// process's token (ERROR_PRIVILEGE_NOT_HELD otherwise); logging off needs nothing. Unknown
// flags are ERROR_INVALID_PARAMETER. TRUE means the request was recorded.
BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason);

}  // extern "C"
