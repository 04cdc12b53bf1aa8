// printhost peer: starts, watches, drives and stops the simulated printer (the rt310peer
// program beside printhost) of one printer of the machine named by PRINTHOST_MACHINE.
//
//   peer start [--printer NAME] [--media NAME] [--sheets N] [--ribbon N] [--sheet-time MS] [--foreground]
//   peer status [--printer NAME]
//   peer fault KIND [--at-sheet N] [--count N] [--printer NAME]
//   peer clear [--printer NAME]
//   peer stop [--printer NAME]
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `args` are the words after "peer". Returns the exit code: 0 done, 1 failed, 2 usage.
int RunPeerCommand(const std::vector<std::string>& args);

// Stops every running simulated printer of the machine whose printer is of the model, each
// found through the machine's record of running printers, saying so on `out`; one that does
// not stop is named on `err`. Returns how many still run. With `stops`, only those whose
// recorded printer it answers true for.
int StopMachinePrinters(const std::string& modelCode, std::ostream& out, std::ostream& err,
                        bool (*stops)(const std::string& printer) = nullptr);
