// One status manager per printer: a named mutex that the first manager of a printer creates
// and holds for its life.
#pragma once

#include <string>

#include "windows.h"

namespace psm {

// The guard's name: the printer's name itself wherever that can name a mutex; a name that
// cannot (a connection's "\\server\printer", or one too long) gets a stand-in that no
// printer's own name can be: each backslash becomes a comma, and a long name is cut and
// followed by a hash of the whole.
std::u16string InstanceMutexName(const std::u16string& printerName);
// Creates the printer's guard in one step: the handle, or NULL when another manager holds
// it (ERROR_ALREADY_EXISTS) or it cannot be made.
HANDLE CreateInstanceGuard(const std::u16string& printerName);

}  // namespace psm
