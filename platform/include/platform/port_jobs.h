// Jobs on their way through a printer's port. The spooler delivers a job's data to the port
// (a file in the port's folder) and keeps the job in its queue, printing, while the file
// waits there: the device behind the port (here: whatever reads the port's folder) takes it
// from there and removes the file once the job is done, and the job then leaves the queue.
// Cancelling the queued job removes its file from the port. A file at the port that no
// queue lists (left there by hand, or from before) still counts as a job of the printer.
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
