// The checks made before anything is removed: the logged-on user's rights and whether a
// printer of the model is attached.
#pragma once

#include "windows.h"

namespace uninstall {

// Whether the user logged on at the console is an administrator. The first profile under
// HKEY_USERS that has a volatile environment decides (not the caller's own token): a domain
// logon by its token's membership of the Administrators group, a local logon by the
// account's privilege level. Every failure answers FALSE.
BOOL IsLoggedOnUserAdmin();
// Membership of BUILTIN\Administrators of the thread's (or process's) token, by an access check.
BOOL IsAdminByToken();
// Whether a present USB device's first hardware id starts with `hardwareId` (its first 21
// characters, without regard to case).
BOOL IsPrinterConnected(const char* hardwareId);

}  // namespace uninstall
