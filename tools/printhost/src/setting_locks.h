// Why a setting of the printer's pages is locked, in the words the options command adds to
// its refusal: what locks it and what frees it.
#pragma once

#include <string>

#include "windows.h"

namespace printhost {

// "; ..." for a setting whose control (`controlId` on its page) the split-screen rules lock,
// else empty.
std::string SettingLockReason(HANDLE printer, int controlId);

}  // namespace printhost
