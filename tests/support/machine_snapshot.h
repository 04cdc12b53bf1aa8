// A machine's state as lines of text, for tests that compare a machine before and after
// some work: every file of the machine folder (the store's own files aside), the spooler's
// and the device list's records, the accounts and logons, and the registry's keys and values.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace testing_support {

using MachineSnapshot = std::set<std::string>;

MachineSnapshot SnapshotMachine(const std::filesystem::path& root);

// Expects `after` to hold exactly the lines of `before`; a failure lists what was left
// behind and what was lost.
void ExpectSameMachine(const MachineSnapshot& before, const MachineSnapshot& after);

}  // namespace testing_support
