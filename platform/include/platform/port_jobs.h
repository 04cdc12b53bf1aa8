// Jobs on their way through a printer's port. The spooler lets a job go from its queue when
// the job's data reaches the port; the device behind the port (here: whatever reads the
// port's folder) takes it from there and removes the data once the job is done. Until then
// the printer still has that job, though no queue lists it: a job is at the port while its
// data file waits in the port's folder.
#pragma once

#include <optional>

#include "win/types.h"

namespace platform::spool {

// How many jobs wait at the port of the printer behind `printer` (a printer handle), that
// is jobs delivered by the spooler and not yet done by the device. 0 for a port that is a
// file path (nothing takes jobs from it). Nothing, with the last error set, when the printer
// cannot be read (the handle is not a printer's, the printer is gone, or the machine's
// store cannot be read).
std::optional<DWORD> JobsAtPort(HANDLE printer);

}  // namespace platform::spool
